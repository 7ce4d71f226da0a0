/*
 * Holds the defaults, the text form and the presets of the game's settings and bike setup.
 * `setup_refs` and `config_refs` list every saved key with its kind and the field it writes, in
 * file order. A line read is split into key and value, the key is found in those lists, and
 * `apply_value` parses the value into the field. Writing formats each entry with `format_ref` and
 * hands the lines to a sink. The whole setup is one entry of the config list, written in place by
 * `setup_write_lines` and tried first on read. The stability and graphics tables each set a group
 * of fields at once.
 */
#include "records/config.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "bike/catalogue.h"
#include "platform/intern.h"

namespace {

constexpr const char* no_yes[] = {"No", "Yes"};
constexpr const char* off_on[] = {"Off", "On"};
constexpr const char* skill_values[] = {"Novice", "Amateur", "Expert"};
// The slot choice index: 0 Empty, 1 Human, 2 Robot, 3 and 4 robots of one engine kind.
constexpr const char* slot_values[] = {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"};
constexpr const char* video_mode_defaults[] = {"Default Fullscreen", "Windowed"};
constexpr const char* mesh_dims[] = {"1x1", "2x2", "4x4", "8x8", "16x16"};
// Each index reads as bits: 1 High, 2 Mid, 4 Low, 8 ExtraLow; for example the default 5 is
// Low+High and 7 is Low+Mid+High.
constexpr const char* texture_levels[] = {
    "None",          "High",           "Mid",            "Mid+High",          "Low",
    "Low+High",      "Low+Mid",        "Low+Mid+High",   "ExtraLow",          "ExtraLow+High",
    "ExtraLow+Mid",  "ExtraLow+Mid+High", "ExtraLow+Low", "ExtraLow+Low+High", "ExtraLow+Low+Mid",
    "ExtraLow+Low+Mid+High"};
constexpr const char* texture_dims[] = {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"};
// Preset indices 3, 4 and 5 here mean 1024x1024, 2048x2048 and 4096x4096.
constexpr const char* texture_dims_new[] = {"128x128", "256x256", "512x512", "1024x1024", "2048x2048", "4096x4096"};
constexpr const char* compress_values[] = {"No", "Yes", "Always"};
constexpr const char* render_values[] = {"Software", "Hardware/Copy", "Hardware/Direct", "Shaders/Copy",
                                         "Shaders/Direct"};
constexpr const char* playback_values[] = {"Playback Only", "Race Against"};
constexpr const char* brake_values[] = {"Normal", "Antilock"};
constexpr const char* wheelie_values[] = {"No", "Yes", "Front Only"};
constexpr const char* default_skin[] = {"default"};
// Indices into `render_values`, used only to map the old `use_fbo` key.
constexpr int render_hardware_copy = 1, render_hardware_direct = 2;

// A key binding's file key, menu label and default key name.
struct binding_row {
    const char* key;
    const char* label;
    const char* default_key;
};
constexpr binding_row binding_rows[] = {
    {"throttle_key", "Throttle", "x"},        {"front_brake_key", "Front Brake", "c"},
    {"rear_brake_key", "Rear Brake", "v"},    {"left_key", "Left", "left"},
    {"right_key", "Right", "right"},          {"clutch_key", "Clutch", "z"},
    {"upshift_key", "Upshift", "up"},         {"downshift_key", "Downshift", "down"},
    {"dab_key", "Sit/Dab", "right ctrl"},     {"back_up_key", "Back up", "b"},
    {"lean_forward_key", "Lean Forward", "n"}, {"lean_backward_key", "Lean Backward", "m"},
    {"pause_key", "Pause", "pause"},          {"step_key", "Step", "."},
    {"rewind_key", "Rewind", "\\"},           {"skip_key", "Skip", "/"},
    {"prev_key", "Previous Bike", "["},       {"next_key", "Next Bike", "]"},
    {"console_key", "Chat", "t"},             {"screenshot_key", "Screenshot", "s"},
};
// `binding_key` and the binding loops index these rows by binding number, so the rows must stay in
// binding order.
static_assert(std::size(binding_rows) == key_binding_count);

constexpr const char* skin_keys[] = {"rider_texture", "head_texture", "bike_texture", "wheel_texture"};
constexpr const char* skin_labels[] = {"Riding Gear", "Helmet", "Bike Graphics", "Wheel Graphics"};
// `skin_keys` and `skin_labels` are both indexed by skin family.
static_assert(std::size(skin_keys) == size_t(skin_family::count));

// Names built once: slot00 ... slot39 with the labels Gate 1 ... Gate 40, and
// server_name_hist00 ... 15.
struct generated_names {
    char slot_keys[start_gate_slots][8];
    char slot_labels[start_gate_slots][12];
    char history_keys[server_history_size][24];
    generated_names()
    {
        for (int i = 0; i < start_gate_slots; i++) {
            snprintf(slot_keys[i], sizeof slot_keys[i], "slot%02d", i);
            snprintf(slot_labels[i], sizeof slot_labels[i], "Gate %d", i + 1);
        }
        for (int i = 0; i < server_history_size; i++)
            snprintf(history_keys[i], sizeof history_keys[i], "server_name_hist%02d", i);
    }
};
const generated_names& names()
{
    // A function-local static is built once on first use and shared by every later call.
    static const generated_names n;
    return n;
}

template <size_t N> choice_setting choice(const char* label, const char* const (&values)[N], int index)
{
    // The count is taken from the array, so a value list and its count cannot disagree.
    return {label, values, int(N), index};
}

number_setting number(const char* label, double value, double step, double lo, double hi)
{
    return {label, value, step, lo, hi};
}

text_setting text(const char* label, int max_length, const char* value)
{
    text_setting t = {label, max_length, {}};
    // The initial value goes through `text_set`, the same path as a value read from the file.
    text_set(t, value);
    return t;
}

// `integer` targets a plain int and `real` a plain float; `setup_block` stands for the whole setup
// in the config list and never holds a value.
enum class setting_kind : unsigned char { integer, number, choice, text, binding, real, setup_block };

// `target` is cast back by `kind`, so each entry's kind must match the field's real type.
struct setting_ref {
    const char* key;
    setting_kind kind;
    void* target;
};

// Array sizes for the two lists. `setup_refs` adds 58 entries; the config list holds its own keys
// plus the slots, history and bindings. Adding a key to either function needs room here.
constexpr int setup_ref_count = 64;
constexpr int config_ref_limit = 160;

// The bike setup keys in written order.
int setup_refs(setup_settings& s, setting_ref* out)
{
    // `out` must hold `setup_ref_count` entries. The list order is both the order written and the
    // order searched.
    int n = 0;
    auto add = [&](const char* key, setting_kind kind, void* target) { out[n++] = {key, kind, target}; };
    auto num = [&](const char* key, number_setting& v) { add(key, setting_kind::number, &v); };
    auto cho = [&](const char* key, choice_setting& v) { add(key, setting_kind::choice, &v); };
    // `bike` and the skins are listed so they are written, but `parse_setup_line` reads them
    // through its own paths.
    cho("bike", s.bike);
    add("name", setting_kind::text, &s.name);
    add("number", setting_kind::text, &s.number);
    for (int i = 0; i < int(skin_family::count); i++)
        cho(skin_keys[i], s.skins[i]);
    // Stability is written before the sixteen keys it derives. Reading it resets them from the
    // table, and the lines that follow restore any hand-set values.
    num("stability", s.stability);
    num("leveling", s.leveling);
    num("roll_damping", s.roll_damping);
    num("roll_limit_angle", s.roll_limit_angle);
    num("roll_limit_factor", s.roll_limit_factor);
    num("steering_damping", s.steering_damping);
    num("steering_strength", s.steering_strength);
    num("max_steering_force", s.max_steering_force);
    num("direct_steering", s.direct_steering);
    num("slow_damping_speed", s.slow_damping_speed);
    num("slow_damping_factor", s.slow_damping_factor);
    num("land_damping_rampup", s.land_damping_rampup);
    num("land_damping_falloff", s.land_damping_falloff);
    num("land_damping_factor", s.land_damping_factor);
    num("full_lock_speed", s.full_lock_speed);
    num("restricted_lock_speed", s.restricted_lock_speed);
    num("restricted_lock", s.restricted_lock);
    cho("arcade", s.arcade);
    cho("front_brake", s.front_brake);
    cho("rear_brake", s.rear_brake);
    cho("stop_wheelies", s.stop_wheelies);
    cho("auto_shift", s.auto_shift);
    cho("auto_dab", s.auto_dab);
    cho("auto_align", s.auto_align);
    cho("sticky_dab", s.sticky_dab);
    cho("reverse_steering", s.reverse_steering);
    cho("lean_indicator", s.lean_indicator);
    num("auto_clutch_rpms", s.auto_clutch_rpms);
    num("brake_torque", s.brake_torque);
    num("rear_brake_torque", s.rear_brake_torque);
    num("max_dab_speed", s.max_dab_speed);
    num("front_sprocket_adjustment", s.front_sprocket_adjustment);
    num("rear_sprocket_adjustment", s.rear_sprocket_adjustment);
    num("fork_compression_adjustment", s.fork_compression_adjustment);
    num("fork_slow_compression_adjustment", s.fork_slow_compression_adjustment);
    num("fork_rebound_adjustment", s.fork_rebound_adjustment);
    num("fork_slow_rebound_adjustment", s.fork_slow_rebound_adjustment);
    num("fork_spring_rate_adjustment", s.fork_spring_rate_adjustment);
    num("fork_preload_adjustment", s.fork_preload_adjustment);
    num("fork_oil_level_adjustment", s.fork_oil_level_adjustment);
    num("shock_compression_adjustment", s.shock_compression_adjustment);
    num("shock_slow_compression_adjustment", s.shock_slow_compression_adjustment);
    num("shock_rebound_adjustment", s.shock_rebound_adjustment);
    num("shock_slow_rebound_adjustment", s.shock_slow_rebound_adjustment);
    num("shock_spring_rate_adjustment", s.shock_spring_rate_adjustment);
    num("shock_preload_adjustment", s.shock_preload_adjustment);
    num("rider_yspring", s.rider_yspring);
    num("rider_ydamping", s.rider_ydamping);
    num("rider_zspring", s.rider_zspring);
    num("rider_zdamping", s.rider_zdamping);
    num("rider_mass_distribution", s.rider_mass_distribution);
    return n;
}

// The config keys in written order; the setup block is one entry.
int config_refs(config_settings& c, setting_ref* out)
{
    // `out` must hold `config_ref_limit` entries.
    int n = 0;
    auto add = [&](const char* key, setting_kind kind, void* target) { out[n++] = {key, kind, target}; };
    auto integer = [&](const char* key, int& v) { add(key, setting_kind::integer, &v); };
    auto num = [&](const char* key, number_setting& v) { add(key, setting_kind::number, &v); };
    auto cho = [&](const char* key, choice_setting& v) { add(key, setting_kind::choice, &v); };
    integer("xres", c.xres);
    integer("yres", c.yres);
    integer("draw_fps", c.draw_fps);
    integer("draw_time", c.draw_time);
    integer("draw_ping", c.draw_ping);
    integer("draw_speed", c.draw_speed);
    integer("spy", c.spy);
    cho("track", c.track);
    cho("record", c.record);
    cho("skill", c.skill);
    num("minutes", c.minutes);
    num("laps", c.laps);
    for (int i = 0; i < start_gate_slots; i++)
        cho(names().slot_keys[i], c.slots[i]);
    num("ghost_fade_distance", c.ghost_fade_distance);
    cho("time_trial_abort", c.time_trial_abort);
    // The empty key never matches, because `find_ref` skips this kind; the setup lines are written
    // at this point of the file.
    add("", setting_kind::setup_block, &c.setup);
    cho("video_mode", c.video_mode);
    add("server_name", setting_kind::text, &c.server_name);
    for (int i = 0; i < server_history_size; i++)
        add(names().history_keys[i], setting_kind::text, &c.server_name_hist[i]);
    num("ground_detail", c.ground_detail);
    num("ground_texture_detail", c.ground_texture_detail);
    cho("ground_mesh_dim", c.ground_mesh_dim);
    cho("ground_texture_levels", c.ground_texture_levels);
    cho("ground_texture_dim", c.ground_texture_dim);
    cho("ground_texture_dim_new", c.ground_texture_dim_new);
    num("ground_texture_update_rate", c.ground_texture_update_rate);
    cho("ground_mipmaps", c.ground_mipmaps);
    cho("texture_compress", c.texture_compress);
    cho("render_texture", c.render_texture);
    cho("use_shader", c.use_shader);
    num("roost_density", c.roost_density);
    num("treadmark_limit", c.treadmark_limit);
    num("reshade_delay", c.reshade_delay);
    num("terrain_resync_rate", c.terrain_resync_rate);
    cho("lens_flare", c.lens_flare);
    cho("reflections", c.reflections);
    cho("hide_rider", c.hide_rider);
    cho("rigid_camera", c.rigid_camera);
    num("model_detail", c.model_detail);
    num("model_texture_detail", c.model_texture_detail);
    num("fov", c.fov);
    num("first_person_height", c.first_person_height);
    num("first_person_angle", c.first_person_angle);
    num("first_person_gimbal", c.first_person_gimbal);
    num("third_person_height", c.third_person_height);
    num("third_person_distance", c.third_person_distance);
    num("volume", c.volume);
    num("comp_volume", c.comp_volume);
    cho("sound", c.sound);
    cho("playback_mode", c.playback_mode);
    integer("billboard_optimize_lookahead", c.billboard_optimize_lookahead);
    integer("message_lines", c.message_lines);
    integer("demo_backups", c.demo_backups);
    add("map_scale", setting_kind::real, &c.map_scale);
    // Bindings come last, in binding order.
    for (int i = 0; i < key_binding_count; i++)
        add(binding_rows[i].key, setting_kind::binding, &c.keys[i]);
    return n;
}

// The stability table: the sixteen derived keys at stability 0, 20, ... 100.
struct stability_row {
    // Member pointer to the setup field this row sets.
    number_setting setup_settings::*key;
    double at[6];
};
constexpr stability_row stability_rows[] = {
    {&setup_settings::leveling, {20, 20, 20, 20, 20, 20}},
    {&setup_settings::roll_damping, {40, 50, 60, 70, 75, 80}},
    {&setup_settings::roll_limit_angle, {90, 45, 45, 45, 45, 45}},
    {&setup_settings::roll_limit_factor, {0, 5, 10, 32, 32, 32}},
    {&setup_settings::steering_damping, {45, 45, 45, 45, 50, 60}},
    {&setup_settings::steering_strength, {75, 75, 75, 75, 75, 75}},
    {&setup_settings::max_steering_force, {400, 400, 400, 400, 400, 400}},
    {&setup_settings::direct_steering, {1, 1, 1, 1, 1, 0.125}},
    {&setup_settings::slow_damping_speed, {40, 40, 40, 40, 40, 40}},
    {&setup_settings::slow_damping_factor, {1, 1, 1.5, 2, 2, 2}},
    {&setup_settings::land_damping_rampup, {0.0625, 0.0625, 0.0625, 0.0625, 0.0625, 0.0625}},
    {&setup_settings::land_damping_falloff, {0, 0.125, 0.25, 0.25, 0.25, 0.25}},
    {&setup_settings::land_damping_factor, {1, 1.5, 2, 2, 2, 2}},
    {&setup_settings::full_lock_speed, {10, 10, 10, 10, 10, 10}},
    {&setup_settings::restricted_lock_speed, {50, 50, 50, 50, 50, 50}},
    {&setup_settings::restricted_lock, {45, 15, 10, 5, 2.5, 1}},
};

// A graphics preset key: a number, or a choice whose index is given.
struct preset_row {
    // Exactly one of `number` and `choice` is set in each row, and `apply_graphics_preset` picks
    // the number when it is set.
    number_setting config_settings::*number;
    choice_setting config_settings::*choice;
    // One value per preset, in the order of `graphics_preset_names`; for choices it is an index
    // stored as a double.
    double at[graphics_preset_count];
};
// For example, `render_texture` is 0 Software for Compatibility, 2 Hardware/Direct for High FPS
// and 4 Shaders/Direct for Normal and High Detail.
constexpr preset_row preset_rows[] = {
    {&config_settings::ground_detail, nullptr, {70, 50, 70, 90}},
    {nullptr, &config_settings::ground_mesh_dim, {4, 4, 4, 4}},
    {nullptr, &config_settings::ground_texture_levels, {5, 2, 5, 7}},
    {nullptr, &config_settings::ground_texture_dim_new, {3, 3, 4, 5}},
    {&config_settings::ground_texture_update_rate, nullptr, {1, 1, 1, 16}},
    {nullptr, &config_settings::ground_mipmaps, {1, 1, 1, 1}},
    {nullptr, &config_settings::texture_compress, {0, 1, 1, 0}},
    {nullptr, &config_settings::render_texture, {0, 2, 4, 4}},
    {nullptr, &config_settings::use_shader, {1, 0, 1, 1}},
    {nullptr, &config_settings::lens_flare, {1, 0, 1, 1}},
    {nullptr, &config_settings::reflections, {1, 0, 1, 1}},
    {&config_settings::model_detail, nullptr, {50, 25, 50, 75}},
    {&config_settings::model_texture_detail, nullptr, {9, 7, 9, 10}},
    {&config_settings::roost_density, nullptr, {1000, 0, 1000, 1000}},
    {&config_settings::treadmark_limit, nullptr, {100000, 0, 100000, 1000000}},
    {&config_settings::terrain_resync_rate, nullptr, {0, 0, 4, 8}},
};
static_assert(std::size(preset_rows) == 16);

setting_ref* find_ref(setting_ref* refs, int count, const char* key)
{
    // A linear search where the first match wins; the setup block is skipped, and nullptr means an
    // unknown key.
    for (int i = 0; i < count; i++)
        if (refs[i].kind != setting_kind::setup_block && strcmp(refs[i].key, key) == 0)
            return &refs[i];
    return nullptr;
}

void apply_value(const setting_ref& r, const char* value)
{
    switch (r.kind) {
    case setting_kind::integer:
        integer_set_text(*static_cast<int*>(r.target), value);
        break;
    case setting_kind::number:
        number_set_text(*static_cast<number_setting*>(r.target), value);
        break;
    case setting_kind::choice:
        choice_choose(*static_cast<choice_setting*>(r.target), value);
        break;
    case setting_kind::text:
        text_set(*static_cast<text_setting*>(r.target), value);
        break;
    case setting_kind::binding:
        key_binding_parse(*static_cast<key_binding*>(r.target), value);
        break;
    case setting_kind::real: {
        float v;
        if (sscanf(value, "%f", &v) == 1 && v == v)
            *static_cast<float*>(r.target) = v < 0.125f ? 0.125f : v > 8 ? 8 : v;
        break;
    }
    case setting_kind::setup_block:
        break;
    }
}

// "key=value\n" into line; false when it does not fit or writes nothing.
bool format_ref(const setting_ref& r, char* line, int size)
{
    // `snprintf` returns the full length the line needed, so a result of `size` or more means it
    // was cut; such a line is rejected rather than written truncated, and the callers then skip
    // it.
    int n = 0;
    switch (r.kind) {
    case setting_kind::integer:
        n = snprintf(line, size_t(size), "%s=%d\n", r.key, *static_cast<const int*>(r.target));
        break;
    case setting_kind::number:
        n = snprintf(line, size_t(size), "%s=%f\n", r.key, static_cast<const number_setting*>(r.target)->value);
        break;
    case setting_kind::choice:
        n = snprintf(line, size_t(size), "%s=%s\n", r.key, choice_name(*static_cast<const choice_setting*>(r.target)));
        break;
    case setting_kind::text:
        n = snprintf(line, size_t(size), "%s=%s\n", r.key, static_cast<const text_setting*>(r.target)->text);
        break;
    case setting_kind::binding: {
        char value[config_line_size];
        // A binding that cannot be formatted drops the whole line.
        if (!key_binding_format(*static_cast<const key_binding*>(r.target), value, sizeof value))
            return false;
        n = snprintf(line, size_t(size), "%s=%s\n", r.key, value);
        break;
    }
    case setting_kind::real:
        n = snprintf(line, size_t(size), "%s=%f\n", r.key, double(*static_cast<const float*>(r.target)));
        break;
    case setting_kind::setup_block:
        // The setup block is expanded by `config_write_lines`, never formatted here.
        return false;
    }
    return n > 0 && n < size;
}

void reset_setup(setup_settings& s)
{
    // The bike choice lists the catalogue's models, then takes its default model by name.
    s.bike = {"Bike", bike_menu_order, bike_model_count, 0};
    choice_choose(s.bike, "yz250f(2017)");
    s.name = text("Name", 63, "Joe Motocross");
    s.number = text("Number", 3, "999");
    for (int i = 0; i < int(skin_family::count); i++) {
        // Each skin choice holds only "default"; a skin name read from the file waits in
        // `pending_skin`, which starts empty.
        s.skins[i] = choice(skin_labels[i], default_skin, 0);
        s.pending_skin[i][0] = 0;
    }
    // These defaults do not all match the stability table; `config_startup_defaults` applies the
    // table afterwards, so roll damping, for example, ends at 80 rather than 60.
    s.stability = number("Stability", 100, 1, 0, 100);
    s.leveling = number("Leveling", 20, 1, 0, 100);
    s.roll_damping = number("Roll Damping", 60, 1, 0, 100);
    s.roll_limit_angle = number("Roll Limit Angle", 45, 1, 0, 180);
    s.roll_limit_factor = number("Roll Limit Factor", 10, 1, 0, 64);
    s.steering_damping = number("Steering Damping", 45, 1, 0, 100);
    s.steering_strength = number("Steering Strength", 75, 1, 0, 100);
    s.max_steering_force = number("Max Steering Force", 400, 5, 0, 1000);
    s.direct_steering = number("Direct Steering", 1, 0.125, 0, 1);
    s.slow_damping_speed = number("Slow Damping Speed", 40, 1, 0, 100);
    s.slow_damping_factor = number("Slow Damping Factor", 2, 0.25, 1, 10);
    s.land_damping_rampup = number("Landing Damping Ramp Up", 0.0625, 0.0078125, 0, 0.5);
    s.land_damping_falloff = number("Landing Damping Falloff", 0.25, 0.0625, 0, 0.5);
    s.land_damping_factor = number("Landing Damping Factor", 2, 0.25, 1, 3);
    s.full_lock_speed = number("Full Lock Speed", 10, 1, 1, 100);
    s.restricted_lock_speed = number("Restricted Lock Speed", 50, 1, 1, 100);
    s.restricted_lock = number("Restricted Lock Angle", 7.5, 0.125, 0, 45);
    s.arcade = choice("Arcade Physics", no_yes, 1);
    s.front_brake = choice("Front Brake", brake_values, 1);
    s.rear_brake = choice("Rear Brake", brake_values, 0);
    s.stop_wheelies = choice("Stop Wheelies", wheelie_values, 1);
    s.auto_shift = choice("Automatic Shifting", no_yes, 1);
    s.auto_dab = choice("Dab When Stopped", no_yes, 1);
    s.auto_align = choice("Realign After Fall", no_yes, 1);
    s.sticky_dab = choice("Sticky Sit/Dab", no_yes, 0);
    s.reverse_steering = choice("Reversed Steering", no_yes, 1);
    s.lean_indicator = choice("Lean Indicator", no_yes, 1);
    s.auto_clutch_rpms = number("Auto Clutch RPMs", 5000, 100, 0, 5000);
    s.brake_torque = number("Braking Torque (Front)", 500, 10, 0, 500);
    s.rear_brake_torque = number("Braking Torque (Rear)", 250, 10, 0, 500);
    s.max_dab_speed = number("Max Dab Speed (MPH)", 60, 1, 5, 60);
    s.front_sprocket_adjustment = number("Countershaft Sprocket", 0, 1, -2, 2);
    s.rear_sprocket_adjustment = number("Rear Sprocket", 0, 1, -2, 2);
    s.fork_compression_adjustment = number("Fork High Speed Compression Damping", 50, 1, 0, 100);
    s.fork_slow_compression_adjustment = number("Fork Low Speed Compression Damping", 50, 1, 0, 100);
    s.fork_rebound_adjustment = number("Fork High Speed Rebound Damping", 50, 1, 0, 100);
    s.fork_slow_rebound_adjustment = number("Fork Low Speed Rebound Damping", 50, 1, 0, 100);
    s.fork_spring_rate_adjustment = number("Fork Spring Rate", 50, 1, 0, 100);
    s.fork_preload_adjustment = number("Fork Preload", 50, 1, 0, 100);
    s.fork_oil_level_adjustment = number("Fork Oil Level", 50, 1, 0, 100);
    s.shock_compression_adjustment = number("Shock High Speed Compression Damping", 75, 1, 0, 100);
    s.shock_slow_compression_adjustment = number("Shock Low Speed Compression Damping", 50, 1, 0, 100);
    s.shock_rebound_adjustment = number("Shock High Speed Rebound Damping", 75, 1, 0, 100);
    s.shock_slow_rebound_adjustment = number("Shock Low Speed Rebound Damping", 50, 1, 0, 100);
    s.shock_spring_rate_adjustment = number("Shock Spring Rate", 50, 1, 0, 100);
    s.shock_preload_adjustment = number("Shock Preload", 50, 1, 0, 100);
    s.rider_yspring = number("Rider Vertical Spring", 50, 1, 0, 100);
    s.rider_ydamping = number("Rider Vertical Damping", 50, 1, 0, 100);
    s.rider_zspring = number("Rider Forward Spring", 50, 1, 0, 100);
    s.rider_zdamping = number("Rider Forward Damping", 50, 1, 0, 100);
    s.rider_mass_distribution = number("Rider Mass Distribution", 0.33, 0.01, 0.33, 0.5);
}

} // namespace

// `b` must be below `key_binding_count` to index `binding_rows`.
const char* binding_key(binding b) { return binding_rows[int(b)].key; }
const char* binding_default_key_name(binding b) { return binding_rows[int(b)].default_key; }

// The same order as the columns of `preset_rows`.
const char* const graphics_preset_names[graphics_preset_count] = {"Compatibility", "High FPS", "Normal",
                                                                  "High Detail"};

void config_reset(config_settings& c)
{
    c.xres = 640;
    c.yres = 480;
    c.draw_fps = 0;
    c.draw_time = 0;
    c.draw_ping = 1;
    c.draw_speed = 0;
    c.spy = 0;
    // No track values yet; a count of 0 makes `config_write_lines` write `pending_track` instead.
    c.track = {"Track", nullptr, 0, 0};
    c.pending_track = nullptr;
    c.record = choice("Record Demo", no_yes, 0);
    c.skill = choice("Robot Skill", skill_values, 0);
    c.minutes = number("Minutes", 0, 1, 0, 60);
    c.laps = number("Laps", 5, 1, 0, 50);
    for (int i = 0; i < start_gate_slots; i++) {
        // Gate 20 is the player's, with robots on 18, 19, 21, 22 and 23.
        int gate = i + 1;
        // Here 1 is Human and 2 is Robot in `slot_values`.
        int value = gate == 20 ? 1 : (gate >= 18 && gate <= 23) ? 2 : 0;
        c.slots[i] = choice(names().slot_labels[i], slot_values, value);
    }
    c.ghost_fade_distance = number("Ghost Fade Distance", 10, 1, 0, 40);
    c.time_trial_abort = choice("Backing Up Aborts Attempt", no_yes, 1);
    reset_setup(c.setup);
    c.video_mode = choice("Video Mode", video_mode_defaults, 0);
    c.server_name = text("Server", 127, "localhost");
    // History entries have no label and start empty.
    for (text_setting& h : c.server_name_hist)
        h = text("", 127, "");
    c.ground_detail = number("Ground Geometric Detail", 50, 1, 0, 100);
    c.ground_texture_detail = number("Ground Texture Levels", 9, 1, 0, 10);
    c.ground_mesh_dim = choice("Ground Sub-Mesh Resolution", mesh_dims, 4);
    c.ground_texture_levels = choice("Ground Texture Levels", texture_levels, 5);
    c.ground_texture_dim = choice("Ground Texture Resolution", texture_dims, 2);
    c.ground_texture_dim_new = choice("Ground Texture Resolution", texture_dims_new, 3);
    c.ground_texture_update_rate = number("Ground Texture Update Rate", 1, 1, 1, 16);
    c.ground_mipmaps = choice("Enable Ground Mipmaps", no_yes, 1);
    c.texture_compress = choice("Compress Textures", compress_values, 1);
    c.render_texture = choice("Terrain Rendering Method", render_values, 2);
    c.use_shader = choice("Use Shader Programs", no_yes, 1);
    c.roost_density = number("Roost Density", 250, 10, 0, 1000);
    c.treadmark_limit = number("Treadmark Limit", 100000, 1000, 0, 10000000);
    c.reshade_delay = number("Reshade Delay", 0, 1, 0, 20);
    c.terrain_resync_rate = number("Terrain Sync Rate", 0, 1, 0, 10);
    c.lens_flare = choice("Enable Lens Flares", no_yes, 1);
    c.reflections = choice("Enable Reflections", no_yes, 1);
    c.hide_rider = choice("Hide 1st Person Rider", no_yes, 0);
    c.rigid_camera = choice("Rigid 3rd person camera", no_yes, 0);
    c.model_detail = number("Model Geometric Detail", 50, 1, 0, 100);
    c.model_texture_detail = number("Model Texture Detail", 9, 1, 0, 10);
    c.fov = number("Field Of View", 110, 1, 10, 170);
    c.first_person_height = number("1st Person Height", 0, 0.03125, 0, 1);
    // Pitched down 12 degrees, so that at the default field of view the rider
    // sees the bars and his gloves on the grips below the horizon.
    c.first_person_angle = number("1st Person Angle", 12, 1, 0, 40);
    c.first_person_gimbal = number("1st Person Gimbal", 0, 1, 0, 100);
    c.third_person_height = number("3rd Person Height", 5, 1, 0, 20);
    c.third_person_distance = number("3rd Person Distance", 10, 1, 5, 40);
    c.volume = number("Volume", 10, 1, 0, 10);
    c.comp_volume = number("Competitor Volume", 8, 1, 0, 10);
    c.sound = choice("Sound", off_on, 1);
    c.playback_mode = choice("Playback Mode", playback_values, 0);
    c.billboard_optimize_lookahead = 8;
    c.message_lines = 5;
    c.demo_backups = 0;
    c.map_scale = 1;
    for (int i = 0; i < key_binding_count; i++) {
        key_binding& b = c.keys[i];
        key_binding_clear(b);
        b.label = binding_rows[i].label;
        // Each binding is cleared, then given its menu label and default key; the name is interned
        // so the pointer stays valid.
        b.key_name = intern_string(binding_rows[i].default_key);
    }
}

void config_startup_defaults(config_settings& c)
{
    config_reset(c);
    choice_choose(c.setup.bike, "yz250f(2017)");
    // Stability 100 sets every derived key to the table's last column, and preset 0
    // (Compatibility) overrides the graphics defaults `config_reset` set.
    apply_stability_table(c.setup, 100);
    apply_graphics_preset(c, 0);
}

void apply_stability_table(setup_settings& s, int stability)
{
    // u is stability / 20, clamped to 0..5; i picks the segment between two columns and f is the
    // fraction along it. Stability 50 gives u 2.5, i 2 and f 0.5, so `restricted_lock` becomes 10
    // + (5 - 10) * 0.5 = 7.5. Stability 100 gives i 4 and f 1, the last column.
    double u = std::clamp(stability * 5 * 0.01, 0.0, 5.0);
    int i = std::clamp(int(u), 0, 4);
    double f = u - i;
    for (const stability_row& row : stability_rows)
        number_set(s.*row.key, row.at[i] + (row.at[i + 1] - row.at[i]) * f);
}

void apply_graphics_preset(config_settings& c, int preset)
{
    // An out-of-range preset changes nothing.
    if (preset < 0 || preset >= graphics_preset_count)
        return;
    for (const preset_row& row : preset_rows) {
        if (row.number)
            number_set(c.*row.number, row.at[preset]);
        else
            (c.*row.choice).index = int(row.at[preset]);
    }
}

int current_graphics_preset(const config_settings& c)
{
    // Presets are compared from the last down, with exact equality on every row; -1 means the
    // settings match no preset.
    for (int preset = graphics_preset_count - 1; preset >= 0; preset--) {
        bool all = true;
        for (const preset_row& row : preset_rows) {
            double now = row.number ? (c.*row.number).value : double((c.*row.choice).index);
            all = all && now == row.at[preset];
        }
        if (all)
            return preset;
    }
    return -1;
}

// True whenever the key is a setup key, even if its value is rejected; false lets
// `config_read_line` try the other keys.
bool parse_setup_line(setup_settings& s, const char* key, const char* value)
{
    setting_ref refs[setup_ref_count];
    int count = setup_refs(s, refs);
    setting_ref* r = find_ref(refs, count, key);
    if (!r)
        return false;
    if (r->target == &s.bike) {
        // The value must name a catalogue model exactly; an unknown model leaves the bike
        // unchanged, but the key still counts as read.
        int model = bike_model_find_exact(value);
        if (model >= 0)
            choice_choose(s.bike, bike_catalogue()[model].name);
        return true;
    }
    for (int i = 0; i < int(skin_family::count); i++)
        if (r->target == &s.skins[i]) {
            // Skin names are only stored here, not chosen, since the skin choices hold only
            // "default".
            snprintf(s.pending_skin[i], skin_name_size, "%s", value);
            return true;
        }
    apply_value(*r, value);
    if (r->target == &s.stability)
        apply_stability_table(s, int(s.stability.value));
    return true;
}

bool config_split_line(const char* line, char key[config_line_size], char value[config_line_size])
{
    // The key is the text before the first '=' and the value is the rest, with trailing CR and LF
    // removed. For example, "fov=90\r\n" gives "fov" and "90". Nothing else is trimmed, so "fov =
    // 90" has the key "fov ".
    const char* equals = strchr(line, '=');
    if (!equals)
        return false;
    snprintf(key, config_line_size, "%.*s", int(equals - line), line);
    snprintf(value, config_line_size, "%s", equals + 1);
    size_t n = strlen(value);
    while (n > 0 && (value[n - 1] == '\r' || value[n - 1] == '\n'))
        value[--n] = 0;
    return true;
}

void config_read_line(config_settings& c, const char* line)
{
    char key[config_line_size];
    char value[config_line_size];
    if (!config_split_line(line, key, value))
        return;
    // Setup keys are tried first, so a key in both lists would go to the setup.
    if (parse_setup_line(c.setup, key, value))
        return;
    if (strcmp(key, "track") == 0) {
        // The name is kept as an interned string as well, because the track choice may have no
        // values yet.
        c.pending_track = intern_string(value);
        choice_choose(c.track, value);
        return;
    }
    if (strcmp(key, "use_fbo") == 0) {
        // The old `use_fbo` key is mapped onto the rendering method; values other than "Yes" and
        // "No" are ignored.
        if (strcmp(value, "Yes") == 0)
            c.render_texture.index = render_hardware_direct;
        else if (strcmp(value, "No") == 0)
            c.render_texture.index = render_hardware_copy;
        return;
    }
    for (int i = 0; i < server_history_size; i++)
        if (strcmp(key, names().history_keys[i]) == 0) {
            // A history value of 127 characters or more is ignored whole rather than cut.
            if (strlen(value) < 127)
                text_set(c.server_name_hist[i], value);
            return;
        }
    setting_ref refs[config_ref_limit];
    int count = config_refs(c, refs);
    // Unknown keys are ignored.
    if (setting_ref* r = find_ref(refs, count, key))
        apply_value(*r, value);
}

bool setup_write_lines(const setup_settings& s, config_line_sink sink, void* context)
{
    setting_ref refs[setup_ref_count];
    // The cast only builds the reference list; `format_ref` only reads through it.
    int count = setup_refs(const_cast<setup_settings&>(s), refs);
    // 64 bytes of extra room for the key, the '=' and the newline around a value of up to
    // `config_line_size`.
    char line[config_line_size + 64];
    for (int i = 0; i < count; i++)
        if (format_ref(refs[i], line, sizeof line) && !sink(context, line))
            return false;
    return true;
}

bool config_write_lines(const config_settings& c, config_line_sink sink, void* context)
{
    setting_ref refs[config_ref_limit];
    int count = config_refs(const_cast<config_settings&>(c), refs);
    char line[config_line_size + 64];
    for (int i = 0; i < count; i++) {
        const setting_ref& r = refs[i];
        if (r.kind == setting_kind::setup_block) {
            if (!setup_write_lines(c.setup, sink, context))
                return false;
        } else if (r.target == &c.track && c.track.count == 0) {
            // Before the track list exists the name read from the file is kept.
            snprintf(line, sizeof line, "track=%s\n", c.pending_track ? c.pending_track : "");
            if (!sink(context, line))
                return false;
        } else if (format_ref(r, line, sizeof line) && !sink(context, line)) {
            return false;
        }
    }
    return true;
}

bike_setup setup_bike_values(const setup_settings& s)
{
    bike_setup b;
    b.leveling = s.leveling.value;
    b.roll_damping = s.roll_damping.value;
    b.roll_limit_angle = s.roll_limit_angle.value;
    b.roll_limit_factor = s.roll_limit_factor.value;
    b.steering_damping = s.steering_damping.value;
    b.steering_strength = s.steering_strength.value;
    b.max_steering_force = s.max_steering_force.value;
    b.direct_steering = s.direct_steering.value;
    b.slow_damping_speed = s.slow_damping_speed.value;
    b.slow_damping_factor = s.slow_damping_factor.value;
    b.land_damping_rampup = s.land_damping_rampup.value;
    b.land_damping_falloff = s.land_damping_falloff.value;
    b.land_damping_factor = s.land_damping_factor.value;
    b.full_lock_speed = s.full_lock_speed.value;
    b.restricted_lock_speed = s.restricted_lock_speed.value;
    b.restricted_lock = s.restricted_lock.value;
    // Index 1 is "Yes" in `no_yes` and "Antilock" in `brake_values`.
    b.arcade = s.arcade.index == 1;
    b.front_antilock = s.front_brake.index == 1;
    b.rear_antilock = s.rear_brake.index == 1;
    // The index is clamped into the enum's range, so an out-of-range index gives the nearest mode;
    // index 2 is "Front Only".
    b.stop_wheelies = stop_wheelies_mode(std::clamp(s.stop_wheelies.index, 0, int(stop_wheelies_mode::count) - 1));
    b.auto_shift = s.auto_shift.index == 1;
    b.auto_dab = s.auto_dab.index == 1;
    b.auto_align = s.auto_align.index == 1;
    b.auto_clutch_rpms = s.auto_clutch_rpms.value;
    b.brake_torque = s.brake_torque.value;
    b.rear_brake_torque = s.rear_brake_torque.value;
    b.max_dab_speed = s.max_dab_speed.value;
    b.front_sprocket_adjustment = s.front_sprocket_adjustment.value;
    b.rear_sprocket_adjustment = s.rear_sprocket_adjustment.value;
    b.fork_compression = s.fork_compression_adjustment.value;
    b.fork_slow_compression = s.fork_slow_compression_adjustment.value;
    b.fork_rebound = s.fork_rebound_adjustment.value;
    b.fork_slow_rebound = s.fork_slow_rebound_adjustment.value;
    b.fork_spring_rate = s.fork_spring_rate_adjustment.value;
    b.fork_preload = s.fork_preload_adjustment.value;
    b.fork_oil_level = s.fork_oil_level_adjustment.value;
    b.shock_compression = s.shock_compression_adjustment.value;
    b.shock_slow_compression = s.shock_slow_compression_adjustment.value;
    b.shock_rebound = s.shock_rebound_adjustment.value;
    b.shock_slow_rebound = s.shock_slow_rebound_adjustment.value;
    b.shock_spring_rate = s.shock_spring_rate_adjustment.value;
    b.shock_preload = s.shock_preload_adjustment.value;
    b.rider_yspring = s.rider_yspring.value;
    b.rider_ydamping = s.rider_ydamping.value;
    b.rider_zspring = s.rider_zspring.value;
    b.rider_zdamping = s.rider_zdamping.value;
    b.rider_mass_distribution = s.rider_mass_distribution.value;
    return b;
}
