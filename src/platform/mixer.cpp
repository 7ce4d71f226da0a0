// The software mixer. Playing voices sit in one list per gain and side, so
// that a fragment is mixed loudest first and only the voice budget's worth of
// sides is heard; the rest are stepped through silently and stay in step.
// Mixing adds a per-gain table entry per sample (no multiplications), and
// steps through a block with a 31-bit fraction. A gain change waits for the
// waveform's next midpoint crossing, so that volume changes do not click.
// The sum goes through a limiter, so that a crowd of engines is turned down
// instead of clipping.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/alloc.h"
#include "platform/audio_internal.h"

namespace {

constexpr uint32_t fraction_mask = (uint32_t(1) << mixer_fraction_bits) - 1;

struct gain_tables {
    int8_t entry[mixer_gain_count][256];
    gain_tables()
    {
        for (int g = 0; g < mixer_gain_count; g++)
            for (int s = 0; s < 256; s++)
                entry[g][s] = int8_t((s - 128) * g / 32); // integer division rounds toward zero
    }
};
const gain_tables tables;

int sides(const mixer& m) { return m.channels; }

void unlink_side(mixer& m, voice& v, int side)
{
    int g = v.listed_gain[side];
    if (g < 0)
        return;
    if (v.prev[side])
        v.prev[side]->next[side] = v.next[side];
    else
        m.lists[side][g] = v.next[side];
    if (v.next[side])
        v.next[side]->prev[side] = v.prev[side];
    v.next[side] = v.prev[side] = nullptr;
    v.listed_gain[side] = -1;
}

void link_side(mixer& m, voice& v, int side)
{
    int g = v.gain[side];
    v.prev[side] = nullptr;
    v.next[side] = m.lists[side][g];
    if (v.next[side])
        v.next[side]->prev[side] = &v;
    m.lists[side][g] = &v;
    v.listed_gain[side] = g;
}

void unlink(mixer& m, voice& v)
{
    for (int side = 0; side < 2; side++)
        unlink_side(m, v, side);
}

void relist(mixer& m, voice& v)
{
    unlink(m, v);
    if (v.playing)
        for (int side = 0; side < sides(m); side++)
            link_side(m, v, side);
}

// Left = (32767 - pan) × volume / 2^26 and right = volume × (pan + 32768) / 2^26;
// mono output takes the pan as -32768, all of the volume on the one channel.
// The products need more than 31 bits at the extremes.
void update_gains(mixer& m, voice& v)
{
    int64_t pan = m.channels == 1 ? voice_pan_left : v.pan;
    int64_t left = ((int64_t(voice_volume_full) - pan) * v.volume) >> 26;
    int64_t right = (int64_t(v.volume) * (pan + 32768)) >> 26;
    v.gain[0] = int(std::clamp<int64_t>(left, 0, mixer_gain_count - 1));
    v.gain[1] = m.channels == 1 ? 0 : int(std::clamp<int64_t>(right, 0, mixer_gain_count - 1));
    relist(m, v);
}

void update_step(voice& v)
{
    v.step = v.block_rate > 0 ? (uint64_t(uint32_t(v.rate)) << mixer_fraction_bits) / uint64_t(v.block_rate) : 0;
}

voice* new_voice(audio& a, sample_block* block)
{
    void* at = alloc(sizeof(voice));
    if (!at)
        return nullptr;
    voice* v = new (at) voice;
    v->owner = &a;
    v->block = block;
    block->refs++;
    v->block_rate = a.mix.rate;
    v->rate = a.mix.rate;
    update_step(*v);
    v->next_made = a.mix.made;
    a.mix.made = v;
    update_gains(a.mix, *v);
    return v;
}

void release_block(sample_block* b)
{
    if (--b->refs > 0)
        return;
    free_tracked(b->samples);
    free_tracked(b);
}

// One side of a voice into the accumulators, from the voice's position at the
// start of the fragment. Returns the gain heard at the end.
int mix_side(mixer& m, const voice& v, int side)
{
    const sample_block& b = *v.block;
    int new_gain = v.gain[side], old_gain = v.previous_gain[side];
    const int8_t* heard = tables.entry[old_gain];
    bool switched = old_gain == new_gain;
    uint32_t position = v.position, fraction = v.fraction;
    uint32_t length = uint32_t(b.length);
    uint64_t step = v.step;
    uint32_t whole = uint32_t(step >> mixer_fraction_bits), part = uint32_t(step & fraction_mask);
    int32_t* acc = m.accumulators + side;
    uint8_t last = b.samples[position];
    for (int i = 0; i < m.fragment; i++) {
        uint8_t s = b.samples[position];
        if (!switched && ((s ^ last) & 0x80)) {
            switched = true;
            heard = tables.entry[new_gain];
        }
        last = s;
        acc[i * m.channels] += heard[s];
        fraction += part;
        uint64_t next = uint64_t(position) + whole + (fraction >> mixer_fraction_bits);
        fraction &= fraction_mask;
        if (next >= length) {
            if (!v.looping)
                break;
            next %= length;
        }
        position = uint32_t(next);
    }
    return switched ? new_gain : old_gain;
}

// A fragment's worth of steps; a voice that does not loop ends at its block's end.
void advance(mixer& m, voice& v)
{
    uint64_t total = uint64_t(v.fraction) + v.step * uint64_t(m.fragment);
    uint64_t position = uint64_t(v.position) + (total >> mixer_fraction_bits);
    v.fraction = uint32_t(total & fraction_mask);
    uint64_t length = uint64_t(v.block->length);
    if (position >= length) {
        if (!v.looping) {
            v.ended = true;
            position = 0;
        } else {
            position %= length;
        }
    }
    v.position = uint32_t(position);
}

} // namespace

