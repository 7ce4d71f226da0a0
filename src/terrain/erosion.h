// Ground that ruts. Tyres turn their contact into samples of "push", the
// samples are grouped into erode events and the events packed into compact
// erosion messages (the only form in which erosion travels: to the race
// server, into demos, and offline straight back in). Received events wait in
// the erode queue and are applied a few per frame: material is dug out around
// the event and put back in full at a point displaced against the push.
// Lengths are feet, forces pounds.
#pragma once

#include <cstddef>
#include <cstdint>

struct terrain;
struct erode_record;

// One group of samples: the averages of its positions and pushes.
struct erode_event {
    float x, z;           // world position
    float push_x, push_z; // each -1 .. 1; the length says how hard
    int count;            // samples, 1 .. 16
};
static_assert(sizeof(erode_event) == 20);

constexpr int eroder_event_limit = 64;    // events a message carries at most
constexpr int erode_group_limit = 16;     // samples of one event
constexpr float eroder_range_limit = 64;  // feet of step range within one message
constexpr int32_t eroder_idle_tics = 64;  // pending events go out after this long without a new one
constexpr int erode_queue_size = 131072;  // 2^17 events waiting to be applied
constexpr int erode_setting_limit = 102400; // strength 100
constexpr size_t erosion_message_head = 17; // bytes: kind, range, first event
constexpr size_t erosion_step_size = 4;     // bytes of every later event
constexpr size_t erosion_message_limit = erosion_message_head + erosion_step_size * (eroder_event_limit - 1);
constexpr uint8_t erosion_message_kind = 1;
// Ground the ruts may not pass: no sample rises more than this above its
// loaded height (it sinks at most the deepest limit of its surface).
constexpr float erode_heap_limit = 2;
// Feet that one event may move any sample: full strength churns the ground
// a little at a time instead of punching pits and spikes into it.
constexpr float erode_event_change_limit = 1.0f / 16;
// Race tics an event may wait in the queue before a frame must apply it:
// with a frame's own length on top, ruts show within half a second of the
// message at any frame rate above 10 a second.
constexpr int32_t erode_lag_tics = 32;
// Grid samples the application may visit in one frame (at least one event
// is applied): a flooded queue or wide kernels cannot stall the frame.
constexpr int erode_frame_samples = 1 << 18;
// Queued events one frame examines at most, those held back included.
constexpr int erode_examine_limit = 16384;
// The ground is covered by this many cells a side to find the events that
// reach ground an event held back will change.
constexpr int erode_hold_cells = 128;

// What production reads of a wheel this tic: its contact record and body.
struct wheel_sample {
    bool touching = false;  // contact depth above 0
    float position[3] = {}; // the contact point
    float slip[3] = {};     // the tyre's velocity at the contact point
    float velocity[3] = {}; // the wheel body's
    float angular[3] = {};  // the wheel body's, radians a second
    float force[3] = {};    // of the contact joint on the wheel, measured in the last world step
    float normal[3] = {0, 1, 0}; // of the contact, unit
    float centre[3] = {};   // the wheel's centre
    float axle[3] = {1, 0, 0}; // unit
    float radius = 0;       // centre to the tread, feet
};

// One per wheel, kept in the bike: the open group and the events not yet sent.
struct wheel_eroder {
    erode_event events[eroder_event_limit];
    float min_dx, min_dz, max_dx, max_dz; // range of the steps between consecutive events
    int32_t last_event_tic;
    int event_count;
    float last_x, last_z;   // where the previous sample was taken
    float sum[4];           // x, z, push x, push z of the open group
    float group_distance;   // travelled by the wheel during the open group
    int group_samples;      // 0: no open group
};

// What one production step worked out for a wheel, for the contact logger.
struct erode_debug {
    float speed, slip;      // wheel speed, slip speed
    float fx, fz;           // lateral and longitudinal contact force
    float pfx, pfz;         // lateral and longitudinal push
};

