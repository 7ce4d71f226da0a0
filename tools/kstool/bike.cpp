/*
 * Prints one catalogue bike model as "key value" lines on standard output, or with --list the
 * menu's models and their engine classes. run_bike resolves the name exactly, then print_model
 * writes every catalogue field and print_default_params writes the parameters that
 * bike_params_default derives for a new bike of that model. All numbers pass through print_values,
 * so each float appears in the shortest form that reads back to the same value. The order of the
 * lines is the order of the calls, and that order is the output format.
 */
#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "bike/catalogue.h"
#include "bike/params.h"
#include "kstool/kstool.h"

namespace {

// Floats in their shortest form that reads back the same: the figures as
// the catalogue gives them.
void print_values(const char* key, const float* values, int count)
{
    printf("%s", key);
    for (int i = 0; i < count; i++) {
        // 32 bytes is ample for the shortest form of any float.
        char text[32];
        // to_chars writes no terminator, so the text is printed by its length: 0.1f comes out as
        // "0.1", not 0.100000001.
        auto end = std::to_chars(text, text + sizeof text, values[i]).ptr;
        printf(" %.*s", int(end - text), text);
    }
    putchar('\n');
}

// One value is printed as an array of one element.
void print_value(const char* key, float v) { print_values(key, &v, 1); }

// Prints eight consecutive floats starting at centre, so the wheel's figures after centre share
// its line.
void print_wheel(const char* key, const wheel_record& w) { print_values(key, w.centre, 8); }

// A field of two or more values that the catalogue names one by one: one
// line each.
void print_each(const char* const* keys, const float* values, int count)
{
    // values points at the first of the named fields, and the fields are read as consecutive
    // floats: keys[0] pairs with values[0], keys[1] with the next float, and so on.
    for (int i = 0; i < count; i++)
        print_value(keys[i], values[i]);
}

void print_model(const bike_model& m)
{
    printf("model %s\n", m.name);
    printf("engine_class %s\n", m.engine_class);
    print_wheel("front_wheel", m.front_wheel);
    print_wheel("rear_wheel", m.rear_wheel);
    print_values("frame_position", m.frame_position, 3);
    print_value("frame_mass", m.frame_mass);
    print_values("frame_box", m.frame_box, 3);
    print_values("fork_upper_position", m.fork_upper_position, 3);
    print_values("swingarm_position", m.swingarm_position, 3);
    print_values("swingarm_pivot", m.swingarm_pivot, 3);
    print_values("fork_lower_position", m.fork_lower_position, 3);
    print_value("fork_tube_spacing", m.fork_tube_spacing);
    print_value("fork_tube_length", m.fork_tube_length);
    print_value("fork_mass", m.fork_mass);
    // Each key array must list its names in the order the floats follow the member passed with it,
    // or a key will be printed with its neighbour's value.
    static const char* const fork_spring[] = {"fork_spring_min", "fork_spring_max"};
    print_each(fork_spring, &m.fork_spring_min, 2);
    static const char* const fork_preload[] = {"fork_preload_min", "fork_preload_max"};
    print_each(fork_preload, &m.fork_preload_min, 2);
    static const char* const fork_air_gap[] = {"fork_air_gap_min_oil", "fork_air_gap_max_oil"};
    print_each(fork_air_gap, &m.fork_air_gap_min_oil, 2);
    static const char* const fork_damping[] = {"fork_hs_compression", "fork_ls_compression", "fork_hs_rebound",
                                               "fork_ls_rebound"};
    print_each(fork_damping, &m.fork_hs_compression, 4);
    print_value("fork_travel", m.fork_travel);
    print_value("swingarm_arm_mass", m.swingarm_arm_mass);
    static const char* const shock_spring[] = {"shock_spring_min", "shock_spring_max"};
    print_each(shock_spring, &m.shock_spring_min, 2);
    static const char* const shock_preload[] = {"shock_preload_min", "shock_preload_max"};
    print_each(shock_preload, &m.shock_preload_min, 2);
    static const char* const shock_damping[] = {"shock_hs_compression", "shock_ls_compression", "shock_hs_rebound",
                                                "shock_ls_rebound"};
    print_each(shock_damping, &m.shock_hs_compression, 4);
    print_value("linkage_mid_stroke", m.linkage_mid_stroke);
    print_value("linkage_full_stroke", m.linkage_full_stroke);
    print_value("swingarm_max_angle", m.swingarm_max_angle);
    print_value("linkage_break", m.linkage_break);
    static const char* const slopes[] = {"linkage_slope_start", "linkage_slope_break", "linkage_slope_end"};
    print_each(slopes, &m.linkage_slope_start, 3);
    print_value("primary_ratio", m.primary_ratio);
    print_value("front_sprocket", m.front_sprocket);
    print_value("rear_sprocket", m.rear_sprocket);
    // All gear_slots ratios go on one line, unused slots included.
    print_values("gear_ratio", m.gear_ratio, gear_slots);
    print_value("engine_inertia", m.engine_inertia);
    print_value("driveline_stiffness", m.driveline_stiffness);
    print_value("driveline_damping", m.driveline_damping);
    print_values("torque_closed", m.torque_closed, torque_points);
    print_values("torque_open", m.torque_open, torque_points);
    print_value("shift_down_rpm", m.shift_down_rpm);
    print_value("shift_up_rpm", m.shift_up_rpm);
    print_value("max_rpm", m.max_rpm);
    print_values("rider_offset_direction", m.rider_offset_direction, 3);
    print_values("rider_position", m.rider_position, 3);
    static const char* const offsets[] = {"rider_offset_min", "rider_offset_max"};
    print_each(offsets, &m.rider_offset_min, 2);
    print_value("rider_mass", m.rider_mass);
    // Index with two digits: file00, file01, ...
    for (int i = 0; i < bike_file_count; i++)
        printf("file%02d %s\n", i, m.files[i]);
}

// Boolean setup values are shown as the setup words "Yes" and "No".
const char* yes_no(bool on) { return on ? "Yes" : "No"; }

// The parameters of a new bike of this model, before any setup, by the
// setup's keys, each as the bike uses it (radians, ft/s, coefficients).
void print_default_params(const bike_model& m)
{
    bike_params p;
    // Default values only: no saved setup is applied to p.
    bike_params_default(p, m);
    print_value("leveling", p.leveling);
    print_value("roll_damping", p.roll_damping);
    print_value("roll_limit_angle", p.roll_limit_angle);
    print_value("roll_limit_factor", p.roll_limit_factor);
    print_value("steering_damping", p.steering_damping);
    print_value("steering_strength", p.steering_strength);
    print_value("max_steering_force", p.max_steering_force);
    print_value("direct_steering", p.direct_steering);
    print_value("slow_damping_speed", p.slow_damping_speed);
    print_value("slow_damping_factor", p.slow_damping_factor);
    print_value("land_damping_rampup", p.land_damping_rampup);
    print_value("land_damping_falloff", p.land_damping_falloff);
    print_value("land_damping_factor", p.land_damping_factor);
    print_value("full_lock_speed", p.full_lock_speed);
    print_value("restricted_lock_speed", p.restricted_lock_speed);
    print_value("restricted_lock", p.restricted_lock);
    // Indexed by the setting's value modulo three, so 2 gives "Front Only".
    static const char* const wheelies[] = {"No", "Yes", "Front Only"};
    printf("arcade %s\nfront_brake %s\nrear_brake %s\nstop_wheelies %s\nauto_shift %s\nauto_dab %s\n"
           "auto_align %s\n",
           yes_no(p.arcade), p.front_antilock ? "Antilock" : "Normal", p.rear_antilock ? "Antilock" : "Normal",
           wheelies[int(p.stop_wheelies) % 3], yes_no(p.auto_shift), yes_no(p.auto_dab), yes_no(p.auto_align));
    print_value("auto_clutch_rpms", p.auto_clutch_rpms);
    print_value("brake_torque", p.brake_torque);
    print_value("rear_brake_torque", p.rear_brake_torque);
    print_value("max_dab_speed", p.max_dab_speed);
    // Printed as a difference from the catalogue's tooth counts: a bike on 14 teeth whose model
    // has 13 prints 1.
    printf("front_sprocket_adjustment %d\nrear_sprocket_adjustment %d\n", p.front_teeth - int(m.front_sprocket),
           p.rear_teeth - int(m.rear_sprocket));
    print_value("final_drive", p.final_drive);
    // Fork first, then shock. q points into p, and each loop turns the six fields into keys such
    // as "fork_compression_adjustment".
    for (const auto& [name, q] : {std::pair{"fork", &p.fork}, std::pair{"shock", &p.shock}}) {
        // The longest key, "shock_slow_compression_adjustment", needs 34 bytes with its
        // terminator.
        char key[64];
        // The setup's plain names take the high-speed damping values and its "slow_" names take
        // the low-speed ones.
        const std::pair<const char*, float> fields[] = {
            {"compression", q->hs_compression},     {"rebound", q->hs_rebound},
            {"slow_compression", q->ls_compression}, {"slow_rebound", q->ls_rebound},
            {"spring_rate", q->spring},              {"preload", q->preload}};
        for (const auto& [field, value] : fields) {
            snprintf(key, sizeof key, "%s_%s_adjustment", name, field);
            print_value(key, value);
        }
    }
    // The oil level key carries the air gap value.
    print_value("fork_oil_level_adjustment", p.fork_air_gap);
    print_value("rider_yspring", p.rider_yspring);
    print_value("rider_ydamping", p.rider_ydamping);
    print_value("rider_zspring", p.rider_zspring);
    print_value("rider_zdamping", p.rider_zdamping);
    print_value("rider_mass_distribution", p.rider_mass_distribution);
}

int run_bike(int argc, char** argv)
{
    // Exactly one argument: either --list or a name.
    if (argc != 1)
        return kstool_fail(kstool_bike, "usage: %s", kstool_bike.usage);
    if (strcmp(argv[0], "--list") == 0) {
        // Each menu name is looked up in the catalogue only to print its engine class.
        for (const char* name : bike_menu_order)
            printf("%s\t%s\n", name, bike_catalogue()[bike_model_find_exact(name)].engine_class);
        return 0;
    }
    // The game falls back to another bike for a name it lacks; asked by
    // name, the tool says there is none.
    if (bike_model_find_exact(argv[0]) < 0)
        return kstool_fail(kstool_bike, "no bike '%s' in the catalogue (kstool bike --list shows them)", argv[0]);
    // The check above makes this lookup's index non-negative.
    const bike_model& m = bike_catalogue()[bike_model_find_exact(argv[0])];
    // Catalogue fields come first, then the new bike's parameters, both on the same output.
    print_model(m);
    print_default_params(m);
    return 0;
}

} // namespace

// The command's name, usage line, help text and entry point, in that order.
const kstool_command kstool_bike = {
    "bike", "kstool bike NAME | kstool bike --list",
    "The catalogue model NAME resolves to (a legacy name such as yz250f is mapped\n"
    "as the game maps it; a name the catalogue lacks fails): \"model NAME\", then one\n"
    "\"key value\" line per catalogue field (a position, a wheel, the gear ratios\n"
    "and the torque curves give all their numbers on their line), then one per\n"
    "parameter of a new bike by its setup key, as the bike uses it: angles in\n"
    "radians, speeds in ft/s, damping, spring rates and preloads as coefficients\n"
    "and feet, the fork's oil level as its air gap.\n"
    "--list: the 80 models in menu order, each with its engine class after a tab.\n",
    run_bike};