int mixer_mixahead_fragments(int milliseconds)
{
    int64_t fragments = int64_t(milliseconds) * mixer_fragments_per_second / 1000;
    return int(std::clamp<int64_t>(fragments, 1, mixer_mixahead_limit));
}

int mixer_device_fragments(int milliseconds)
{
    int most = std::max(1, audio_device_queue_limit_ms * mixer_fragments_per_second / 1000);
    return std::min(mixer_mixahead_fragments(milliseconds), most);
}

uint16_t mixer_device_buffer(int fragment, int fragments)
{
    int64_t queued = int64_t(std::max(fragment, 1)) * std::max(fragments, 1);
    uint16_t buffer = 64;
    while (buffer * 2 <= queued && buffer < 32768)
        buffer = uint16_t(buffer * 2);
    return buffer;
}

int8_t mixer_gain_entry(int gain, uint8_t sample) { return tables.entry[std::clamp(gain, 0, 31)][sample]; }

bool mixer_create(mixer& m, int rate, int channels, int fragment, int budget)
{
    m = mixer{};
    m.rate = rate;
    m.channels = channels == 2 ? 2 : 1;
    m.fragment = fragment;
    m.budget = budget;
    m.accumulators = static_cast<int32_t*>(alloc_zeroed(size_t(fragment) * size_t(m.channels), sizeof(int32_t)));
    m.limited = static_cast<float*>(alloc_zeroed(size_t(fragment) * size_t(m.channels), sizeof(float)));
    return m.accumulators && m.limited;
}

void mixer_destroy(mixer& m)
{
    while (m.made) {
        voice* v = m.made;
        m.made = v->next_made;
        release_block(v->block);
        v->~voice();
        free_tracked(v);
    }
    free_tracked(m.accumulators);
    free_tracked(m.limited);
    m = mixer{};
}

void mixer_mix(mixer& m)
{
    memset(m.accumulators, 0, sizeof(int32_t) * size_t(m.fragment) * size_t(m.channels));
    int budget = m.budget;
    m.sides_heard = 0;
    // Loudest first; a side at gain 0 is heard only while its fade waits for a crossing.
    for (int g = mixer_gain_lists - 1; g >= 0; g--)
        for (int side = 0; side < sides(m); side++)
            for (voice* v = m.lists[side][g]; v; v = v->next[side]) {
                if (budget > 0 && (g > 0 || v->previous_gain[side] > 0)) {
                    v->previous_gain[side] = mix_side(m, *v, side);
                    budget--;
                    m.sides_heard++;
                } else {
                    v->previous_gain[side] = 0; // unheard: its next gain fades in
                }
            }
    // Every playing voice is in the first side's lists; the ended leave them.
    for (int g = 0; g < mixer_gain_lists; g++)
        for (voice* v = m.lists[0][g]; v;) {
            voice* next = v->next[0];
            advance(m, *v);
            if (v->ended) {
                v->playing = false;
                unlink(m, *v);
            }
            v = next;
        }
    mixer_limit(m);
}