// The program-wide erosion: the setting, the queue and where messages go.
struct erosion {
    // Strength x 1024. Offline from --erode (0: none); online -1 until the
    // server says. Production and application run only above 0.
    int setting = 0;
    erode_event* ring = nullptr; // erode_queue_size events
    int head = 0, count = 0;
    bool full_shown = false;     // "Erode queue full!" once
    bool has_deadline = false;
    int32_t deadline = 0;        // race tic after which events near the rider are applied anyway
    int32_t* arrival = nullptr;  // per ring entry: the race tic of the frame before it was queued
    int32_t clock = 0;           // race tic of the last application
    uint8_t* keep = nullptr;     // erode_examine_limit flags: the examined event stays queued
    // Bit per cell of the ground that an event held back this frame reaches:
    // a later event reaching it waits too, so every sample sees its events in order.
    uint64_t held[erode_hold_cells * erode_hold_cells / 64] = {};
    // A message the local eroders made: online it goes to the server (which
    // relays it back); null, it is received at once.
    void (*send)(void* user, const uint8_t* data, size_t length) = nullptr;
    // Every message received, for the demo being recorded; may be null.
    void (*received)(void* user, const uint8_t* data, size_t length) = nullptr;
    void* user = nullptr;
};

[[nodiscard]] bool erosion_create(erosion& e);
void erosion_destroy(erosion& e);
// Empties the queue and its deadline (a track loaded or restarted).
void erosion_reset(erosion& e);
// The setting as --erode, a demo or a server gives it, kept within 0 .. 102,400.
void erosion_set(erosion& e, int setting);

// The production step of one wheel (front flag for erode_front_scale) at the
// race tic. Messages that fill up or go idle are handed to e.send.
void erosion_produce(erosion& e, const terrain& t, wheel_eroder& w, const wheel_sample& s, bool front,
                     int32_t race_tic, erode_debug* debug);
void wheel_eroder_clear(wheel_eroder& w);
// The open group and the pending events sent at once, as going idle would
// send them (a ride that ends).
void erosion_flush(erosion& e, const terrain& t, wheel_eroder& w, int32_t race_tic);

// Decodes one message into the queue; short or foreign messages are ignored.
void erosion_receive(erosion& e, const terrain& t, const uint8_t* data, size_t length);
// Once a frame: a budget of queued events applied, in order for every
// sample. The budget grows with the queue and with the tics since the last
// frame, and every event queued erode_lag_tics ago goes now; the frame stops
// after erode_frame_samples grid samples. Events within 10 ft of the rider
// (if given), and those reaching ground one of them changes, wait for up to
// 256 tics while the rest go on. Returns the events applied.
int erosion_apply(erosion& e, terrain& t, const float* rider, int32_t race_tic);
// One event on the ground, as the application step does it. Returns the
// grid samples visited.
int erosion_apply_event(const erosion& e, terrain& t, const erode_event& ev);
// The deepest a rut of the surface may sink below the loaded ground: the
// depth of its last limit when that limit stops the digging, else at least
// erode_rut_fallback.
float erode_rut_limit(const erode_record& r);
constexpr float erode_rut_fallback = 2;

// --- messages ---
// The wire form of events[0 .. n) with the range of their steps; n is 1 .. 64.
// Returns the length written into out (room for erosion_message_limit).
size_t erosion_encode(const terrain& t, const erode_event* events, int n, float min_dx, float min_dz, float max_dx,
                      float max_dz, uint8_t* out);
// The events of a message, at most `limit`; returns how many, 0 for a
// message that is short or not of kind 1.
int erosion_decode(const terrain& t, const uint8_t* data, size_t length, erode_event* out, int limit);

// --- the kernels ---
// Adds amount x (1 - 3w^2 + 2w^3), w = distance / radius, to the samples of
// the grid within radius of (x, z), each kept between its loaded height less
// the rut limit of its surface and its loaded height plus erode_heap_limit
// (a sample already past a bound is not moved further past it). Returns the
// sum of the changes made; samples off the grid neither change nor count.
float terrain_dig(terrain& t, float x, float z, float radius, float amount);
// Spreads total over the samples of the grid within radius by the same
// weights, within the same bounds. Returns what was put down: all of total
// unless no sample lies within radius or the bounds stopped it.
float terrain_deposit(terrain& t, float x, float z, float radius, float total);
