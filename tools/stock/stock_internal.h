// The makers of the stock content: each writes one file at a host path.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// One file of the stock content. Each is first drawn into a staging folder,
// then stored in its variant (gzip and/or scrambled), loose or as a member of
// an archive.
struct stock_item {
    std::string name;                         // content name
    std::function<bool(const char* path)> make;
    const char* archive;                      // nullptr for a loose file
    bool gz;                                  // stored as name + ".gz"
    bool scrambled;                           // stored as name (+ ".gz") + ".scram"
};

// The models and the pictures they wear.
void stock_add_model_items(std::vector<stock_item>& items);
// Harbor Arena's track script and its sequence, model and sounds.
void stock_add_script_items(std::vector<stock_item>& items);

// Written under a temporary name, then renamed: never half a file.
[[nodiscard]] bool stock_write_file(const char* path, std::span<const uint8_t> bytes);
// The engine recordings: each class's sound table and default description
// loose in folder, the tables' samples in the archive "sounds.saf".
[[nodiscard]] bool stock_sounds_write(const char* folder, void (*progress)(const char* name));

// The fonts, their licence notice and the HUD's pictures.
bool stock_make_font(const char* path);
bool stock_make_numbers(const char* path);
bool stock_make_numbers_condensed(const char* path);
bool stock_make_font_licence(const char* path);
bool stock_make_tach(const char* path);
bool stock_make_shifter(const char* path);
bool stock_make_pitboard(const char* path);
bool stock_make_title(const char* path);
bool stock_make_practice_map(const char* path);
bool stock_make_ridge_map(const char* path);
bool stock_make_arena_map(const char* path);

bool stock_make_white(const char* path);
bool stock_make_black(const char* path);
bool stock_make_grey(const char* path);
bool stock_make_checker(const char* path);
bool stock_make_glow(const char* path);
bool stock_make_hills(const char* path);
bool stock_make_shade(const char* path);
bool stock_make_stripes(const char* path);
bool stock_make_badge(const char* path);
bool stock_make_badge_info(const char* path);
bool stock_make_practice_heights(const char* path);
bool stock_make_practice_tilemap(const char* path);
bool stock_make_practice_tileinfo(const char* path);
bool stock_make_practice_desc(const char* path);
bool stock_make_practice_lighting(const char* path);
bool stock_make_practice_timing(const char* path);
bool stock_make_startgate_shape(const char* path);
bool stock_make_frame_shape(const char* path);
bool stock_make_fork_upper_shape(const char* path);
bool stock_make_fork_lower_shape(const char* path);
bool stock_make_swingarm_shape(const char* path);
bool stock_make_front_wheel_shape(const char* path);
bool stock_make_rear_wheel_shape(const char* path);
bool stock_make_rider_shape(const char* path);
bool stock_make_ridge_heights(const char* path);
bool stock_make_ridge_picture(const char* path);
bool stock_make_ridge_tilemap(const char* path);
bool stock_make_ridge_timing(const char* path);
bool stock_make_ridge_desc(const char* path);
bool stock_make_ridge_tileinfo(const char* path);
bool stock_make_ridge_lighting(const char* path);
bool stock_make_ridge_cameras(const char* path);
bool stock_make_arena_heights(const char* path);
bool stock_make_arena_tilemap(const char* path);
bool stock_make_arena_timing(const char* path);
bool stock_make_arena_desc(const char* path);
bool stock_make_arena_tileinfo(const char* path);
bool stock_make_arena_lighting(const char* path);
bool stock_make_arena_cameras(const char* path);
bool stock_make_outdoor_series(const char* path);
bool stock_make_stadium_series(const char* path);
bool stock_make_ridge_flaggers(const char* path);
bool stock_make_ridge_billboards(const char* path);
bool stock_make_ridge_statues(const char* path);
bool stock_make_arena_flaggers(const char* path);
bool stock_make_arena_billboards(const char* path);
bool stock_make_arena_statues(const char* path);
bool stock_make_practice_flaggers(const char* path);
bool stock_make_practice_billboards(const char* path);
bool stock_make_practice_lines_novice(const char* path);
bool stock_make_practice_lines_amateur(const char* path);
bool stock_make_practice_lines_expert(const char* path);
bool stock_make_ridge_lines_novice(const char* path);
bool stock_make_ridge_lines_amateur(const char* path);
bool stock_make_ridge_lines_expert(const char* path);
bool stock_make_arena_lines_novice(const char* path);
bool stock_make_arena_lines_amateur(const char* path);
bool stock_make_arena_lines_expert(const char* path);
bool stock_make_practice_shadows(const char* path);
bool stock_make_practice_decals(const char* path);
bool stock_make_ridge_shadows(const char* path);
bool stock_make_ridge_decals(const char* path);
bool stock_make_arena_shadows(const char* path);
bool stock_make_arena_decals(const char* path);
bool stock_make_surface_loam(const char* path);
bool stock_make_surface_hardpack(const char* path);
bool stock_make_surface_grass(const char* path);
bool stock_make_surface_clay(const char* path);
bool stock_make_surface_floor(const char* path);
bool stock_make_surface_wall(const char* path);
bool stock_make_roost(const char* path);
bool stock_make_surface_sand(const char* path);
// What each stock surface does under the tyres: its roost, treadmark and
// erode lines of a tileinfo (before its addtile). Loam ruts deep and throws
// the most roost; hard-pack marks faintly and barely digs; grass marks only
// where it is torn up; sand digs deepest; clay is loam's tackier cousin;
// concrete never changes.
extern const char stock_loam_effects[], stock_hardpack_effects[], stock_grass_effects[], stock_clay_effects[],
    stock_sand_effects[], stock_concrete_effects[];

// The decal pictures of the stock tracks with their normal and shine maps.
void stock_add_ground_items(std::vector<stock_item>& items);
// The treadmark pictures with their normal and shine maps.
void stock_add_treadmark_items(std::vector<stock_item>& items);
