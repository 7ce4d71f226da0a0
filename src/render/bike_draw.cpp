/*
 * Draws one bike from its simulation state and a slot's drawing record. gather lists the shown
 * part models in drawing order, and pose_of turns each simulated body's position and axes into a
 * matrix. The rider's limb bones are posed from hand and foot points carried into the rider body's
 * frame. A lit pass draws every part, binding a texture only when it differs from the last, and an
 * additive pass repeats the parts whose models ask for the environment picture. The bones live in
 * one static record that each call reaching the rider pose overwrites.
 */
#include "render/bike_draw.h"

#include "bike/bike.h"
#include "render/bike_drawing.h"
#include "render/frame_stats.h"
#include "render/ksgl.h"
#include "render/limbs.h"
#include "render/model.h"

namespace {

using dp = bike_drawn_part;

// A part model, the body it rides on and the texture it wears.
struct placed_part {
    const model* m;
    bike_part body;
    gl_uint texture;
    bool skinned;
};

struct body_pose {
    float position[3];
    float matrix[16]; // body to world, column-major
};

body_pose pose_of(const bike& b, bike_part part)
{
    // Columns 0-2 take the body's three axes and column 3 its position, so the matrix maps body
    // coordinates to world ones; the zeroed start leaves the bottom row 0, 0, 0, 1.
    body_pose p = {};
    double at[3], axis[3];
    bike_part_position(b, part, at);
    for (int k = 0; k < 3; k++) {
        bike_part_axis(b, part, k, axis);
        for (int i = 0; i < 3; i++)
            p.matrix[k * 4 + i] = float(axis[i]);
        p.position[k] = float(at[k]);
        p.matrix[12 + k] = float(at[k]);
    }
    p.matrix[15] = 1;
    return p;
}

// A world point in the body's own coordinates.
void to_body(const body_pose& p, const double world[3], float out[3])
{
    float d[3];
    for (int k = 0; k < 3; k++)
        d[k] = float(world[k]) - p.position[k];
    // Multiplies by the transpose of the axes, which inverts the rotation when they are
    // orthonormal: each output is the offset's component along one body axis.
    for (int k = 0; k < 3; k++)
        out[k] = p.matrix[k * 4] * d[0] + p.matrix[k * 4 + 1] * d[1] + p.matrix[k * 4 + 2] * d[2];
}

void body_point(const body_pose& p, const float local[3], double out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = p.position[k] + p.matrix[k] * local[0] + p.matrix[4 + k] * local[1] + p.matrix[8 + k] * local[2];
}

void bind(int unit, gl_uint texture)
{
    // The chosen unit stays active, which is why bike_draw selects unit 0 again after binding
    // units 1 and 2.
    ksglActiveTexture(gl_texture0 + gl_enum(unit));
    ksglBindTexture(gl_texture_2d, texture);
    render_frame_stats().texture_changes++;
}

// One pass of a part at its body's pose; the rider's models take the bones.
void draw_pass(const placed_part& p, const body_pose& at, const rider_bones& bones, bool environment)
{
    ksglPushMatrix();
    // The body matrix goes onto the model-view holding the camera, so the model is drawn in its
    // body's frame; push and pop keep the camera for the next part.
    ksglMultMatrix(at.matrix);
    int bone_count = p.skinned ? p.m->bone_count : 0;
    if (environment)
        model_draw_env(p.m, at.position, bone_count, bones.centres, bones.translations, bones.rotations);
    else
        model_draw_lit(p.m, at.position, bone_count, bones.centres, bones.translations, bones.rotations);
    ksglPopMatrix();
}

int gather(const bike& b, const bike_drawing& d, bike_draw_type type, placed_part out[bike_drawn_part_count])
{
    bike_shown_parts shown = bike_parts_shown(type, bike_crashed(b));
    int n = 0;
    auto add = [&](dp part, bike_part body, gl_uint texture, bool show = true, bool skinned = false) {
        // A part with no model in the record is skipped, as is one the draw type hides, so n
        // counts only models to draw and stays within the twelve calls below.
        if (show && d.parts[int(part)])
            out[n++] = {d.parts[int(part)], body, texture, skinned};
    };
    add(dp::frame, bike_part::frame, d.bike_texture);
    add(dp::side_plates, bike_part::frame, d.number_texture);
    add(dp::fork_upper, bike_part::fork_upper, d.bike_texture);
    add(dp::front_plate, bike_part::fork_upper, d.number_texture);
    add(dp::fork_lower, bike_part::fork_lower, d.bike_texture);
    add(dp::swingarm, bike_part::swingarm, d.bike_texture, shown.swingarm_and_rear_wheel);
    add(dp::front_wheel, bike_part::front_wheel, d.wheel_texture);
    add(dp::rear_wheel, bike_part::rear_wheel, d.wheel_texture, shown.swingarm_and_rear_wheel);
    add(dp::rider_body, bike_part::rider, d.rider_texture, shown.rider_body, true);
    add(dp::rider_body_fp, bike_part::rider, d.rider_texture, shown.rider_body_first_person, true);
    add(dp::rider_head, bike_part::rider, d.head_texture, shown.head);
    add(dp::rider_plate, bike_part::rider, d.number_texture, shown.rider_plate);
    return n;
}

} // namespace

