// The bike catalogue: the 80 motorcycle models a bike can be built from. All
// share the chassis geometry, the wheels, the suspension travel and the seven
// collision shapes; they differ in masses, springs, drivetrain and torque.
// Units: feet, slugs, seconds, pounds-force; y up, a bike at rest faces -z.
#pragma once

#include <cstddef>

constexpr int bike_model_count = 80;
constexpr int bike_name_size = 16;  // characters with the terminating zero
constexpr int bike_file_count = 23;
constexpr int bike_file_name_size = 64;
constexpr int torque_points = 50;   // torque curves at 0, 500, ... 24 500 rpm
constexpr float torque_rpm_step = 500;
constexpr int gear_slots = 6;       // a ratio <= 0 means the gear does not exist

struct wheel_record {
    float centre[3];   // wheel centre at rest
    float tyre_radius; // circle through the centre of the tyre's cross-section
    float tube_radius; // radius of the cross-section: the tyre is the torus of both radii
    float tyre_mass;
    float hub_radius;
    float hub_mass;
};

// Indices into bike_model::files.
enum class bike_file : int {
    frame_model, frame_shape, bike_texture, fork_upper_model, fork_upper_shape, fork_lower_model,
    fork_lower_shape, swingarm_model, swingarm_shape, front_wheel_model, front_wheel_shape, rear_wheel_model,
    rear_wheel_shape, wheel_texture, rider_head_model, rider_head_texture, rider_body_model,
    rider_body_fp_model, rider_shape, rider_body_texture, side_plates_model, front_plate_model,
    rider_plate_model, count
};
static_assert(int(bike_file::count) == bike_file_count);

// Points of the rider's limbs: hands, feet and shoulders on the rider body,
// grips on the upper fork, pegs on the frame (each left then right).
struct rider_pose {
    float hands[2][3];
    float grips[2][3];
    float feet[2][3];
    float pegs[2][3];
    float upper_arm, forearm, thigh, shin; // limb lengths
    float shoulders[2][3];                 // the rest only draws the rider
    float hips[2][3];
    float knees[2][3];
    float elbows[2][3];
    float head[3];
    float neck, spine;
};
static_assert(sizeof(rider_pose) == 57 * sizeof(float));

// The bones of the rider models, in the order of their weights: the torso
// (about the middle of the hips), then each limb's two bones about the
// shoulder, elbow, hip and knee points of the pose, left (-x) before right.
enum class rider_bone : int {
    torso, upper_arm_left, upper_arm_right, forearm_left, forearm_right, thigh_left, thigh_right, shin_left,
    shin_right, count
};
constexpr int rider_bone_count = int(rider_bone::count);

struct bike_model {
    char name[bike_name_size];
    char engine_class[bike_name_size]; // "50", "125", "250", "250f" or "450f": the engine sound
    wheel_record front_wheel;
    wheel_record rear_wheel;
    float frame_position[3];      // frame body at rest
    float frame_mass;             // without the rider
    float frame_box[3];           // edge lengths of the frame's inertia box
    float fork_upper_position[3]; // the steering head
    float swingarm_position[3];
    float swingarm_pivot[3];      // on the frame
    float fork_lower_position[3];
    float fork_tube_spacing;
    float fork_tube_length;       // 1.5 x the length of one tube's inertia cylinder
    float fork_mass;              // one fork body, both tubes
    float fork_spring_min, fork_spring_max;   // lbf/ft at 0 % and 100 %
    float fork_preload_min, fork_preload_max; // ft
    float fork_air_gap_min_oil, fork_air_gap_max_oil; // ft of air above the oil at 0 % and 100 % oil
    float fork_hs_compression, fork_ls_compression, fork_hs_rebound, fork_ls_rebound; // damping bases
    float fork_travel;            // ft of stroke
    float swingarm_arm_mass;      // each of the two arms
    float shock_spring_min, shock_spring_max;
    float shock_preload_min, shock_preload_max;
    float shock_hs_compression, shock_ls_compression, shock_hs_rebound, shock_ls_rebound;
    float linkage_mid_stroke;     // shock stroke at the linkage break
    float linkage_full_stroke;    // shock stroke at full swingarm travel
    float swingarm_max_angle;     // radians of swingarm travel
    float linkage_break;          // fraction of the travel at the break
    float linkage_slope_start, linkage_slope_break, linkage_slope_end;
    float primary_ratio;          // crank to gearbox
    float front_sprocket, rear_sprocket; // teeth
    float gear_ratio[gear_slots];
    float engine_inertia;         // slug ft^2
    float driveline_stiffness;    // lbf ft per radian of wheel angle
    float driveline_damping;      // factor on the driveline slip speed
    float torque_closed[torque_points]; // lbf ft with the throttle closed
    float torque_open[torque_points];   // lbf ft at full throttle
    float shift_down_rpm, shift_up_rpm; // automatic shifting
    float max_rpm;
    float rider_offset_direction[3]; // how an old demo state moves the rider body
    float rider_position[3];
    float rider_offset_min, rider_offset_max;
    float rider_mass;
    char files[bike_file_count][bike_file_name_size];
    rider_pose pose;
};

// The 80 models in catalogue order (the index of a model is its position).
const bike_model* bike_catalogue();

// Catalogue index of a name: legacy names first ("yz250f" -> "yz250f(2008)"), then
// the exact name; otherwise the first model whose name contains "125" when the
// name does, else the first with "250f", with the fallback message shown.
int bike_model_find(const char* name);
// The same without the message, for callers that must stay quiet: -1 when the
// name (after the legacy mapping) is not in the catalogue.
int bike_model_find_exact(const char* name);

// The bike choice of the setup lists the models newest and largest class first.
extern const char* const bike_menu_order[bike_model_count];

// File-name prefix of a model's bike graphics skins, e.g. "yz250fv2014-".
void bike_graphics_prefix(const bike_model& m, char out[bike_file_name_size]);

// The number of gears a model has: the leading ratios above 0.
int bike_model_gear_count(const bike_model& m);
