// The snapshot: a bike's pose in 39 little-endian bytes, the unit of the state
// history, of demo records and of state datagrams. Its layout is fixed byte for
// byte, since peers and demo files exchange it:
//
//   0-2, 3-5, 6-8  frame position x, y, z: 24 bits each over the ground's
//                  extent S (y from the ground's base height B)
//   9-16           frame orientation, quaternion w, x, y, z: 16 bits each over -1..1
//   17             steering angle over -pi/4..pi/4
//   18             swingarm angle over -swingarm_max_angle..0, bit 0 set by
//                  the packer (an interpolated snapshot has it clear)
//   19             fork slider position over -fork_travel..0
//   20-25          rider body minus frame position, x, y, z: 16 bits over -16..16 ft
//   26-33          rider body orientation, as bytes 9-16
//   34, 35         front and rear wheel angles over -pi..pi
//   36             status: rider up: bits 0-2 gear, bit 3 dab, bits 4-7 throttle
//                  in 15ths; rider down: bits 0-2 all set, bits 4-7 the fall counter
//   37-38          engine speed over 0..32768 rpm
//
// Version 4 demos hold 26-byte states: bytes 0-19 as above, a rider offset
// along the model's direction, the two wheel angles, the status and the
// engine speed.
#pragma once

#include <cstdint>

#include "bike/bike_state.h"

constexpr int snapshot_size = 39;
constexpr int snapshot_v4_size = 26;

// What the encoding depends on beside the snapshot: the ground the bike is on
// and its model's suspension travel.
struct snapshot_scale {
    double extent = 1;       // S, feet
    double base = 0;         // B, feet
    double swingarm_max = 1; // radians
    double fork_travel = 1;  // feet
};

// The scale of a bike: its world's ground (a ground of extent 1 at 0 without
// one) and its model.
snapshot_scale snapshot_scale_of(const bike& b);

void snapshot_encode(const bike_state& s, const snapshot_scale& k, uint8_t out[snapshot_size]);
void snapshot_decode(const uint8_t in[snapshot_size], const snapshot_scale& k, bike_state& out);
// A version 4 state: the rider body placed along the model's rider offset
// direction from its rest point, turned with the frame.
void snapshot_decode_v4(const uint8_t in[snapshot_v4_size], const snapshot_scale& k, const bike_model& m,
                        bike_state& out);

// The snapshot at factor f between older (0) and newer (1); f above 1
// extrapolates, every field limited to its range. The status comes from the
// older snapshot and bit 0 of byte 18 is cleared.
void snapshot_interpolate(const uint8_t older[snapshot_size], const uint8_t newer[snapshot_size], double f,
                          uint8_t out[snapshot_size]);

// The bike's present pose packed.
void state_pack(const bike& b, uint8_t out[snapshot_size]);
// Poses a replayed bike (or pulls a simulated one towards the pose, by its
// presence level) from the current snapshot, its motion from older to newer
// over gap tics. Version 4 snapshots are read as 26-byte states.
void state_apply(bike& b, const uint8_t* current, const uint8_t* older, const uint8_t* newer, int gap, int version);
