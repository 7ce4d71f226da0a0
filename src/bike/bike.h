// One simulated bike and rider: seven rigid bodies joined by six joints in the
// physics world, built from a catalogue model. Positions are feet, y up; a
// bike at rest faces -z with x to its right. The world holds 160 of these
// records, one per rider slot.
#pragma once

#include <ode/ode.h>

#include <cstdint>

#include "bike/catalogue.h"
#include "bike/params.h"
#include "bike/shape.h"
#include "terrain/erosion.h"
#include "terrain/treadmarks.h"
#include "util/table.h"

struct physics_world;

constexpr int bike_slot_count = 160;
constexpr int bike_slot_none = 160;
constexpr int rider_number_size = 8; // 7 characters and the zero

// The order of every loop over the seven bodies.
enum class bike_part : int { frame, front_wheel, rear_wheel, fork_upper, fork_lower, swingarm, rider, count };
constexpr int bike_part_count = int(bike_part::count);

enum class bike_joint : int { front_axle, rear_axle, steering_head, fork_slider, swingarm_joint, rider_mount, count };
constexpr int bike_joint_count = int(bike_joint::count);

// The bits that name the parts hit by a contact.
constexpr unsigned part_bit_frame = 1, part_bit_front_wheel = 2, part_bit_rear_wheel = 4, part_bit_fork_upper = 8,
                   part_bit_fork_lower = 16, part_bit_swingarm = 32, part_bit_rider = 64;

// How a wheel last met the ground. A depth above 0 means touching.
struct wheel_contact {
    dBodyID wheel = nullptr;
    double axle[3] = {1, 0, 0}; // the axle in the wheel's body coordinates
    double tyre_radius = 0;     // circle through the middle of the tube
    double tube_radius = 0;
    double position[3] = {};    // the touching point of the tyre's surface
    double slip[3] = {};        // the wheel's velocity at that point, ft/s
    double normal[3] = {0, 1, 0};
    double depth = 0;           // ft; 0 = no contact
    dJointFeedback feedback = {}; // forces of the contact joint, filled by the world step
};

// The rider's controls; the setters clamp them to their ranges.
struct bike_controls {
    float throttle = 0;    // 0..1
    float clutch = 1;      // engagement 0 (lever pulled) .. 1
    float front_brake = 0; // 0..1
    float rear_brake = 0;  // 0..1
    float steer = 0;       // -1..1, positive to the left
    float dab = 0;         // 0..1, the sit/dab control
    float dab_blend = 0;   // 0..1, drawing: the rider's foot reaching for the ground
    float back_up = 0;     // 0..1
    float lean = 0;        // -1 forward .. 1 backward
};

// How a bike was placed at the gate: replayed riders are posed, not simulated.
enum class rider_role : uint8_t { local, robot, replayed };

struct bike {
    physics_world* world = nullptr; // set while the record is in use
    int slot = bike_slot_none;
    int model = 0;                  // catalogue index
    const bike_model* m = nullptr;
    char number[rider_number_size] = {};
    bool simulated_contacts = true; // contact records from the physics, not from ground queries

    dBodyID body[bike_part_count] = {};
    dJointID joint[bike_joint_count] = {};
    dJointFeedback feedback[bike_joint_count] = {};
    const shape* shapes[bike_part_count] = {}; // collision shapes; null: the part takes part in no shape contact
    wheel_contact wheels[2];        // front, rear
    wheel_eroder eroders[2];        // front, rear: erosion not yet sent
    erode_debug erode_values[2];    // this tic's production values, for the contact logger
    treadmark_wheel marks[2];       // front, rear
    double total_mass = 0;          // slugs, the seven bodies

    bike_controls input;            // as the rider set them this tic
    bike_controls controls;         // what the update works with (the aids override some)
    int gear = 0;                   // 0 = first; there is no neutral
    int last_shift = 0;             // -1, 0, +1: a held shift shifts once
    double crank_angle = 0;         // radians of rear wheel angle, -pi..pi
    double engine_speed = 0;        // rad/s of the crankshaft
    bike_params params;

    table<int32_t> gate_tics;       // the tic of every timing gate passed
    double start_position[3] = {};  // frame position at the gate (false-start rule)