bike_shown_parts bike_parts_shown(bike_draw_type type, bool crashed)
{
    bike_shown_parts s = {};
    // Example: rider_shown while not crashed keeps only the first-person body, with no swingarm,
    // rear wheel, body, head or plate; once crashed the swingarm and rear wheel return.
    s.swingarm_and_rear_wheel = type == bike_draw_type::normal || crashed;
    s.rider_body = s.head = s.rider_plate = type == bike_draw_type::normal;
    s.rider_body_first_person = type == bike_draw_type::rider_shown;
    return s;
}

void bike_draw(const bike& b, const bike_drawing& d, bike_draw_type type, const model_lighting& light,
               gl_uint environment)
{
    if (!b.m)
        return;
    placed_part parts[bike_drawn_part_count];
    int count = gather(b, d, type, parts);
    if (count == 0)
        return;
    // Every body's pose is computed, not only the gathered parts', since the limbs need the
    // rider's and, before the first update, the fork's and frame's.
    body_pose poses[bike_part_count];
    for (int p = 0; p < bike_part_count; p++)
        poses[p] = pose_of(b, bike_part(p));

    // The limbs reach from the rider body to the hand and foot points.
    static rider_bones bones;
    rider_rest rest;
    rider_rest_of(*b.m, rest);
    float hands[2][3], feet[2][3];
    const body_pose& rider = poses[int(bike_part::rider)];
    if (b.update_count > 0) {
        for (int k = 0; k < 2; k++) {
            to_body(rider, b.hands[k], hands[k]);
            to_body(rider, b.feet[k], feet[k]);
        }
    } else {
        // Not yet updated (placed this tic): the hands on the grips and the
        // feet on the pegs.
        for (int k = 0; k < 2; k++) {
            double grip[3], peg[3];
            // Grips are given in the upper fork's frame and pegs in the frame's, so each is
            // carried into the world before entering the rider's frame.
            body_point(poses[int(bike_part::fork_upper)], b.m->pose.grips[k], grip);
            body_point(poses[int(bike_part::frame)], b.m->pose.pegs[k], peg);
            to_body(rider, grip, hands[k]);
            to_body(rider, peg, feet[k]);
        }
    }
    rider_bones_pose(*b.m, rest, hands, feet, bones);

    model_set_lighting(light);
    ksglUseProgram(ksgl_norm_spec_lit);
    // Unit 1 gets a flat normal map and unit 2 a black picture, shared by every part in this pass.
    bind(1, ksglDefaultTexture(ksgl_default_texture::flat_normal));
    bind(2, ksglDefaultTexture(ksgl_default_texture::black));
    ksglActiveTexture(gl_texture0);
    gl_uint bound = 0;
    bool reflective = false;
    for (int i = 0; i < count; i++) {
        const placed_part& p = parts[i];
        if (p.texture != bound) {
            bind(0, p.texture);
            bound = p.texture;
        }
        draw_pass(p, poses[int(p.body)], bones, false);
        reflective = reflective || model_needs_env_pass(p.m);
    }
    // With no reflective part the second pass is skipped and the blend state is not touched.
    if (!reflective)
        return;
    // The chrome and the paint's shine: the sky's picture added on top.
    ksglUseProgram(ksgl_norm_env);
    ksglEnable(gl_blend);
    // Factors 1 and 1 add the environment colour to what the lit pass left on screen.
    ksglBlendFunc(1, 1);
    bind(0, environment);
    bind(1, ksglDefaultTexture(ksgl_default_texture::flat_normal));
    ksglActiveTexture(gl_texture0);
    for (int i = 0; i < count; i++) {
        const placed_part& p = parts[i];
        if (!model_needs_env_pass(p.m))
            continue;
        draw_pass(p, poses[int(p.body)], bones, true);
    }
    // A fading bike goes on blending as the caller set it up.
    ksglBlendFunc(gl_src_alpha, gl_one_minus_src_alpha);
    // Only a light alpha of 1 or more turns blending off.
    if (light.alpha >= 1)
        ksglDisable(gl_blend);
}
