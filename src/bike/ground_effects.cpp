/*
 * Feeds every bike's two wheel contacts to the roost, treadmark and erosion systems once per tic.
 * bikes_ground_effects gathers the slots that have a world and starts at race_tic modulo their
 * count, so no bike always goes first. bike_wheel_sample turns a wheel's contact and body state
 * into floats for those systems. Erosion runs only for simulated bikes with simulated contacts.
 * bikes_roost_fly then moves the roost already thrown.
 */
#include "bike/ground_effects.h"

#include "bike/bike_internal.h"

namespace {

// Spread angles handed to roost_emit: pi/8 for the front wheel, a full turn for the rear.
constexpr float front_spread = 3.14159265358979f / 8;
constexpr float rear_spread = 2 * 3.14159265358979f;

void put(vec3 v, float out[3])
{
    out[0] = float(v.x);
    out[1] = float(v.y);
    out[2] = float(v.z);
}

void bike_effects(ground_effects& fx, bike& b, int32_t race_tic)
{
    bool eroding = fx.erode && b.simulated_contacts && bike_simulated(b);
    // Front (key 1), then rear (key 0).
    for (int wheel = 0; wheel < 2; wheel++) {
        wheel_sample s = bike_wheel_sample(b, wheel);
        bool front = wheel == 0;
        if (fx.roost)
            (void)roost_emit(*fx.roost, *fx.ground, s, roost_particles(*fx.roost, fx.roost_density),
                             front ? front_spread : rear_spread, race_tic);
        if (fx.marks)
            (void)treadmarks_lay(*fx.ground, b.marks[wheel], s, front ? 1 : 0, fx.treadmark_limit);
        if (eroding)
            erosion_produce(*fx.erode, *fx.ground, b.eroders[wheel], s, front, race_tic, &b.erode_values[wheel]);
    }
}

} // namespace

wheel_sample bike_wheel_sample(const bike& b, int wheel)
{
    const wheel_contact& c = b.wheels[wheel];
    wheel_sample s;
    // A wheel with no body gives a default sample.
    if (!c.wheel)
        return s;
    s.touching = c.depth > 0;
    for (int k = 0; k < 3; k++) {
        s.position[k] = float(c.position[k]);
        s.slip[k] = float(c.slip[k]);
        s.normal[k] = float(c.normal[k]);
        // The force is the first force of the contact joint's feedback.
        s.force[k] = float(c.feedback.f1[k]);
    }
    put(body_velocity(c.wheel), s.velocity);
    put(body_angular(c.wheel), s.angular);
    put(body_position(c.wheel), s.centre);
    put(body_axis(c.wheel, 0), s.axle);
    // The sample radius reaches the outside of the tube.
    s.radius = float(c.tyre_radius + c.tube_radius);
    return s;
}

void bikes_ground_effects(physics_world& w)
{
    ground_effects* fx = w.effects;
    if (!fx || !fx->ground)
        return;
    int in_use[bike_slot_count], n = 0;
    for (int i = 0; i < bike_slot_count; i++)
        if (w.bikes[i].world)
            in_use[n++] = i;
    if (n == 0)
        return;
    // Example: 3 bikes in use at tic 7 start at in_use[1], giving the order 1, 2, 0.
    int first = int(uint32_t(w.race_tic) % uint32_t(n));
    for (int k = 0; k < n; k++)
        bike_effects(*fx, w.bikes[in_use[(first + k) % n]], w.race_tic);
}

void bikes_roost_fly(physics_world& w)
{
    if (w.effects && w.effects->roost && w.effects->ground)
        roost_fly(*w.effects->roost, *w.effects->ground);
}
