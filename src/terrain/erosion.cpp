#include "terrain/erosion.h"

#include <cmath>
#include <cstring>

#include "platform/alloc.h"
#include "platform/messages.h"
#include "terrain/terrain.h"
#include "terrain/terrain_load.h"

namespace {

constexpr int defer_tics = 256;          // events near the rider wait at most this long
constexpr float rider_clearance2 = 100;  // squared feet around the rider that do not change
constexpr int budget_calm = 8192;        // queued events beyond which the frame's budget grows fast
constexpr float least_push2 = 1.0f / 1024;
constexpr int erosion_receive_limit = 1 + (1023 - int(erosion_message_head)) / int(erosion_step_size);
constexpr float step_limit = 1023;       // feet a message step may span: the range code ends at 1024

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// (v - low) / (high - low) within 0 .. 1; with equal bounds a step at low.
float ramp(float v, float low, float high)
{
    if (!(high > low) && !(high < low))
        return v >= low ? 1.0f : 0.0f;
    return clamp01((v - low) / (high - low));
}

void send_pending(erosion& e, const terrain& t, wheel_eroder& w)
{
    if (w.event_count == 0)
        return;
    uint8_t message[erosion_message_limit];
    size_t length = erosion_encode(t, w.events, w.event_count, w.min_dx, w.min_dz, w.max_dx, w.max_dz, message);
    w.event_count = 0;
    if (e.send)
        e.send(e.user, message, length);
    else
        erosion_receive(e, t, message, length);
}

void close_group(erosion& e, const terrain& t, wheel_eroder& w, int32_t race_tic)
{
    if (w.group_samples == 0)
        return;
    float n = float(w.group_samples);
    erode_event ev = {w.sum[0] / n, w.sum[1] / n, w.sum[2] / n, w.sum[3] / n, w.group_samples};
    if (w.event_count == eroder_event_limit)
        send_pending(e, t, w);
    if (w.event_count > 0) {
        const erode_event& last = w.events[w.event_count - 1];
        float dx = ev.x - last.x, dz = ev.z - last.z;
        float lo_x = dx, lo_z = dz, hi_x = dx, hi_z = dz;
        if (w.event_count > 1) {
            lo_x = fminf(w.min_dx, dx);
            lo_z = fminf(w.min_dz, dz);
            hi_x = fmaxf(w.max_dx, dx);
            hi_z = fmaxf(w.max_dz, dz);
        }
        // A step the range code cannot hold starts a new message, as a range
        // that grew too wide does.
        bool too_far = fabsf(dx) > step_limit || fabsf(dz) > step_limit;
        if (too_far || hi_x - lo_x > eroder_range_limit || hi_z - lo_z > eroder_range_limit) {
            send_pending(e, t, w);
        } else {
            w.min_dx = lo_x;
            w.min_dz = lo_z;
            w.max_dx = hi_x;
            w.max_dz = hi_z;
        }
    }
    if (w.event_count == 0)
        w.min_dx = w.min_dz = w.max_dx = w.max_dz = 0;
    w.events[w.event_count++] = ev;
    w.last_event_tic = race_tic;
    w.group_samples = 0;
}

void idle(erosion& e, const terrain& t, wheel_eroder& w, int32_t race_tic)
{
    // An open group counts as pending too, or a short spin would never go out.
    if ((w.event_count > 0 || w.group_samples > 0) && race_tic - w.last_event_tic > eroder_idle_tics) {
        close_group(e, t, w, race_tic);
        send_pending(e, t, w);
        wheel_eroder_clear(w);
    }
}

} // namespace

bool erosion_create(erosion& e)
{
    e.ring = static_cast<erode_event*>(alloc(sizeof(erode_event) * erode_queue_size));
    erosion_reset(e);
    return e.ring != nullptr;
}

void erosion_destroy(erosion& e)
{
    free_tracked(e.ring);
    e.ring = nullptr;
    erosion_reset(e);
}

void erosion_reset(erosion& e)
{
    e.head = 0;
    e.count = 0;
    e.has_deadline = false;
    e.deadline = 0;
}

void erosion_set(erosion& e, int setting)
{
    e.setting = setting < 0 ? 0 : setting > erode_setting_limit ? erode_setting_limit : setting;
}

void wheel_eroder_clear(wheel_eroder& w) { memset(&w, 0, sizeof w); }

void erosion_flush(erosion& e, const terrain& t, wheel_eroder& w, int32_t race_tic)
{
    close_group(e, t, w, race_tic);
    send_pending(e, t, w);
    wheel_eroder_clear(w);
}

