// What sets the 80 catalogue models apart: masses, springs, drivetrain and
// torque. Everything else is shared (catalogue.cpp). Internal to bike/.
#pragma once

enum class engine_kind : unsigned char {
    fifty,
    two_stroke_125,
    two_stroke_250,
    four_stroke_250,
    four_stroke_350,
    four_stroke_450,
    count
};

struct spring_range {
    float min, max; // lbf/ft at 0 % and 100 % of the setup's range
};

struct catalogue_row {
    const char* name;
    engine_kind kind;
    const char* family;        // model and texture files: "@" family "_" part ".jm"
    float frame_mass, rider_mass;
    float primary_ratio, front_sprocket, rear_sprocket;
    float gear_ratio[6];       // -1: the gear does not exist
    float engine_inertia;
    float peak_torque, peak_rpm; // full throttle; the peak lies on a 500 rpm point
    float shift_down_rpm, shift_up_rpm, max_rpm;
    spring_range fork_spring, shock_spring;
    const float* torque_open = nullptr;   // measured curves where a model has them;
    const float* torque_closed = nullptr; // otherwise drawn from the peak and the class
};

extern const catalogue_row catalogue_rows[80];
