#include "sound/engine_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bike/bike.h"
#include "bike/engine.h"
#include "platform/alloc.h"
#include "platform/audio.h"
#include "platform/messages.h"

namespace {

constexpr uint32_t ring_mask = engine_ring_size - 1;
constexpr uint32_t phase_one = 1u << 24;     // a whole firing period
constexpr float minimum_frequency = 5;       // firings per second
constexpr float maximum_frequency = 22050;   // keeps one firing a sample at most
constexpr float ring_limit = 16;
constexpr float denormal_guard = 1e-20f;     // far below the 8-bit output's step
constexpr uint32_t step_limit = 1u << 30;    // grain steps, so that positions stay in 32 bits
constexpr int chunk_limit = 512;             // samples of one synthesis pass
constexpr double speed_of_sound_inverse = 0.0008767085; // s/ft
constexpr double near_squared = 1.0 / 1024;  // ft^2: closer than this the listener is at the source
constexpr double doppler_floor = 0.0022675737, doppler_ceiling = 22.675737;
constexpr int rate_floor = 100, rate_ceiling = 1000000;
constexpr double attenuation_distance = 48;  // ft over which loudness halves, past the first foot
constexpr const char* class_defaults[] = {"50", "125", "250f", "250", "450f"};

void add_scaled(float* __restrict out, const float* __restrict in, float gain, int count)
{
    for (int i = 0; i < count; i++)
        out[i] += gain * in[i];
}

// A grain player's next samples added into out: each sample at the player's
// position, which then steps on. Past the grain's end the player is silent
// and stays where it is.
void play_grain(grain_player& g, float* out, int count)
{
    if (g.gain == 0 || !g.samples)
        return;
    uint64_t end = uint64_t(uint32_t(g.count)) << grain_fraction_bits;
    if (g.position >= end)
        return;
    uint64_t left = g.step > 0 ? (end - g.position + g.step - 1) / g.step : uint64_t(count);
    int m = int(std::min<uint64_t>(left, uint64_t(count)));
    uint32_t position = g.position;
    for (int i = 0; i < m; i++) {
        out[i] += g.gain * g.samples[position >> grain_fraction_bits];
        position += g.step;
    }
    g.position = position;
}

uint32_t increment_of(float frequency) { return uint32_t(std::lround(double(phase_one) * frequency / engine_sound_rate)); }

void release(engine_sound& e)
{
    voice_free(e.out);
    free_tracked(e.ring);
    e = engine_sound{};
}

// From the graphics reference a-b-c.png: a-b-c.braap, a-b.braap, a.braap in
// its folder; then the class's default description. False when none opened.
bool find_description(const char* reference, const char* engine_class, engine_voice_params& p)
{
    char name[1024];
    snprintf(name, sizeof name, "%s", reference ? reference : "");
    char* base = strrchr(name, '/');
    base = base ? base + 1 : name;
    char* cut = strrchr(base, '.');
    for (; cut; cut = strrchr(base, '-')) {
        *cut = 0;
        char tried[1100];
        snprintf(tried, sizeof tried, "%s.braap", name);
        if (braap_read(tried, p))
            return true;
    }
    for (const char* c : class_defaults)
        if (engine_class && strcmp(engine_class, c) == 0) {
            char fallback[64];
            snprintf(fallback, sizeof fallback, "@default%s.braap", c);
            return braap_read(fallback, p);
        }
    return false;
}

void point_players_at_first_cell(engine_sound& e)
{
    const sound_table* t = e.params.table;
    for (grain_player& g : e.players) {
        g = grain_player{};
        if (t) {
            g.samples = t->cells[0].samples;
            g.count = t->cells[0].count;
        }
    }
}

// The pair of indices around x in values[i × stride], i < n (ascending), and
// the weight of the upper one.
void bracket(const sound_cell* cells, int n, int stride, bool rows, float x, int& lower, int& upper, float& w)
{
    auto value = [&](int i) { return rows ? cells[i * stride].rpm : cells[i * stride].load; };
    int a = 0;
    while (a < n && !(value(a) > x))
        a++;
    if (a == n)
        lower = upper = n - 1;
    else if (a == 0)
        lower = upper = 0;
    else {
        lower = a - 1;
        upper = a;
    }
    if (lower == upper) {
        w = 1;
        return;
    }
    float span = value(upper) - value(lower);
    w = span > 0 ? std::clamp((x - value(lower)) / span, 0.0f, 1.0f) : 1;
}

void set_player(grain_player& p, const sound_cell& c, uint32_t firing, float frequency, float gain)
{
    uint32_t g = c.remap_count > 0 ? uint32_t(c.remap[firing % uint32_t(c.remap_count)]) : firing;
    double length = double(c.count) / c.periods;
    p.samples = c.samples;
    p.count = c.count;
    p.position = uint32_t(std::trunc(double(g % uint32_t(c.periods)) * length)) << grain_fraction_bits;
    double step = std::trunc(length * frequency / engine_sound_rate * (1 << grain_fraction_bits));
    p.step = step < double(step_limit) ? uint32_t(step) : step_limit;
    p.gain = gain;
}

// A firing at sample s of a block of n: the rpm of this engine cycle picks
// the cells and the firing rate of the next period.
void fire(engine_sound& e, float rpm, float load, int s, int n)
{
    const engine_voice_params& p = e.params;
    uint32_t f = e.firings;
    float q = (e.previous_rpm + (rpm - e.previous_rpm) * float(s) / float(n) + p.bias[f % uint32_t(p.bias_count)]) *
              p.scale[f % uint32_t(p.scale_count)];
    if (!(q >= p.minimum_rpm))
        q = p.minimum_rpm;
    e.firings = f + 1;
    float frequency = std::clamp(p.firing_factor * q / 60, minimum_frequency, maximum_frequency);
    if (!std::isfinite(frequency))
        frequency = minimum_frequency;
    e.frequency = frequency;
    e.increment = increment_of(frequency);
    const sound_table* t = p.table;
    if (!t)
        return;
    int lower, upper, left, right;
    float u, v;
    bracket(t->cells, t->rows, t->columns, true, q, lower, upper, u);
    bracket(t->cells, t->columns, 1, false, load, left, right, v);
    const sound_cell* c = t->cells;
    int w = t->columns;
    set_player(e.players[0], c[left + lower * w], e.firings, frequency, (1 - u) * (1 - v));
    set_player(e.players[1], c[left + upper * w], e.firings, frequency, u * (1 - v));
    set_player(e.players[2], c[right + lower * w], e.firings, frequency, (1 - u) * v);
    set_player(e.players[3], c[right + upper * w], e.firings, frequency, u * v);
}

// Load 0 .. 1 from the torque; equal torques make it a step.
float load_of(const engine_voice_params& p, float torque)
{
    float span = p.high_torque - p.low_torque;
    if (!(span != 0))
        return torque >= p.high_torque ? 1.0f : 0.0f;
    float e = (torque - p.low_torque) / span;
    return std::isfinite(e) ? std::clamp(e, 0.0f, 1.0f) : 0.0f;
}

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Rate, volume and pan of a voice from its source's place and motion and the
// listener's; loudness t at the source and the voice's gain.
void steer_voice(voice* out, const double* position, const double* velocity, const sound_listener& l, double t,
                 double rate)
{
    double to[3] = {l.position[0] - position[0], l.position[1] - position[1], l.position[2] - position[2]};
    double d2 = dot(to, to);
    double d = std::sqrt(d2);
    double a = 1 / std::max(1.0, 1 + (d - 1) / attenuation_distance);
    double volume = std::clamp(t * a, 0.0, 1.0);
    double doppler = 1, pan = 0;
    if (d2 >= near_squared && std::isfinite(d2)) {
        double e[3] = {to[0] / d, to[1] / d, to[2] / d};
        double f1 = 1 - speed_of_sound_inverse * dot(l.velocity, e);
        double f2 = 1 - speed_of_sound_inverse * dot(velocity, e);
        doppler = f1 > 8 * f2 ? 0.125 : f1 / f2;
        pan = -32767 * dot(e, l.right);
    }
    int voice_rate = doppler < doppler_floor   ? rate_floor
                     : doppler > doppler_ceiling ? rate_ceiling
                                                 : int(doppler * rate);
    if (!std::isfinite(doppler))
        voice_rate = int(rate);
    voice_set_rate(out, voice_rate);
    voice_set_volume(out, std::isfinite(volume) ? int(volume * voice_volume_full) : 0);
    voice_set_pan(out, std::isfinite(pan) ? int(std::clamp(pan, -32768.0, 32767.0)) : 0);
}

} // namespace

