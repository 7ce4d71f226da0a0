// Every setting of the program in one record, with the lines of the
// configuration file ("@config") and of bike setup files ("@setups/<name>"):
// one "key=value" per setting, in a fixed order.
#pragma once

#include "bike/params.h"
#include "records/settings.h"

constexpr int start_gate_slots = 40;      // slot00 ... slot39, gates 1 ... 40
constexpr int server_history_size = 16;
constexpr int key_binding_count = 20;
constexpr int skin_name_size = 1024;      // pending skin names keep 1023 characters
constexpr int config_line_size = 1024;    // lines are read 1023 characters at a time

enum class skin_family : unsigned char { rider, head, bike, wheel, count };

struct setup_settings {
    choice_setting bike;
    text_setting name, number;
    choice_setting skins[int(skin_family::count)]; // rider_texture, head_texture, bike_texture, wheel_texture
    number_setting stability;
    number_setting leveling, roll_damping, roll_limit_angle, roll_limit_factor, steering_damping, steering_strength,
        max_steering_force, direct_steering, slow_damping_speed, slow_damping_factor, land_damping_rampup,
        land_damping_falloff, land_damping_factor, full_lock_speed, restricted_lock_speed, restricted_lock;
    choice_setting arcade, front_brake, rear_brake, stop_wheelies, auto_shift, auto_dab, auto_align, sticky_dab,
        reverse_steering, lean_indicator;
    number_setting auto_clutch_rpms, brake_torque, rear_brake_torque, max_dab_speed, front_sprocket_adjustment,
        rear_sprocket_adjustment;
    number_setting fork_compression_adjustment, fork_slow_compression_adjustment, fork_rebound_adjustment,
        fork_slow_rebound_adjustment, fork_spring_rate_adjustment, fork_preload_adjustment,
        fork_oil_level_adjustment;
    number_setting shock_compression_adjustment, shock_slow_compression_adjustment, shock_rebound_adjustment,
        shock_slow_rebound_adjustment, shock_spring_rate_adjustment, shock_preload_adjustment;
    number_setting rider_yspring, rider_ydamping, rider_zspring, rider_zdamping, rider_mass_distribution;
    char pending_skin[int(skin_family::count)][skin_name_size]; // skin display names read before the lists exist
};

struct config_settings {
    int xres, yres, draw_fps, draw_time, draw_ping, draw_speed, spy;
    choice_setting track;           // folder names, listed at start-up
    const char* pending_track;      // interned folder name read from the file
    choice_setting record, skill;
    number_setting minutes, laps;
    choice_setting slots[start_gate_slots];
    number_setting ghost_fade_distance;
    choice_setting time_trial_abort;
    setup_settings setup;
    choice_setting video_mode;
    text_setting server_name;
    text_setting server_name_hist[server_history_size];
    number_setting ground_detail, ground_texture_detail;
    choice_setting ground_mesh_dim, ground_texture_levels, ground_texture_dim, ground_texture_dim_new;
    number_setting ground_texture_update_rate;
    choice_setting ground_mipmaps, texture_compress, render_texture, use_shader;
    number_setting roost_density, treadmark_limit, reshade_delay, terrain_resync_rate;
    choice_setting lens_flare, reflections, hide_rider, rigid_camera;
    number_setting model_detail, model_texture_detail, fov, first_person_height, first_person_angle,
        first_person_gimbal, third_person_height, third_person_distance, volume, comp_volume;
    choice_setting sound;           // "Off" silences the output, "On" plays it
    choice_setting playback_mode;
    int billboard_optimize_lookahead, message_lines, demo_backups;
    float map_scale;                // 0.125 ... 8
    key_binding keys[key_binding_count];
};

// The key bindings in their written order.
enum class binding : int {
    throttle, front_brake, rear_brake, left, right, clutch, upshift, downshift, dab, back_up, lean_forward,
    lean_backward, pause, step, rewind, skip, prev, next, console, screenshot, count
};
static_assert(int(binding::count) == key_binding_count);
const char* binding_key(binding b);          // "throttle_key" ...
const char* binding_default_key_name(binding b); // "x" ...

// The records' static initial values.
void config_reset(config_settings& c);
// What start-up does before reading the file: the static values, the bike
// yz250f(2017), the stability table for 100 and graphics preset 0.
void config_startup_defaults(config_settings& c);

void apply_stability_table(setup_settings& s, int stability);

constexpr int graphics_preset_count = 4;
extern const char* const graphics_preset_names[graphics_preset_count]; // "Compatibility" ...
void apply_graphics_preset(config_settings& c, int preset);
// The first of presets 3, 2, 1, 0 whose sixteen values all match, or -1 (custom).
int current_graphics_preset(const config_settings& c);

// One "key=value" line of either file; the key is everything before the
// first '=', the value everything after it without trailing CR and LF.
// Lines without '=' and unknown keys change nothing.
void config_read_line(config_settings& c, const char* line);
[[nodiscard]] bool config_split_line(const char* line, char key[config_line_size], char value[config_line_size]);
// A bike setup key applied; false when key is not one.
bool parse_setup_line(setup_settings& s, const char* key, const char* value);

// The lines of the file in written order, each ending in "\n", handed one at a time.
using config_line_sink = bool (*)(void* context, const char* line);
bool config_write_lines(const config_settings& c, config_line_sink sink, void* context);
bool setup_write_lines(const setup_settings& s, config_line_sink sink, void* context);

// The setup values as the bike takes them.
bike_setup setup_bike_values(const setup_settings& s);
