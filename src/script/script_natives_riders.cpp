/*
 * Natives that report on the bike in a rider slot: its number, rider name, model, crashed state,
 * frame position and velocity, and each wheel's ground contact. Every handler resolves the slot in
 * argument 0 through script_slot_bike and falls back to empty text or 0 for an unknown slot.
 * Vector results are written into the array passed as argument 1 through script_array_put, with 1
 * returned on success, so script wrappers such as the prelude's get_position supply that array.
 * The wheel handlers are templates on the wheel index, instantiated once for the front wheel and
 * once for the rear.
 */
#include <ode/ode.h>

#include "bike/bike.h"
#include "script/script_internal.h"

namespace {

enum wheel_index { front = 0, rear = 1 };

duk_ret_t get_rider_number(duk_context* ctx)
{
    const bike* b = script_slot_bike(script_arg_index(ctx, 0));
    return script_return_text(ctx, b ? b->number : "");
}

duk_ret_t get_rider_name(duk_context* ctx)
{
    int64_t slot = script_arg_index(ctx, 0);
    const char* name = nullptr;
    // The name table is read only after script_slot_bike accepts the slot.
    if (script_slot_bike(slot))
        name = script_world_state().rider_names[slot];
    return script_return_text(ctx, name ? name : "");
}

duk_ret_t get_bike_model(duk_context* ctx)
{
    const bike* b = script_slot_bike(script_arg_index(ctx, 0));
    return script_return_text(ctx, b && b->m ? b->m->name : "");
}

duk_ret_t get_rider_down(duk_context* ctx)
{
    const bike* b = script_slot_bike(script_arg_index(ctx, 0));
    return script_return_number(ctx, b && bike_crashed(*b) ? 1 : 0);
}

// Shared by the position and velocity natives: read picks which quantity of the frame part is
// copied out.
duk_ret_t frame_vector(duk_context* ctx, void (*read)(const bike&, bike_part, double*))
{
    const bike* b = script_slot_bike(script_arg_index(ctx, 0));
    if (!b)
        return script_return_number(ctx, 0);
    double v[3];
    read(*b, bike_part::frame, v);
    script_array_put(ctx, 1, v, 3);
    return script_return_number(ctx, 1);
}

duk_ret_t get_position_(duk_context* ctx) { return frame_vector(ctx, bike_part_position); }
duk_ret_t get_velocity_(duk_context* ctx) { return frame_vector(ctx, bike_part_velocity); }

// The wheel's contact of this tic: a bike posed from records queries the
// ground once a tic, on the first question asked.
const wheel_contact* contact(duk_context* ctx, int wheel)
{
    bike* b = script_slot_bike(script_arg_index(ctx, 0));
    if (!b)
        return nullptr;
    if (!b->simulated_contacts)
        bike_wheel_query(*b);
    return &b->wheels[wheel];
}

template <int wheel>
duk_ret_t contact_depth(duk_context* ctx)
{
    const wheel_contact* c = contact(ctx, wheel);
    // Zero or negative depth means no contact and is reported as 0.
    return script_return_number(ctx, c && c->depth > 0 ? c->depth : 0);
}

template <int wheel>
duk_ret_t contact_position(duk_context* ctx)
{
    const wheel_contact* c = contact(ctx, wheel);
    // The negated comparison also rejects a NaN depth, so only a positive depth writes the array.
    if (!c || !(c->depth > 0))
        return script_return_number(ctx, 0);
    script_array_put(ctx, 1, c->position, 3);
    return script_return_number(ctx, 1);
}

template <int wheel>
duk_ret_t contact_slip(duk_context* ctx)
{
    const wheel_contact* c = contact(ctx, wheel);
    if (!c || !(c->depth > 0))
        return script_return_number(ctx, 0);
    script_array_put(ctx, 1, c->slip, 3);
    return script_return_number(ctx, 1);
}

// The contact point carried by the wheel without its spin about the axle.
template <int wheel>
duk_ret_t contact_velocity(duk_context* ctx)
{
    const wheel_contact* c = contact(ctx, wheel);
    if (!c || !(c->depth > 0) || !c->wheel)
        return script_return_number(ctx, 0);
    // Computes the contact point's velocity as centre velocity plus spin × r, where r runs from
    // the wheel centre to the contact point. For example, with axle (1,0,0) and angular velocity
    // (5,0,0), along is 5 and spin is zero, so the result is just the centre velocity.
    const dReal* v = dBodyGetLinearVel(c->wheel);
    const dReal* w = dBodyGetAngularVel(c->wheel);
    const dReal* centre = dBodyGetPosition(c->wheel);
    dVector3 axle;
    // The axle is stored in the wheel body's frame and is turned into world coordinates before
    // being used with the world-frame angular velocity.
    dBodyVectorToWorld(c->wheel, c->axle[0], c->axle[1], c->axle[2], axle);
    double along = w[0] * axle[0] + w[1] * axle[1] + w[2] * axle[2];
    double spin[3] = {w[0] - along * axle[0], w[1] - along * axle[1], w[2] - along * axle[2]};
    double r[3] = {c->position[0] - centre[0], c->position[1] - centre[1], c->position[2] - centre[2]};
    double out[3] = {v[0] + spin[1] * r[2] - spin[2] * r[1], v[1] + spin[2] * r[0] - spin[0] * r[2],
                     v[2] + spin[0] * r[1] - spin[1] * r[0]};
    script_array_put(ctx, 1, out, 3);
    return script_return_number(ctx, 1);
}

// Script name, handler and argument count for the 14 rider natives; vector natives take the slot
// and an output array.
constexpr script_native natives[] = {
    {"get_rider_number", get_rider_number, 1},
    {"get_rider_name", get_rider_name, 1},
    {"get_bike_model", get_bike_model, 1},
    {"get_rider_down", get_rider_down, 1},
    {"get_position_", get_position_, 2},
    {"get_velocity_", get_velocity_, 2},
    {"get_front_contact_depth", contact_depth<front>, 1},
    {"get_rear_contact_depth", contact_depth<rear>, 1},
    {"get_front_contact_position", contact_position<front>, 2},
    {"get_rear_contact_position", contact_position<rear>, 2},
    {"get_front_contact_slip", contact_slip<front>, 2},
    {"get_rear_contact_slip", contact_slip<rear>, 2},
    {"get_front_contact_velocity", contact_velocity<front>, 2},
    {"get_rear_contact_velocity", contact_velocity<rear>, 2},
};
static_assert(std::size(natives) == 14);

} // namespace

std::span<const script_native> script_rider_natives() { return natives; }
