/*
 * Turns each wheel's ground contact samples into erosion events, batches them into encoded
 * messages and delivers them to a queue of events stamped with their arrival clock.
 * erosion_produce weighs a sample's force by the surface's speed and slip ramps. It gathers
 * samples into a group until the group spans one foot or erode_group_limit samples. close_group
 * averages each group into an event in the wheel's buffer, and send_pending encodes that buffer
 * when it is full, when a step or the range of steps grows too wide, after eroder_idle_tics
 * without an event, or on erosion_flush. Messages go to the send callback when one is set,
 * otherwise straight to erosion_receive.
 */
#include "terrain/erosion.h"

#include <cmath>
#include <cstring>

#include "platform/alloc.h"
#include "platform/messages.h"
#include "terrain/terrain.h"
#include "terrain/terrain_load.h"

namespace {

// Squared push at or below which a sample makes no event.
constexpr float least_push2 = 1.0f / 1024;
// The first event follows the message head and each later one takes erosion_step_size bytes, so
// this many fit in 1023 bytes.
constexpr int erosion_receive_limit = 1 + (1023 - int(erosion_message_head)) / int(erosion_step_size);
constexpr float step_limit = 1023;       // feet a message step may span: the range code ends at 1024

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// (v - low) / (high - low) within 0 .. 1; with equal bounds a step at low.
float ramp(float v, float low, float high)
{
    // Also taken when either bound is NaN. Example: ramp(5, 2, 6) is 0.75 and ramp(7, 2, 6) is 1.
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
    // The buffer is emptied whichever way the message then goes.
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
    // The event is the group's mean, so four samples whose x sum to 40 give x 10; the last field
    // keeps the sample count.
    erode_event ev = {w.sum[0] / n, w.sum[1] / n, w.sum[2] / n, w.sum[3] / n, w.group_samples};
    if (w.event_count == eroder_event_limit)
        send_pending(e, t, w);
    if (w.event_count > 0) {
        const erode_event& last = w.events[w.event_count - 1];
        float dx = ev.x - last.x, dz = ev.z - last.z;
        float lo_x = dx, lo_z = dz, hi_x = dx, hi_z = dz;
        // With one earlier event the range starts from this step alone; afterwards it widens to
        // hold each new step.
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
            // After a send this event becomes the new message's first, and its step is not kept.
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
        // Clearing zeroes every field, the last position too, so the next sample opens a fresh
        // group.
        wheel_eroder_clear(w);
    }
}

} // namespace

bool erosion_create(erosion& e)
{
    e.ring = static_cast<erode_event*>(alloc(sizeof(erode_event) * erode_queue_size));
    e.arrival = static_cast<int32_t*>(alloc(sizeof(int32_t) * erode_queue_size));
    e.keep = static_cast<uint8_t*>(alloc(erode_examine_limit));
    // Reset runs even after a failed allocation, and destroy then frees whichever arrays were
    // allocated.
    erosion_reset(e);
    if (e.ring && e.arrival && e.keep)
        return true;
    erosion_destroy(e);
    return false;
}

void erosion_destroy(erosion& e)
{
    free_tracked(e.ring);
    free_tracked(e.arrival);
    free_tracked(e.keep);
    e.ring = nullptr;
    e.arrival = nullptr;
    e.keep = nullptr;
    erosion_reset(e);
}

void erosion_reset(erosion& e)
{
    // The queue, deadline, clock and held are cleared; setting, the callbacks and full_shown are
    // left as they are.
    e.head = 0;
    e.count = 0;
    e.has_deadline = false;
    e.deadline = 0;
    e.clock = 0;
    memset(e.held, 0, sizeof e.held);
}

void erosion_set(erosion& e, int setting)
{
    // Example: -3 becomes 0, and anything above erode_setting_limit becomes the limit.
    e.setting = setting < 0 ? 0 : setting > erode_setting_limit ? erode_setting_limit : setting;
}

void wheel_eroder_clear(wheel_eroder& w) { memset(&w, 0, sizeof w); }