void sound_voice_steer(voice* out, const double position[3], const double velocity[3], const sound_listener& l,
                       double loudness, double rate)
{
    steer_voice(out, position, velocity, l, loudness, rate);
}

engine_reading engine_reading_of(const bike& b)
{
    engine_reading r;
    r.rpm = float(bike_rpm(b));
    r.torque = float(engine_torque(b));
    return r;
}

sound_listener engine_listener_at_rider(const bike& b)
{
    sound_listener l;
    bike_part_position(b, bike_part::rider, l.position);
    bike_part_velocity(b, bike_part::frame, l.velocity);
    bike_part_axis(b, bike_part::frame, 0, l.right);
    return l;
}

void engine_sound_init(engine_sounds& s, int slot, const bike* b, const char* hint)
{
    if (slot < 0 || slot >= engine_sound_slots)
        return;
    engine_sound& e = s.slot[slot];
    release(e);
    const char* engine_class = b ? b->m->engine_class : nullptr;
    e.params = engine_sound_template(engine_class);
    if (s.out) {
        static uint8_t silence[engine_ring_size];
        memset(silence, 128, sizeof silence);
        e.out = voice_create(s.out, engine_ring_size, silence, 0);
        e.ring = static_cast<float*>(alloc_zeroed(engine_ring_size, sizeof(float)));
        if (!e.out || !e.ring) {
            release(e);
            e.params = engine_sound_template(engine_class);
        }
    }
    if (!e.out)
        return; // without a voice nothing is synthesised
    voice_set_loop(e.out, true);
    voice_set_volume(e.out, 0);
    voice_start(e.out);
    const char* reference = hint && *hint ? hint : b ? b->m->files[int(bike_file::bike_texture)] : "";
    (void)find_description(reference, engine_class, e.params);
    e.increment = increment_of(e.frequency);
    point_players_at_first_cell(e);
}