// Each sample frame needs a gain of at most peak / |sum| (1 when quiet). A
// backward pass lets the gain fall no faster than the attack towards a frame
// that needs it, a forward pass lets it rise no faster than the release; the
// result never exceeds what any frame needs, so nothing passes the peak
// except where the fragment's first frames need more than the attack could
// give (the hard clamp of the output then takes the rest).
void mixer_limit(mixer& m)
{
    int frames = m.fragment, channels = m.channels;
    const int32_t* sum = m.accumulators;
    float* gain = m.limited; // first the gain of each frame, then the output
    float fall = 1 / (mixer_limiter_attack * float(m.rate));
    float rise = 1 / (mixer_limiter_release * float(m.rate));
    float next = 1;
    for (int i = frames - 1; i >= 0; i--) {
        int32_t loudest = 0;
        for (int c = 0; c < channels; c++)
            loudest = std::max(loudest, std::abs(sum[i * channels + c]));
        float need = float(loudest) > mixer_limiter_peak ? mixer_limiter_peak / float(loudest) : 1;
        next = std::min(need, next + fall);
        gain[i * channels] = next;
    }
    float g = m.limiter_gain;
    for (int i = 0; i < frames; i++) {
        g = std::min(gain[i * channels], g + rise);
        for (int c = 0; c < channels; c++)
            m.limited[i * channels + c] = g * float(sum[i * channels + c]);
    }
    m.limiter_gain = g;
}

void mixer_to_u8(const mixer& m, uint8_t* out)
{
    int n = m.fragment * m.channels;
    for (int i = 0; i < n; i++) {
        float v = std::round(m.limited[i]);
        out[i] = v < -127 ? 0 : v >= 127 ? 255 : uint8_t(int(v) + 128);
    }
}

void mixer_to_s16(const mixer& m, int16_t* out)
{
    int n = m.fragment * m.channels;
    for (int i = 0; i < n; i++)
        out[i] = int16_t(std::lround(std::clamp(m.limited[i], -127.0f, 127.0f) * 256));
}

voice* mixer_voice_create(audio& a, int length, const uint8_t* samples, int source_rate)
{
    if (length < 1 || length > voice_length_limit || !samples)
        return nullptr;
    int64_t made = source_rate > 0 ? int64_t(length) * a.mix.rate / source_rate : length;
    if (made < 1 || made > voice_length_limit)
        return nullptr;
    auto* block = static_cast<sample_block*>(alloc(sizeof(sample_block)));
    if (!block)
        return nullptr;
    *block = sample_block{};
    block->length = int(made);
    block->samples = static_cast<uint8_t*>(alloc(size_t(made)));
    if (!block->samples) {
        free_tracked(block);
        return nullptr;
    }
    if (source_rate > 0)
        for (int64_t i = 0; i < made; i++)
            block->samples[i] = samples[std::min<int64_t>(i * source_rate / a.mix.rate, length - 1)];
    else
        memcpy(block->samples, samples, size_t(length));
    voice* v = new_voice(a, block);
    if (!v) {
        block->refs = 1;
        release_block(block);
    }
    return v;
}

voice* mixer_voice_clone(audio& a, voice& v) { return new_voice(a, v.block); }

void mixer_voice_free(audio& a, voice& v)
{
    mixer& m = a.mix;
    unlink(m, v);
    for (voice** at = &m.made; *at; at = &(*at)->next_made)
        if (*at == &v) {
            *at = v.next_made;
            break;
        }
    release_block(v.block);
    v.~voice();
    free_tracked(&v);
}

void mixer_voice_start(audio& a, voice& v)
{
    v.position = 0;
    v.fraction = 0;
    v.playing = true;
    v.ended = false;
    v.previous_gain[0] = v.previous_gain[1] = 0; // a restart fades in at its first crossing
    relist(a.mix, v);
}

void mixer_voice_stop(audio& a, voice& v)
{
    v.playing = false;
    unlink(a.mix, v);
}

void mixer_voice_set_rate(audio&, voice& v, int rate)
{
    v.rate = std::max(rate, 0);
    update_step(v);
}

void mixer_voice_set_volume(audio& a, voice& v, int volume)
{
    v.volume = std::clamp(volume, 0, voice_volume_full);
    update_gains(a.mix, v);
}

void mixer_voice_set_pan(audio& a, voice& v, int pan)
{
    v.pan = std::clamp(pan, voice_pan_left, voice_pan_right);
    update_gains(a.mix, v);
}

void mixer_voice_set_loop(audio&, voice& v, bool loop) { v.looping = loop; }

int mixer_voice_position(audio&, voice& v) { return v.playing ? int(v.position) : 0; }

void mixer_voice_write(audio&, voice& v, int length, const uint8_t* samples, int offset)
{
    int size = v.block->length;
    if (length <= 0 || !samples)
        return;
    if (length > size) {
        offset += length - size;
        samples += length - size;
        length = size;
    }
    int at = int(((int64_t(offset) % size) + size) % size);
    int first = std::min(length, size - at);
    memcpy(v.block->samples + at, samples, size_t(first));
    memcpy(v.block->samples, samples + first, size_t(length - first));
}
