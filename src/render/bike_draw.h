// Drawing one bike and its rider at their bodies' poses: the part models of
// the slot's drawing record with the lit program, then the environment pass
// of the parts that reflect. The rider's limbs reach from the body to the
// hand and foot points the simulation keeps for drawing.
#pragma once

#include "render/gl_table.h"

struct bike;
struct bike_drawing;
struct model_lighting;

enum class bike_draw_type : int {
    normal = 0,       // the whole bike and rider
    rider_hidden = 1, // the rider's own camera, the rider not drawn
    rider_shown = 2,  // the rider's own camera, the first-person body drawn
};

// Which parts a bike of this type shows: while its rider is on board a bike
// seen through its rider's eyes hides the swingarm and the rear wheel.
struct bike_shown_parts {
    bool swingarm_and_rear_wheel;
    bool rider_body, rider_body_first_person, head, rider_plate;
};
bike_shown_parts bike_parts_shown(bike_draw_type type, bool crashed);

// Draws the bike in the light given, whose alpha below 1 fades it (blending
// is the caller's). The environment texture is the sky's, for the reflective
// parts. The model-view holds the camera; the lit program's light direction
// and the environment matrix are set.
void bike_draw(const bike& b, const bike_drawing& d, bike_draw_type type, const model_lighting& light,
               gl_uint environment);
