// The rider's arms and legs, placed between the body and the grips and pegs.
// Each limb is two bones (upper arm and forearm, thigh and shin); its middle
// joint (elbow or knee) is found from the root (shoulder or hip), the end
// (hand or foot), the bone lengths and a hint point on the side it bends to.
// The rider models are skinned on the bones of bike/catalogue.h; the pose
// here turns each bone from where the model was made (the rest pose, hands
// on the grips and feet on the pegs of a bike at rest) to where the limbs
// reach now. Feet, in the rider body's coordinates.
#pragma once

#include "bike/catalogue.h"

// A limb is never stretched beyond this share of its whole length.
constexpr float limb_reach = 0.95f;

// The middle joint of a limb from root a to end b with bone lengths upper and
// lower, bent towards the hint. Always finite: the distance is clamped into
// the reachable range, a root on its end takes the hint's direction, and a
// hint in line with the limb gives way to `fallback` (then to any
// perpendicular direction).
void limb_middle(const float a[3], const float b[3], float upper, float lower, const float hint[3],
                 const float fallback[3], float out[3]);

// The bones' uniforms as the model passes take them: a centre and a
// translation (3 floats each) and a rotation (9 floats, column-major) per bone.
struct rider_bones {
    float centres[rider_bone_count * 3];
    float translations[rider_bone_count * 3];
    float rotations[rider_bone_count * 9];
};

// The rest pose of a catalogue model's rider, in the rider body's
// coordinates: hands on the grips and feet on the pegs of the bike at rest.
struct rider_rest {
    float hands[2][3], feet[2][3]; // left, right
};
void rider_rest_of(const bike_model& m, rider_rest& out);

// The bones for hands and feet at the points given (rider body coordinates,
// left then right): the torso stays with the body, each limb is bent by
// limb_middle with its rest elbow or knee as the hint.
void rider_bones_pose(const bike_model& m, const rider_rest& rest, const float hands[2][3], const float feet[2][3],
                      rider_bones& out);
