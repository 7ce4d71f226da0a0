#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "bike/catalogue.h"
#include "bike/params.h"
#include "kstool/kstool.h"
#include "platform/messages.h"

namespace {

// Floats in their shortest form that reads back the same: the figures as
// the catalogue gives them.
void print_values(const char* key, const float* values, int count)
{
    printf("%s", key);
    for (int i = 0; i < count; i++) {
        char text[32];
        auto end = std::to_chars(text, text + sizeof text, values[i]).ptr;
        printf(" %.*s", int(end - text), text);
    }
    putchar('\n');
}

void print_value(const char* key, float v) { print_values(key, &v, 1); }

void print_wheel(const char* key, const wheel_record& w) { print_values(key, w.centre, 8); }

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
    print_values("fork_spring", &m.fork_spring_min, 2);
    print_values("fork_preload", &m.fork_preload_min, 2);
    print_values("fork_air_gap", &m.fork_air_gap_min_oil, 2);
    print_values("fork_damping", &m.fork_hs_compression, 4);
    print_value("fork_travel", m.fork_travel);
    print_value("swingarm_arm_mass", m.swingarm_arm_mass);
    print_values("shock_spring", &m.shock_spring_min, 2);
    print_values("shock_preload", &m.shock_preload_min, 2);
    print_values("shock_damping", &m.shock_hs_compression, 4);
    print_value("linkage_mid_stroke", m.linkage_mid_stroke);
    print_value("linkage_full_stroke", m.linkage_full_stroke);
    print_value("swingarm_max_angle", m.swingarm_max_angle);
    print_value("linkage_break", m.linkage_break);
    print_values("linkage_slopes", &m.linkage_slope_start, 3);
    print_value("primary_ratio", m.primary_ratio);
    print_value("front_sprocket", m.front_sprocket);
    print_value("rear_sprocket", m.rear_sprocket);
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
    print_values("rider_offset", &m.rider_offset_min, 2);
    print_value("rider_mass", m.rider_mass);
    for (int i = 0; i < bike_file_count; i++)
        printf("file%02d %s\n", i, m.files[i]);
}

// The parameters of a new bike of this model, before any setup.
void print_default_params(const bike_model& m)
{
    bike_params p;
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
    printf("arcade %d\nfront_antilock %d\nrear_antilock %d\nstop_wheelies %d\nauto_shift %d\nauto_dab %d\n"
           "auto_align %d\n",
           p.arcade, p.front_antilock, p.rear_antilock, int(p.stop_wheelies), p.auto_shift, p.auto_dab, p.auto_align);
    print_value("auto_clutch_rpms", p.auto_clutch_rpms);
    print_value("brake_torque", p.brake_torque);
    print_value("rear_brake_torque", p.rear_brake_torque);
    print_value("max_dab_speed", p.max_dab_speed);
    printf("front_teeth %d\nrear_teeth %d\n", p.front_teeth, p.rear_teeth);
    print_value("final_drive", p.final_drive);
    print_values("fork", &p.fork.spring, 6);
    print_value("fork_air_gap", p.fork_air_gap);
    print_values("shock", &p.shock.spring, 6);
    print_values("rider_springs", &p.rider_yspring, 4);
    print_value("rider_mass_distribution", p.rider_mass_distribution);
    print_value("frame_body_mass", p.frame_body_mass);
    print_value("rider_body_mass", p.rider_body_mass);
}

void show_on_stderr(const char* text) { fprintf(stderr, "kstool bike: %s\n", text); }

int run_bike(int argc, char** argv)
{
    if (argc != 1)
        return kstool_fail(kstool_bike, "usage: %s", kstool_bike.usage);
    if (strcmp(argv[0], "--list") == 0) {
        for (const char* name : bike_menu_order)
            printf("%s\t%s\n", name, bike_catalogue()[bike_model_find_exact(name)].engine_class);
        return 0;
    }
    messages().listener = show_on_stderr;
    const bike_model& m = bike_catalogue()[bike_model_find(argv[0])];
    messages().listener = nullptr;
    print_model(m);
    print_default_params(m);
    return 0;
}

} // namespace

const kstool_command kstool_bike = {
    "bike", "kstool bike NAME | kstool bike --list",
    "The catalogue model NAME resolves to (as the game looks it up: legacy names,\n"
    "then a fallback with a message on standard error): \"model NAME\", then one\n"
    "\"key value...\" line per catalogue field and per parameter of a new bike.\n"
    "--list: the 80 models in menu order, each with its engine class after a tab.\n",
    run_bike};
