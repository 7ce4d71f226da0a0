// The stock models, built with the mesh kit: each part of the bike for each
// class of machine, the wheels, the rider, the starting gate and a tree, at
// three levels of detail (0 full, 1 and 2 the coarser "_lod" files).
#pragma once

#include "stock/mesh_kit.h"

constexpr double kit_environment = -1; // material value 1 of an environment-mapped submesh
constexpr int stock_detail_levels = 3;
// Switch distances of the coarser levels: "_lod5" from 32 ft, "_lod7" from 128 ft.
constexpr int stock_level_exponents[stock_detail_levels] = {0, 5, 7};

enum class stock_bike_part_kind : int { frame, fork_upper, fork_lower, swingarm, side_plates, front_plate, count };
constexpr int stock_bike_class_count = 4;
// "mini", "twostroke", "fourstroke250", "fourstroke450": the family names the catalogue uses.
extern const char* const stock_bike_classes[stock_bike_class_count];
kit_model stock_bike_part(int bike_class, stock_bike_part_kind part, int detail);

kit_model stock_wheel(bool front, int detail);

// The rider is posed by the bones of bike/catalogue.h (rider_bone).
kit_model stock_rider_body(bool first_person, int detail);
kit_model stock_rider_head(int detail);
kit_model stock_rider_plate();

// The starting gate's panel, hinged along x at the origin, lying towards +z.
kit_model stock_start_gate();
kit_model stock_tree(int detail);