void erosion_produce(erosion& e, const terrain& t, wheel_eroder& w, const wheel_sample& s, bool front,
                     int32_t race_tic, erode_debug* debug)
{
    if (debug)
        *debug = erode_debug{};
    if (e.setting <= 0)
        return;
    if (!s.touching || !t.surfaces) {
        idle(e, t, w, race_tic);
        return;
    }
    float x = s.position[0], z = s.position[2];
    const erode_record& er = t.surfaces[terrain_surface_at(t, x, z)].erode;
    float n[3];
    terrain_normal(t, x, z, n);

    float speed = sqrtf(s.velocity[0] * s.velocity[0] + s.velocity[1] * s.velocity[1] + s.velocity[2] * s.velocity[2]);
    float fs = ramp(speed, er.off_speed, er.on_speed);
    float sl = sqrtf(s.slip[0] * s.slip[0] + s.slip[1] * s.slip[1] + s.slip[2] * s.slip[2]);
    float fk = ramp(sl, er.slip_lower, er.slip_upper) * (er.slip_scale - er.slip_base_scale) + er.slip_base_scale;

    float h = (s.force[0] * n[0] + s.force[1] * n[1] + s.force[2] * n[2]) / (n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    float px = (s.force[0] - er.project_to_ground * h * n[0]) * fs * fk;
    float pz = (s.force[2] - er.project_to_ground * h * n[2]) * fs * fk;
    // Sideways and along the travel, for the lateral scale and the logger.
    float hv = sqrtf(s.velocity[0] * s.velocity[0] + s.velocity[2] * s.velocity[2]);
    float ux = hv > 0 ? s.velocity[0] / hv : 0, uz = hv > 0 ? s.velocity[2] / hv : 0;
    float lx = -uz, lz = ux;
    float side = px * lx + pz * lz;
    px += (er.lateral_scale - 1) * side * lx;
    pz += (er.lateral_scale - 1) * side * lz;
    if (front) {
        px *= er.front_scale;
        pz *= er.front_scale;
    }
    if (debug) {
        *debug = {speed, sl, s.force[0] * lx + s.force[2] * lz, s.force[0] * ux + s.force[2] * uz,
                  px * lx + pz * lz, px * ux + pz * uz};
    }
    float p2 = px * px + pz * pz, p = sqrtf(p2);
    if (!(p > er.lower) || p2 <= least_push2) {
        idle(e, t, w, race_tic);
        return;
    }
    float g = ramp(p, er.lower, er.upper) * 0.875f + 0.125f;
    float sx = px / p * g, sz = pz / p * g;

    float d = 0;
    if (w.group_samples > 0) {
        float dx = x - w.last_x, dz = z - w.last_z;
        d = sqrtf(dx * dx + dz * dz);
    } else if (w.event_count == 0) {
        w.last_event_tic = race_tic; // the idle clock starts with the first sample
    }
    w.last_x = x;
    w.last_z = z;
    if (w.group_samples < erode_group_limit && w.group_distance + d < 1) {
        w.sum[0] += x;
        w.sum[1] += z;
        w.sum[2] += sx;
        w.sum[3] += sz;
        w.group_samples++;
        w.group_distance += d;
        return;
    }
    bool full = w.group_samples >= erode_group_limit;
    float carried = w.group_distance + d - 1;
    close_group(e, t, w, race_tic);
    w.sum[0] = x;
    w.sum[1] = z;
    w.sum[2] = sx;
    w.sum[3] = sz;
    w.group_samples = 1;
    w.group_distance = full || carried >= 1 || carried < 0 ? 0 : carried;
}

void erosion_receive(erosion& e, const terrain& t, const uint8_t* data, size_t length)
{
    // A demo's record may hold up to 1023 bytes: 252 events. Longer
    // messages (none is made so) lose their tail.
    erode_event events[erosion_receive_limit];
    int n = erosion_decode(t, data, length, events, erosion_receive_limit);
    if (e.received && n > 0)
        e.received(e.user, data, length);
    for (int i = 0; i < n; i++) {
        if (!e.ring)
            return;
        if (e.count >= erode_queue_size) {
            if (!e.full_shown)
                message_show("Erode queue full!");
            e.full_shown = true;
            continue;
        }
        e.ring[(e.head + e.count) % erode_queue_size] = events[i];
        e.count++;
    }
}

float terrain_dig(terrain& t, float x, float z, float radius, float amount)
{
    float r = radius * t.inv_spacing;
    if (!(r > 0))
        return 0;
    int n = int(ceilf(r));
    float u = x * t.inv_spacing, v = z * t.inv_spacing;
    int c0 = int(floorf(u)), r0 = int(floorf(v));
    float sum = 0;
    float low = t.min_height, high = t.max_height;
    int side = t.samples_per_side;
    for (int row = r0 - n + 1; row <= r0 + n; row++)
        for (int col = c0 - n + 1; col <= c0 + n; col++) {
            float du = float(col) - u, dv = float(row) - v;
            float d = sqrtf(du * du + dv * dv);
            if (d > r)
                continue;
            float w = d / r;
            float change = amount * (1 - 3 * w * w + 2 * w * w * w);
            sum += change;
            if (col < 0 || row < 0 || col >= side || row >= side)
                continue;
            float& h = t.heights[size_t(row) * size_t(side) + size_t(col)];
            h += change;
            low = fminf(low, h);
            high = fmaxf(high, h);
        }
    t.min_height = low;
    t.max_height = high;
    terrain_mark_changed(t, c0 - n + 1, r0 - n + 1, c0 + n, r0 + n);
    t.change_count++;
    return sum;
}

void terrain_deposit(terrain& t, float x, float z, float radius, float total)
{
    float r = radius * t.inv_spacing;
    if (!(r > 0))
        return;
    int n = int(ceilf(r));
    float u = x * t.inv_spacing, v = z * t.inv_spacing;
    int c0 = int(floorf(u)), r0 = int(floorf(v));
    float weights = 0;
    for (int row = r0 - n + 1; row <= r0 + n; row++)
        for (int col = c0 - n + 1; col <= c0 + n; col++) {
            float du = float(col) - u, dv = float(row) - v;
            float d = sqrtf(du * du + dv * dv);
            if (d <= r) {
                float w = d / r;
                weights += 1 - 3 * w * w + 2 * w * w * w;
            }
        }
    float amount = total / fmaxf(weights, 1);
    (void)terrain_dig(t, x, z, radius, amount);
}

void erosion_apply_event(const erosion& e, terrain& t, const erode_event& ev)
{
    const erode_record& er = t.surfaces[terrain_surface_at(t, ev.x, ev.z)].erode;
    float here = terrain_height(t, ev.x, ev.z);
    float a = sqrtf(ev.push_x * ev.push_x + ev.push_z * ev.push_z);
    float displacement = clamp01((a - 0.125f) * 1.1428572f) * er.displacement;
    // A push that decodes to nothing moves nothing sideways.
    float target_x = ev.x, target_z = ev.z;
    if (a > 0) {
        target_x -= ev.push_x / a * displacement;
        target_z -= ev.push_z / a * displacement;
    }
    float there = terrain_height(t, target_x, target_z);
    if (there - here > er.max_slope * displacement || there - here < er.min_slope * displacement)
        return;
    float k = float(e.setting) / 1024 / 2048; // the strength s = setting / 1024, over 2048
    if (there < here && displacement > 0)
        k += k * (here - there) * er.downhill_scale / displacement;

    // How far the ground already lies below its loaded height decides the
    // rate, through the surface's limits.
    float below = terrain_loaded_height(t, ev.x, ev.z) - here;
    int count = er.limit_count < 1 ? 1 : er.limit_count > 8 ? 8 : er.limit_count;
    float place = 0;
    if (count >= 2 && below >= er.limit_depth[0]) {
        int i = 1;
        while (i < count && !(er.limit_depth[i] > below))
            i++;
        place = i < count ? float(i - 1) + (below - er.limit_depth[i - 1]) / (er.limit_depth[i] - er.limit_depth[i - 1])
                          : float(count - 1);
    }
    int o = int(floorf(place));
    float f = place - float(o);
    int lo = o < count - 1 ? o : count - 1, hi = o + 1 < count - 1 ? o + 1 : count - 1;
    float second = er.limit_value2[lo] + f * (er.limit_value2[hi] - er.limit_value2[lo]);
    float third = er.limit_value3[lo] + f * (er.limit_value3[hi] - er.limit_value3[lo]);
    if (er.limit_count < 1)
        second = third = 1;
    float outer = second * er.depth * k, inner = third * er.inner_depth * k;

    float r1 = terrain_dig(t, ev.x, ev.z, er.radius, -float(ev.count) * outer);
    float r2 = terrain_dig(t, ev.x, ev.z, er.inner_radius, -inner);
    terrain_deposit(t, target_x, target_z, er.radius, -(r1 + r2));
}

int erosion_apply(erosion& e, terrain& t, const float* rider, int32_t race_tic)
{
    if (e.setting <= 0 || !e.ring || !t.heights || !t.surfaces)
        return 0;
    if ((e.has_deadline && race_tic > e.deadline) || e.count > budget_calm) {
        e.has_deadline = false;
        rider = nullptr;
    }
    int excess = e.count > budget_calm ? e.count - budget_calm : 0;
    int budget = e.count / 512 + excess / 64 + 4;
    int applied = 0;
    while (budget-- > 0 && e.count > 0) {
        const erode_event& ev = e.ring[e.head];
        if (rider) {
            float dx = ev.x - rider[0], dz = ev.z - rider[2];
            if (dx * dx + dz * dz < rider_clearance2) {
                int32_t until = race_tic + defer_tics;
                e.deadline = e.has_deadline && e.deadline < until ? e.deadline : until;
                e.has_deadline = true;
                break;
            }
        }
        erode_event taken = ev;
        e.head = (e.head + 1) % erode_queue_size;
        e.count--;
        erosion_apply_event(e, t, taken);
        e.has_deadline = false;
        applied++;
    }
    return applied;
}