void engine_sound_free(engine_sounds& s, int slot)
{
    if (slot >= 0 && slot < engine_sound_slots)
        release(s.slot[slot]);
}

void engine_sound_free_all(engine_sounds& s)
{
    for (engine_sound& e : s.slot)
        release(e);
}

void engine_sound_pace(engine_sound& e)
{
    if (!e.out)
        return;
    uint32_t position = uint32_t(voice_position(e.out));
    float played = float((position - e.heard) & ring_mask);
    e.heard = position;
    e.longest_frame = std::max(played, e.longest_frame * engine_frame_memory);
    float ahead = std::ceil(engine_ahead_per_frame * e.longest_frame);
    e.ahead = int(std::clamp(ahead, float(engine_ahead), float(engine_ahead_limit)));
}

int engine_sound_due(engine_sound& e)
{
    if (!e.out)
        return 0;
    uint32_t position = uint32_t(voice_position(e.out));
    uint32_t made_ahead = (e.write - position) & ring_mask;
    if (made_ahead > engine_ring_size / 2) {
        // The voice ran past everything made: what it played meanwhile is
        // lost, so the synthesis picks up where it is heard now.
        e.write = position;
        made_ahead = 0;
    }
    uint32_t ahead = uint32_t(std::clamp(e.ahead, engine_ahead, engine_ahead_limit));
    return made_ahead >= ahead ? 0 : int(std::min<uint32_t>(ahead - made_ahead, engine_block_limit));
}

