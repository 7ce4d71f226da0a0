/*
 * Simulates dirt clods thrown from the wheels, using a fixed pool of particles linked by index
 * into a free list and a flying list. roost_reset chains every node into the free list and seeds
 * the pool's own generator. roost_emit finds the surface under a wheel and, for each of its roost
 * types, launches particles either off the spinning tread or sideways as a splash. roost_fly
 * advances each flying particle by one tic and returns it to the free list once it falls below the
 * ground. Every draw comes from the pool's generator, so the order of draws fixes every later
 * particle.
 */
#include "terrain/roost.h"

#include <cmath>

#include "terrain/terrain.h"
#include "terrain/terrain_load.h"

namespace {

// One tic is 1/128 second; gravity is in feet per second squared.
constexpr float tic = 1.0f / 128;
constexpr float gravity = 32;
constexpr float pi = 3.14159265358979f;
constexpr float sqrt_half = 0.7071067811865476f;

float unit(roost_pool& p) { return float(mt19937_unit(p.random)); }

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross3(const float* a, const float* b, float* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// v turned by angle about the unit axis (Rodrigues).
void rotate(const float* v, const float* axis, float angle, float* out)
{
    float c = cosf(angle), s = sinf(angle), k[3];
    cross3(axis, v, k);
    float d = dot3(axis, v) * (1 - c);
    for (int i = 0; i < 3; i++)
        out[i] = v[i] * c + k[i] * s + axis[i] * d;
}

// Moves the free head to the front of the flying list; returns -1 and changes nothing when every
// node flies.
int take_node(roost_pool& p)
{
    int i = p.free_head;
    if (i < 0)
        return -1;
    p.free_head = p.nodes[i].next;
    p.nodes[i].next = p.flying_head;
    p.flying_head = i;
    p.flying++;
    p.emitted++;
    return i;
}

void launch(roost_pool& p, const roost_type& type, int mode, const float* at, const float* velocity)
{
    int i = take_node(p);
    if (i < 0)
        return;
    roost_particle& r = p.nodes[i];
    // Splash particles draw a random speed scale first, before the three jitter draws. With draws
    // between 0 and 1, each axis is jittered by up to randomize / 2 before scaling, so the default
    // 15 gives ±7.5.
    float scale = type.vscale * (mode == 2 ? unit(p) : 1);
    for (int k = 0; k < 3; k++) {
        r.position[k] = at[k];
        r.velocity[k] = (velocity[k] + (unit(p) - 0.5f) * type.randomize) * scale;
    }
    r.size = type.size;
    r.colour[0] = type.r;
    r.colour[1] = type.g;
    r.colour[2] = type.b;
    r.colour[3] = type.a;
    r.type = &type;
}

// Mode 1: thrown off the tread where it leaves the ground.
void throw_off(roost_pool& p, const roost_type& type, const wheel_sample& s, int n, float spread)
{
    float slip = sqrtf(dot3(s.slip, s.slip));
    if (slip < type.slip_threshold)
        return;
    // Arc of tread, from the contact point, over which clods start. It is pi/64 unless the wheel
    // moves against its slip; then it blends from slow_angle to fast_angle by squared spin and is
    // capped at spread. With the defaults (speeds 0 and 64, angles pi/2 and pi/16), a spin of 32
    // gives f = 1024 / 4096 = 0.25 and an angle of 25pi/64 before the cap.
    float angle = pi / 64;
    if (dot3(s.velocity, s.slip) < 0) {
        float w2 = dot3(s.angular, s.angular);
        float slow2 = type.slow_speed * type.slow_speed, fast2 = type.fast_speed * type.fast_speed;
        // Equal speeds make a step at slow_speed instead of a division by zero.
        float f = fast2 != slow2 ? (w2 - slow2) / (fast2 - slow2) : (w2 >= slow2 ? 1.0f : 0.0f);
        f = f < 0 ? 0 : f > 1 ? 1 : f;
        angle = fminf(f * (type.fast_angle - type.slow_angle) + type.slow_angle, spread);
    }
    // The tread moves the way the wheel spins: turn about the spin's axis.
    float spin = sqrtf(dot3(s.angular, s.angular));
    float axis[3];
    for (int k = 0; k < 3; k++)
        axis[k] = spin > 1e-6f ? s.angular[k] / spin : s.axle[k];
    float offset[3] = {s.position[0] - s.centre[0], s.position[1] - s.centre[1], s.position[2] - s.centre[2]};
    for (int i = 0; i < n; i++) {
        float r[3], at[3], v[3], turn[3];
        rotate(offset, axis, unit(p) * angle, r);
        // Velocity of the tread at that point; added to the hub's velocity, it gives the clod's
        // launch velocity.
        cross3(s.angular, r, turn);
        // Particles start spread over one tic along their path: with n = 4 they are 0, 1/4, 1/2
        // and 3/4 of a tic ahead.
        float ahead = float(i) / float(n) * tic;
        for (int k = 0; k < 3; k++) {
            v[k] = s.velocity[k] + turn[k];
            at[k] = s.centre[k] + r[k] + v[k] * ahead;
        }
        launch(p, type, 1, at, v);
    }
}

// Mode 2: splashed out sideways at 45 degrees either side of the travel.
void splash(roost_pool& p, const roost_type& type, const wheel_sample& s, int n, int32_t race_tic)
{
    float along[3], sides[2][3];
    // along is the velocity with its part along the ground normal removed.
    float into = dot3(s.velocity, s.normal);
    for (int k = 0; k < 3; k++)
        along[k] = s.velocity[k] - s.normal[k] * into;
    rotate(along, s.normal, pi / 4, sides[0]);
    rotate(along, s.normal, -pi / 4, sides[1]);
    for (int i = 0; i < n; i++) {
        // Sides alternate particle by particle. race_tic shifts the start, so with one particle a
        // tic the side swaps every tic.
        const float* side = sides[(i + race_tic) & 1];
        float v[3], at[3];
        float ahead = float(i) / float(n) * tic;
        for (int k = 0; k < 3; k++) {
            // Scaled by cos 45°; launch then multiplies it by vscale and a random draw.
            v[k] = side[k] * sqrt_half;
            at[k] = s.position[k] + v[k] * ahead;
        }
        launch(p, type, 2, at, v);
    }
}

} // namespace

void roost_reset(roost_pool& p, uint32_t seed)
{
    for (int i = 0; i < roost_pool_size; i++) {
        p.nodes[i] = roost_particle{};
        // Nodes chain 0, 1, …, last, then -1, so after a reset take_node hands them out in index
        // order.
        p.nodes[i].next = i + 1 < roost_pool_size ? i + 1 : -1;
    }
    p.free_head = 0;
    p.flying_head = -1;
    p.flying = 0;
    p.emitted = 0;
    mt19937_seed(p.random, seed);
}

int roost_particles(roost_pool& p, int density)
{
    if (density <= 0)
        return 0;
    // Example: density 250 gives 2, plus one more when the draw times 100 is under 50.
    return density / 100 + (unit(p) * 100 < float(density % 100) ? 1 : 0);
}

int roost_emit(roost_pool& p, const terrain& t, const wheel_sample& s, int particles, float spread, int32_t race_tic)
{
    if (!s.touching || particles <= 0 || !t.surfaces)
        return 0;
    int64_t before = p.emitted;
    // The surface is looked up from the wheel's x and z only.
    const surface& under = t.surfaces[terrain_surface_at(t, s.position[0], s.position[2])];
    for (const roost_type& type : under.roost_types) {
        // The first slot with mode 0 ends the list.
        if (type.mode == 0)
            break;
        // Fractional counts round up by chance: 2.3 gives 3 with probability 0.3, else 2. The
        // result is capped at particles.
        float whole = floorf(type.count);
        int n = int(whole) + (unit(p) < type.count - whole ? 1 : 0);
        n = n < particles ? n : particles;
        if (n <= 0)
            continue;
        if (type.mode == 2)
            splash(p, type, s, n, race_tic);
        else
            throw_off(p, type, s, n, spread);
    }
    // Counts only particles that got a node, which can be fewer than requested when the pool runs
    // out.
    return int(p.emitted - before);
}

void roost_fly(roost_pool& p, const terrain& t)
{
    // link points at the field holding the current index, so a retired node is unlinked without
    // tracking a previous node.
    int* link = &p.flying_head;
    while (*link >= 0) {
        int i = *link;
        roost_particle& r = p.nodes[i];
        const roost_type& type = *r.type;
        // Position moves with the velocity from before this tic's drag and gravity.
        for (int k = 0; k < 3; k++)
            r.position[k] += r.velocity[k] * tic;
        // A drag beyond one tic's worth would turn the clod round: it stops.
        float keep = 1 - type.drag * tic;
        keep = keep < 0 ? 0 : keep > 1 ? 1 : keep;
        r.velocity[0] *= keep;
        r.velocity[2] *= keep;
        // Drag slows the fall too, then gravity takes 32 / 128 = 0.25 ft/s each tic. The default
        // drag 0.5 keeps about 0.996 of the speed per tic.
        r.velocity[1] = keep * r.velocity[1] - gravity * tic;
        r.size += type.grow * tic;
        // Fades are whole steps per tic (the tileinfo reader converts them from per second). The
        // default fade_a of -2 takes alpha from 255 to 0 in 128 tics.
        const int8_t fade[4] = {type.fade_r, type.fade_g, type.fade_b, type.fade_a};
        for (int k = 0; k < 4; k++) {
            float c = r.colour[k] + float(fade[k]);
            r.colour[k] = c < 0 ? 0 : c > 255 ? 255 : c;
        }
        // Only a falling particle is retired, so one that starts below the ground can still rise
        // out of it.
        if (r.velocity[1] < 0 && r.position[1] < terrain_height(t, r.position[0], r.position[2])) {
            *link = r.next;
            r.type = nullptr;
            r.next = p.free_head;
            p.free_head = i;
            p.flying--;
            // link is not advanced, because it now holds the next node's index.
            continue;
        }
        link = &r.next;
    }
}
