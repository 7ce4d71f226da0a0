// The stock tracks' map pictures, drawn from their ground.
#pragma once

#include <cstdint>
#include <vector>

#include "stock/shapes.h"
#include "stock/stock_tracks.h"

// How the map shows each surface number.
enum class map_surface : uint8_t { outside, field, track, wall };

// Writes the map of the ground: surface number s is drawn as surfaces[s]
// (numbers from surface_count on as outside); route, a closed line of
// points in feet (x, z), is drawn over it as a track of its own.
[[nodiscard]] bool stock_write_map(const stock_ground& g, const map_surface* surfaces, int surface_count,
                                   const std::vector<point2>& route, const char* path);