// The synthesis runs in chunks no longer than the shortest sounding pipe
// delay: every tap then reads samples made before the chunk, so each tap is
// one straight pass over the ring, and the grains between two firings are one
// straight pass each. The result is the sample-by-sample recurrence.
void engine_sound_synthesise(engine_sound& e, const engine_reading& r, int n)
{
    if (!e.ring || n <= 0)
        return;
    n = std::min(n, engine_block_limit);
    const engine_voice_params& p = e.params;
    float rpm = std::isfinite(r.rpm) ? r.rpm : 0;
    float load = load_of(p, r.torque);
    uint32_t start = e.write;
    e.increment = increment_of(e.frequency);
    float* ring = e.ring;

    int taps = 0, run = chunk_limit;
    float gain[pipe_tap_count];
    uint32_t back[pipe_tap_count]; // ring size - delay
    for (int k = 0; k < pipe_tap_count; k++) {
        if (p.pipe_gain[k] == 0)
            continue;
        gain[taps] = p.pipe_gain[k];
        back[taps] = uint32_t(p.pipe_delay[k]);
        int delay = engine_ring_size - p.pipe_delay[k];
        if (delay > 0)
            run = std::min(run, delay); // a delay of 0 reads the slot before it is made
        taps++;
    }
    float acc[chunk_limit];
    uint8_t bytes[engine_block_limit];
    for (int c = 0; c < n;) {
        int length = std::min(run, n - c);
        std::fill(acc, acc + length, 0.0f);
        for (int k = 0; k < taps; k++) {
            uint32_t from = (e.write + back[k]) & ring_mask;
            int first = std::min(length, int(engine_ring_size - from));
            add_scaled(acc, ring + from, gain[k], first);
            add_scaled(acc + first, ring, gain[k], length - first);
        }
        for (int i = 0; i < length;) {
            // The samples up to and including the next firing's.
            uint32_t to_fire = (phase_one - e.phase + e.increment - 1) / std::max<uint32_t>(e.increment, 1);
            int segment = int(std::min<uint32_t>(to_fire, uint32_t(length - i)));
            for (grain_player& g : e.players)
                play_grain(g, acc + i, segment);
            e.phase += e.increment * uint32_t(segment);
            i += segment;
            if (e.phase > phase_one - 1) {
                fire(e, rpm, load, c + i - 1, n);
                e.phase -= phase_one;
            }
        }
        // Into the ring, and as bytes 128 + round(r × 127) limited to 0 .. 255:
        // silence at the mixer's midpoint, so that no voice adds a steady
        // offset. Values too small to hear are flushed to 0, so that a silent
        // pipe never rings down into denormal floats, which cost a hundred
        // times more to compute.
        for (int i = 0; i < length; i++) {
            float x = std::clamp(acc[i], -ring_limit, ring_limit);
            x = std::fabs(x) < denormal_guard ? 0.0f : x;
            ring[(e.write + uint32_t(i)) & ring_mask] = x;
            bytes[c + i] = uint8_t(std::clamp(128.0f + std::round(x * 127), 0.0f, 255.0f));
        }
        e.write = (e.write + uint32_t(length)) & ring_mask;
        c += length;
    }
    e.previous_rpm = rpm;
    voice_write(e.out, n, bytes, int(start));
}

void engine_sound_mix(engine_sounds& s, const engine_sound_frame& f)
{
    double m = 0.1 * f.volume * f.mix;
    for (int slot = 0; slot < engine_sound_slots; slot++) {
        engine_sound& e = s.slot[slot];
        const bike* b = f.bikes[slot];
        if (!e.out)
            continue;
        if (!b) {
            voice_set_volume(e.out, 0);
            continue;
        }
        engine_sound_pace(e);
        engine_sound_synthesise(e, engine_reading_of(*b), engine_sound_due(e));
        double t = f.silent[slot] ? 0 : slot == f.watched ? m : 0.1 * f.comp_volume * m;
        double position[3], velocity[3];
        bike_part_position(*b, bike_part::frame, position);
        bike_part_velocity(*b, bike_part::frame, velocity);
        steer_voice(e.out, position, velocity, f.listener, t * e.gain, engine_sound_rate);
    }
}

void engine_sound_set_pipe(engine_sounds& s, int slot, float length, float spread, float feedback, int first,
                           int last)
{
    if (slot < 0 || slot >= engine_sound_slots)
        return;
    pipe_taps_set(s.slot[slot].params, length, spread, feedback, first, last);
}

bool engine_sound_pipe_command(engine_sounds& s, int slot, const bike* b, const char* arguments)
{
    if (!b || slot < 0 || slot >= engine_sound_slots)
        return false;
    const char* c = b->m->engine_class;
    bool four_stroke = strcmp(c, "250f") == 0 || strcmp(c, "450f") == 0;
    float length = four_stroke ? 5 : 1.75f, spread = four_stroke ? 0.91820717f : 0.3f;
    float feedback = four_stroke ? -0.85f : -0.75f;
    int first = 0, last = 15;
    (void)sscanf(arguments ? arguments : "", "%f %f %f %d %d", &length, &spread, &feedback, &first, &last);
    // Taps outside the sixteen are clamped to them; a reversed range names no tap.
    first = first < 0 ? 0 : first > pipe_tap_count - 1 ? pipe_tap_count - 1 : first;
    last = last < 0 ? 0 : last > pipe_tap_count - 1 ? pipe_tap_count - 1 : last;
    if (first <= last)
        engine_sound_set_pipe(s, slot, length, spread, feedback, first, last);
    message_show("Pipe updated");
    return true;
}