    int32_t takeoff_tic = 0, landing_tic = 0;
    int32_t crash_timer = 0;        // tics; above 0 = crashed
    int crash_count = 0;
    float collision_timer = 0;      // tics; > 0 after a heavy hit, < 0 crash protection
    int32_t bike_contact_tic = -1;  // tic of the last contact with another bike
    float landing_damping = 1;      // steering damping multiplier after a landing
    float lean_indicator = 0;       // 0..1, how close the steering is to its lock
    float presence = 1;             // 0..1: above 0.25 the bodies are simulated
    bool ghost = false;             // online: passes through the local rider, unseen and unheard
    int parted_slot = -1;           // offline: passes through the bike of this slot ...
    int32_t parted_until = 0;       // ... until this tic (two robots caught in each other parting)
    uint8_t spoiled = 0;            // 0 clean; 1 the ground was touched by a part other than a tyre
    bool finished = false;          // completed the race
    bool ground_touched = false;    // a part shape touched the ground in the last contacts
    int32_t query_tic = -1;         // tic of the last ground query of a posed bike
    int32_t update_count = 0;       // bike updates since the last reset

    double rider_velocity[4][3] = {}; // the rider body's velocity over the last 4 tics, newest at ring_head
    int ring_head = 0;
    double hands[2][3] = {}, hand_velocity[2][3] = {}; // world, for drawing and the crash ropes
    double feet[2][3] = {};
    double last_finite[3] = {};     // frame x, z and heading after the last step that stayed finite
    bool bad_state_logged = false;  // a non-finite state was reported once
    bool bad_control_logged = false;
};

// Builds a bike of a catalogue model in the slot's record of the world:
// bodies, masses, joints, the default parameters and the seven collision
// shapes. Null for a slot out of range, an unknown model index, or a slot
// that already holds a bike.
bike* bike_create(physics_world& w, int slot, int model, const char* number);
// Looks the model name up (with the catalogue's fallback and its message),
// then creates and resets the bike.
bike* bike_find_and_create(physics_world& w, const char* model_name, int slot, const char* number);
// Destroys the joints and bodies and frees the record's tables.
void bike_destroy(bike& b);

// Back to the catalogue rest pose: identity orientation, no motion, controls
// 0, first gear, timers cleared, presence 1, the rider mounted.
void bike_reset(bike& b);
// Every body's linear and angular velocity 0 (a posed bike left standing).
void bike_hold_still(bike& b);
void bike_translate(bike& b, double dx, double dy, double dz);
// Every body gets the orientation of the rotation about the axis, and its
// position is rotated about the world origin.
void bike_rotate(bike& b, double ax, double ay, double az, double angle);
// Presence level 0..1: at 0.25 or below the bodies are disabled and posed
// from recorded states.
void bike_set_presence(bike& b, float level);
bool bike_simulated(const bike& b);

// Places the bike at the gate (x, z) facing heading a (radians about y),
// standing on the ground: raised by 0.25 ft until no part touches. False,
// with a message, when it still touches 100 ft up (the bike is left there).
[[nodiscard]] bool bike_place_at_gate(bike& b, double x, double z, double heading, rider_role role);
// Raises the bike until no part touches the ground, then lowers it 1/8 ft.
[[nodiscard]] bool bike_drop_to_ground(bike& b);

// The rider's setup applied: every parameter clamped and converted, and the
// masses of the frame and rider bodies set anew for the mass distribution.
void bike_apply_setup(bike& b, const bike_setup& s);

// The ground contacts of one simulated bike for the coming step: both tyres,
// then the part shapes, as contact joints. True when anything touched.
bool bike_ground_contacts(bike& b);
// Fills the wheel records of a bike whose contacts are not simulated from the
// ground queries, at most once a tic.
void bike_wheel_query(bike& b);
// Bike-to-bike contact of a's part shapes with b's parts and tyres; returns
// the bits of b's parts that were hit.
unsigned bike_collide(bike& a, bike& b, bool online);

// How far the lowest sphere of the part shapes is above the ground under it,
// ft; negative below. Without a ground the height above 0.
double bike_shape_clearance(const bike& b);
// The same for the lower tyre's torus: a tyre at rest squashes a little into
// the ground, never by its whole tube.
double bike_tyre_clearance(const bike& b);

// Reading the pose (world coordinates).
void bike_part_position(const bike& b, bike_part p, double out[3]);
void bike_part_velocity(const bike& b, bike_part p, double out[3]);
// Column k of the part's rotation: its k axis in world coordinates.
void bike_part_axis(const bike& b, bike_part p, int k, double out[3]);
double bike_speed(const bike& b); // of the frame, ft/s
bool bike_crashed(const bike& b);