void erosion_flush(erosion& e, const terrain& t, wheel_eroder& w, int32_t race_tic)
{
    // The open group is closed first, so it goes out in the same message.
    close_group(e, t, w, race_tic);
    send_pending(e, t, w);
    wheel_eroder_clear(w);
}

void erosion_produce(erosion& e, const terrain& t, wheel_eroder& w, const wheel_sample& s, bool front,
                     int32_t race_tic, erode_debug* debug)
{
    if (debug)
        *debug = erode_debug{};
    // At setting 0 nothing is gathered, and pending events are not sent on idle either.
    if (e.setting <= 0)
        return;
    // A wheel off the ground, or terrain without surfaces, counts as idle.
    if (!s.touching || !t.surfaces) {
        idle(e, t, w, race_tic);
        return;
    }
    float x = s.position[0], z = s.position[2];
    const erode_record& er = t.surfaces[terrain_surface_at(t, x, z)].erode;
    float n[3];
    terrain_normal(t, x, z, n);

    float speed = sqrtf(s.velocity[0] * s.velocity[0] + s.velocity[1] * s.velocity[1] + s.velocity[2] * s.velocity[2]);
    // fs rises from 0 at off_speed to 1 at on_speed; fk moves from slip_base_scale to slip_scale
    // as slip goes from slip_lower to slip_upper.
    float fs = ramp(speed, er.off_speed, er.on_speed);
    float sl = sqrtf(s.slip[0] * s.slip[0] + s.slip[1] * s.slip[1] + s.slip[2] * s.slip[2]);
    float fk = ramp(sl, er.slip_lower, er.slip_upper) * (er.slip_scale - er.slip_base_scale) + er.slip_base_scale;

    // h is the force's coefficient along the normal; project_to_ground 1 removes that component
    // from x and z, while 0 keeps the force's x and z as they are.
    float h = (s.force[0] * n[0] + s.force[1] * n[1] + s.force[2] * n[2]) / (n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    float px = (s.force[0] - er.project_to_ground * h * n[0]) * fs * fk;
    float pz = (s.force[2] - er.project_to_ground * h * n[2]) * fs * fk;
    // Sideways and along the travel, for the lateral scale and the logger.
    float hv = sqrtf(s.velocity[0] * s.velocity[0] + s.velocity[2] * s.velocity[2]);
    float ux = hv > 0 ? s.velocity[0] / hv : 0, uz = hv > 0 ? s.velocity[2] / hv : 0;
    // (lx, lz) is the horizontal unit vector left of travel; with no horizontal speed it is zero,
    // so no lateral scaling happens.
    float lx = -uz, lz = ux;
    float side = px * lx + pz * lz;
    // Only the sideways part is scaled: lateral_scale 2 doubles it, 0 removes it.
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
    // The negated test also rejects a NaN push.
    if (!(p > er.lower) || p2 <= least_push2) {
        idle(e, t, w, race_tic);
        return;
    }
    // g runs from 0.125 to 1 as p goes from lower to upper; the stored push is the unit direction
    // at that strength.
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
    // A group grows while its path stays under one foot and its sample count under
    // erode_group_limit.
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
    // Path beyond the foot mark carries into the new group, so 0.7 gathered plus a 0.5 step leaves
    // 0.2; a full group or a jump of a foot or more starts at 0.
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
    // The raw message is passed on only when at least one event decoded.
    if (e.received && n > 0)
        e.received(e.user, data, length);
    for (int i = 0; i < n; i++) {
        // Without a ring, after a failed create or a destroy, nothing is queued.
        if (!e.ring)
            return;
        // A full queue drops the event; the message is shown once, as full_shown is never cleared
        // here.
        if (e.count >= erode_queue_size) {
            if (!e.full_shown)
                message_show("Erode queue full!");
            e.full_shown = true;
            continue;
        }
        // Slots wrap: the next free one lies count places past head.
        int at = (e.head + e.count) % erode_queue_size;
        e.ring[at] = events[i];
        e.arrival[at] = e.clock;
        e.count++;
    }
}

