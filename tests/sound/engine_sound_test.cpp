// The engine's synthesis and voice control: firing rates, the pitch of a
// throttle ramp through the readback output, distance, and the silent mix;
// the midpoint, a crowd at the gate, slow frames, the idle's pitch and the
// rasp of the stock engines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bike/bike_fixture.h"
#include "content/file_index.h"
#include "kstool/audio_analysis.h"
#include "platform/audio.h"
#include "platform/audio_internal.h"
#include "sound/engine_sound.h"

namespace {

constexpr int rate = 88320, fragment = 690;
constexpr int16_t full_scale = 127 * 256; // the readback output's largest sample

// Root mean square without the mean, in full-scale units (32768).
double ac_rms(const int16_t* s, size_t n)
{
    double sum = 0, squares = 0;
    for (size_t i = 0; i < n; i++) {
        sum += s[i];
        squares += double(s[i]) * s[i];
    }
    double mean = sum / double(n);
    return std::sqrt(std::max(0.0, squares / double(n) - mean * mean)) / 32768;
}

// The share of a signal's energy between lo and hi Hz (of all above 20 Hz),
// from a Hann-windowed transform of its first power-of-two samples.
double band_share(const std::vector<int16_t>& x, size_t from, double lo, double hi)
{
    size_t n = 1;
    while (2 * n <= x.size() - from)
        n *= 2;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; i++)
        a[i] = x[from + i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n)));
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        std::complex<double> turn = std::polar(1.0, -2 * M_PI / double(length));
        for (size_t i = 0; i < n; i += length) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < length / 2; k++, w *= turn) {
                std::complex<double> u = a[i + k], v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
            }
        }
    }
    double in_band = 0, all = 0;
    for (size_t k = 1; k < n / 2; k++) {
        double f = double(k) * rate / double(n), e = std::norm(a[k]);
        all += f > 20 ? e : 0;
        in_band += f >= lo && f < hi ? e : 0;
    }
    return all > 0 ? in_band / all : 0;
}

// The stock content's sounds, a readback output and a world for bikes.
struct engine_test : bike_world {
    audio* out = nullptr;
    std::unique_ptr<engine_sounds> sounds = std::make_unique<engine_sounds>();
    engine_sound_frame frame;
    void SetUp() override
    {
        bike_world::SetUp();
        (void)file_index_build(); // the samples live in an archive
        out = audio_open_readback(rate, fragment);
        ASSERT_NE(out, nullptr);
        sounds->out = out;
    }
    void TearDown() override
    {
        engine_sound_free_all(*sounds);
        audio_close(out);
        engine_sound_free_banks();
        file_index_free();
        bike_world::TearDown();
    }
    // The stock description of an engine class in slot, heard at volume.
    engine_sound& stock(int slot, const char* engine_class, int volume = voice_volume_full)
    {
        engine_sound_init(*sounds, slot, nullptr, nullptr);
        engine_sound& e = sounds->slot[slot];
        e.params = engine_sound_template(engine_class);
        std::string name = std::string("@default") + engine_class + ".braap";
        EXPECT_TRUE(braap_read(name.c_str(), e.params)) << name;
        voice_set_volume(e.out, volume);
        voice_set_rate(e.out, engine_sound_rate);
        return e;
    }
    // Renders tics of the readback output; before every frame_tics-th tic
    // (every frame) the engines of slots 0 .. engines - 1 are synthesised as
    // the game does, each from reading(slot, seconds).
    template <typename reading_of>
    std::vector<int16_t> render(int engines, int tics, double frame_tics, reading_of reading)
    {
        std::vector<int16_t> heard;
        double next_frame = 0;
        for (int tic = 0; tic < tics; tic++) {
            if (tic >= next_frame) {
                next_frame += frame_tics;
                for (int slot = 0; slot < engines; slot++) {
                    engine_sound& e = sounds->slot[slot];
                    engine_sound_pace(e);
                    engine_sound_synthesise(e, reading(slot, tic / 128.0), engine_sound_due(e));
                }
            }
            const int16_t* s = audio_render_fragment(out);
            heard.insert(heard.end(), s, s + fragment);
        }
        return heard;
    }
    // Synthesis for a whole second in frame-sized blocks; the firings made.
    uint32_t second_at(engine_sound& e, float rpm, float torque = 0)
    {
        uint32_t before = e.firings;
        for (int s = 0; s < 44100; s += 735)
            engine_sound_synthesise(e, {rpm, torque}, 735);
        return e.firings - before;
    }
};

TEST_F(engine_test, firings_follow_the_rpm_the_minimum_and_the_scale_list)
{
    engine_sound_init(*sounds, 0, nullptr, nullptr); // the four-stroke template
    engine_sound& e = sounds->slot[0];
    ASSERT_NE(e.out, nullptr);
    second_at(e, 6000); // settles from the starting rate
    EXPECT_NEAR(second_at(e, 6000), 50u, 1u);
    EXPECT_NEAR(second_at(e, 400), 8u, 1u); // held at the minimum rpm's 1000 / 120
    e.params.minimum_rpm = 10;
    second_at(e, 100);
    EXPECT_NEAR(second_at(e, 100), 5u, 1u); // never below 5 a second

    e.params.firing_factor = 1; // a two-stroke fires every revolution
    second_at(e, 6000);
    EXPECT_NEAR(second_at(e, 6000), 100u, 1u);

    const float factors[] = {1, 1.05f, 1, 0.95f};
    e.params.scale_count = 4;
    for (int k = 0; k < 4; k++)
        e.params.scale[k] = factors[k];
    std::vector<float> seen;
    for (int s = 0; s < 20000 && seen.size() < 8; s++) {
        uint32_t f = e.firings;
        engine_sound_synthesise(e, {6000, 0}, 1);
        if (e.firings != f)
            seen.push_back(e.frequency);
    }
    ASSERT_EQ(seen.size(), 8u);
    for (size_t i = 0; i + 4 < seen.size(); i++)
        EXPECT_FLOAT_EQ(seen[i], seen[i + 4]); // the factors come round again
    EXPECT_NE(seen[0], seen[1]);
}

// A ramp from 4,000 to 12,000 rpm at full load, rendered through the readback
// output one tic at a time: the pitch is the firing rate in most windows.
void expect_pitch_tracks_firing(engine_test& t, const char* engine_class, const char* description,
                                double firing_factor)
{
    engine_sound_init(*t.sounds, 0, nullptr, nullptr);
    engine_sound& e = t.sounds->slot[0];
    e.params = engine_sound_template(engine_class);
    ASSERT_TRUE(braap_read(description, e.params));
    ASSERT_NE(strstr(e.params.table->name, "@sounds/"), nullptr) << "the stock table, not the built-in one";
    voice_set_volume(e.out, voice_volume_full);
    voice_set_rate(e.out, engine_sound_rate);
    const double seconds = 8;
    std::vector<int16_t> recorded;
    int tics = int(seconds * 128);
    for (int tic = 0; tic < tics; tic++) {
        float rpm = float(4000 + 8000.0 * tic / tics);
        engine_sound_synthesise(e, {rpm, e.params.high_torque}, engine_sound_due(e));
        const int16_t* s = audio_render_fragment(t.out);
        recorded.insert(recorded.end(), s, s + fragment);
    }
    int windows = 0, tracked = 0;
    const size_t window = rate / 4;
    // The first half second holds the ring's start.
    for (size_t at = rate / 2; at + window <= recorded.size(); at += window) {
        double middle = (double(at) + window / 2.0) / rate;
        // Playback runs 0.1 s behind the synthesis: the rpm heard is the rpm then.
        double rpm = 4000 + 8000 * (middle - 0.1) / seconds;
        double expected = firing_factor * rpm / 60;
        audio_window w = audio_analyse(recorded.data() + at, window, rate);
        windows++;
        if (std::fabs(w.f0 - expected) <= 0.1 * expected)
            tracked++;
    }
    EXPECT_GE(tracked, windows * 8 / 10) << description << ": " << tracked << " of " << windows;
}

TEST_F(engine_test, a_four_stroke_ramp_sounds_at_half_the_revolutions)
{
    expect_pitch_tracks_firing(*this, "250f", "@default250f.braap", 0.5);
}

TEST_F(engine_test, a_two_stroke_ramp_sounds_at_the_revolutions)
{
    expect_pitch_tracks_firing(*this, "125", "@default125.braap", 1);
}

TEST_F(engine_test, a_bike_far_away_is_quieter_and_a_paused_game_is_silent)
{
    bike* near = yz250f(0);
    bike* far = yz250f(1);
    ASSERT_TRUE(near && far);
    bike_translate(*far, 200, 0, 0);
    for (int slot : {0, 1}) {
        engine_sound_init(*sounds, slot, slot ? far : near, nullptr);
        ASSERT_NE(sounds->slot[slot].out, nullptr);
        frame.bikes[slot] = slot ? far : near;
    }
    frame.listener = engine_listener_at_rider(*near);
    frame.watched = engine_sound_slots; // both heard as competitors
    engine_sound_mix(*sounds, frame);
    int near_volume = sounds->slot[0].out->volume, far_volume = sounds->slot[1].out->volume;
    EXPECT_GT(near_volume, 0);
    EXPECT_LT(far_volume, near_volume / 4); // 200 ft: a fifth of the loudness
    EXPECT_GT(far_volume, 0);

    frame.watched = 0;
    engine_sound_mix(*sounds, frame);
    EXPECT_GT(sounds->slot[0].out->volume, near_volume); // the watched bike is the loudest

    frame.mix = 0; // paused
    engine_sound_mix(*sounds, frame);
    (void)audio_render_fragment(out); // the fade waits for the waveform's crossing
    for (int k = 0; k < 4; k++) {
        engine_sound_mix(*sounds, frame);
        const int16_t* s = audio_render_fragment(out);
        for (int i = 0; i < fragment; i++)
            ASSERT_EQ(s[i], 0) << "fragment " << k << " sample " << i;
    }
    // A silent rider and a slot whose bike went are not heard either.
    frame.mix = 1;
    frame.silent[1] = true;
    frame.bikes[0] = nullptr;
    engine_sound_mix(*sounds, frame);
    EXPECT_EQ(sounds->slot[0].out->volume, 0);
    EXPECT_EQ(sounds->slot[1].out->volume, 0);
}

TEST_F(engine_test, the_description_is_found_from_the_graphics_down_to_the_class_default)
{
    bike* b = yz250f(0);
    ASSERT_NE(b, nullptr);
    write_file_text(home / "Kessrun/skins/a-b.braap", "minrpm 1234\n");
    write_file_text(home / "Kessrun/skins/a.braap", "minrpm 4321\n");
    engine_sound_init(*sounds, 0, b, "@skins/a-b-c.png");
    EXPECT_FLOAT_EQ(sounds->slot[0].params.minimum_rpm, 1234);
    engine_sound_init(*sounds, 0, b, "@skins/a-x.png");
    EXPECT_FLOAT_EQ(sounds->slot[0].params.minimum_rpm, 4321);
    engine_sound_init(*sounds, 0, b, "@skins/other.png"); // the class's stock default
    EXPECT_FLOAT_EQ(sounds->slot[0].params.minimum_rpm, 1200);
    EXPECT_STREQ(sounds->slot[0].params.table->name, "@sounds/250f.soundtable");

    // The console's pipe: the class's defaults fill what is missing.
    EXPECT_TRUE(engine_sound_pipe_command(*sounds, 0, b, "3"));
    EXPECT_EQ(engine_ring_size - sounds->slot[0].params.pipe_delay[0], 231);
    EXPECT_FLOAT_EQ(sounds->slot[0].params.pipe_gain[15], -0.85f / 16);
    EXPECT_FALSE(engine_sound_pipe_command(*sounds, 0, nullptr, "3"));
    engine_sound_set_pipe(*sounds, 160, 1, 1, 1, 0, 15); // out of range: nothing
    engine_sound_set_pipe(*sounds, -1, 1, 1, 1, 0, 15);

    // Equal torques make the load a step; nothing divides by zero.
    engine_sound& e = sounds->slot[0];
    e.params.low_torque = e.params.high_torque = 3;
    engine_sound_synthesise(e, {8000, 2}, 2000);
    engine_sound_synthesise(e, {8000, 4}, 2000);
    for (int i = 0; i < engine_ring_size; i++)
        ASSERT_TRUE(std::isfinite(e.ring[i]));
}

// Silence is the mixer's midpoint, 128, and a level r the byte
// 128 + round(r × 127): no voice adds a steady offset to the mix.
TEST_F(engine_test, silence_is_the_midpoint_and_a_level_is_127_steps_a_unit)
{
    engine_sound_init(*sounds, 0, nullptr, nullptr);
    engine_sound& e = sounds->slot[0];
    ASSERT_NE(e.out, nullptr);
    std::fill(std::begin(e.params.pipe_gain), std::end(e.params.pipe_gain), 0.0f);
    struct row {
        float level;
        int byte;
    };
    const row rows[] = {{0, 128}, {0.5f, 192}, {-0.25f, 96}, {1, 255}, {-1, 1}, {3, 255}, {-3, 0}};
    std::vector<std::vector<float>> grains; // the players may still hold the last one
    std::vector<sound_cell> cells(std::size(rows));
    std::vector<sound_table> tables(std::size(rows));
    for (size_t k = 0; k < std::size(rows); k++) {
        grains.emplace_back(4096, rows[k].level);
        cells[k].samples = grains.back().data();
        cells[k].count = 4096;
        tables[k].rows = tables[k].columns = 1;
        tables[k].cells = &cells[k];
        e.params.table = &tables[k];
        engine_sound_synthesise(e, {6000, 0}, 5000); // a firing points the players at the cell
        uint32_t from = e.write;
        engine_sound_synthesise(e, {6000, 0}, 1000);
        for (uint32_t i = 0; i < 1000; i++)
            ASSERT_EQ(e.out->block->samples[(from + i) % engine_ring_size], rows[k].byte) << rows[k].level;
    }
}

// A race start: forty engines of every class revving at the gate, three feet
// apart, the watched rider's in the middle in front, mixed through the
// readback output. The limiter keeps the sum from clipping, and no steady
// offset eats the headroom.
TEST_F(engine_test, forty_engines_at_the_gate_neither_clip_nor_drift)
{
    const char* classes[] = {"250f", "450f", "125", "250", "50"};
    const int engines = 40, watched = 19;
    for (int slot = 0; slot < engines; slot++) {
        double distance = 4 + 3 * std::abs(slot - watched);
        double loudness = (slot == watched ? 1 : 0.8) / std::max(1.0, 1 + (distance - 1) / 48);
        stock(slot, classes[slot % 5], int(loudness * voice_volume_full));
    }
    std::vector<int16_t> heard = render(engines, 3 * 128, 2, [](int slot, double t) {
        // Each rider blips the throttle at a pace of its own.
        double phase = std::sin(2 * M_PI * (t * (1.1 + 0.07 * slot) + 0.13 * slot));
        return engine_reading{float(8000 + 3000 * phase), phase > 0 ? 20.0f : -4.0f};
    });
    size_t from = rate / 2, n = heard.size() - from, clipped = 0;
    double sum = 0;
    for (size_t i = from; i < heard.size(); i++) {
        clipped += std::abs(heard[i]) >= full_scale;
        sum += heard[i];
    }
    EXPECT_LE(double(clipped), 0.001 * double(n)) << clipped << " of " << n;
    EXPECT_LT(std::fabs(sum / double(n)), 0.01 * 32768) << "steady offset " << sum / double(n);
    EXPECT_GT(ac_rms(heard.data() + from, n), 0.1) << "a crowd is loud";
}

// One engine alone is as loud as it was before the limiter and the louder
// recordings: the limiter leaves it untouched, and the new recordings keep
// the old loudness.
TEST_F(engine_test, one_engine_is_as_loud_as_before)
{
    struct row {
        const char* engine_class;
        float rpm;
        double before; // rms heard in full-scale units, with the first stock recordings
    };
    const row rows[] = {{"250f", 9000, 0.242}, {"125", 9000, 0.343}};
    for (const row& r : rows) {
        engine_sound& e = stock(0, r.engine_class);
        float torque = e.params.high_torque;
        std::vector<int16_t> heard = render(1, 2 * 128, 2, [&](int, double) { return engine_reading{r.rpm, torque}; });
        double level = ac_rms(heard.data() + rate / 2, heard.size() - rate / 2);
        EXPECT_NEAR(20 * std::log10(level / r.before), 0, 1) << r.engine_class << " rms " << level;
    }
}

// Frames of a fifth of a second (25 or 26 tics, the slowest the synthesis
// keeps up with) through the readback output: the synthesis stays ahead of
// playback, so no stale sample is heard. A stale stretch would show as a
// jump far steeper than the signal's own steep moments.
TEST_F(engine_test, frames_of_a_fifth_of_a_second_play_no_stale_samples)
{
    for (const char* engine_class : {"250f", "125"}) {
        engine_sound& e = stock(0, engine_class);
        float torque = e.params.high_torque;
        std::vector<int16_t> heard = render(1, 5 * 128, 25.6, [&](int, double t) {
            return engine_reading{float(5000 + 1500 * t), torque};
        });
        std::vector<int> slope;
        for (size_t i = rate / 2 + 1; i < heard.size(); i++)
            slope.push_back(std::abs(heard[i] - heard[i - 1]));
        std::vector<int> sorted = slope;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() * 99 / 100, sorted.end());
        int p99 = sorted[sorted.size() * 99 / 100];
        int steepest = *std::max_element(slope.begin(), slope.end());
        ASSERT_GT(p99, 0) << engine_class;
        EXPECT_LE(steepest, 4 * p99) << engine_class << ": a click at sample "
                                     << std::max_element(slope.begin(), slope.end()) - slope.begin();
    }
}

// An idling four-stroke fires 12.5 times a second at 1,500 rpm: kstool
// audio's analysis hears that pitch in every window of a quarter second.
TEST_F(engine_test, an_idling_four_stroke_is_heard_at_its_firing_rate)
{
    engine_sound& e = stock(0, "250f");
    float torque = e.params.low_torque;
    std::vector<int16_t> heard = render(1, 3 * 128, 2, [&](int, double) { return engine_reading{1500, torque}; });
    const size_t window = rate / 4;
    for (size_t at = rate / 2; at + window <= heard.size(); at += window) {
        audio_window w = audio_analyse(heard.data() + at, window, rate);
        EXPECT_GT(w.rms, analysis_silence);
        EXPECT_NEAR(w.f0, 12.5, 1.25) << "window at " << double(at) / rate << " s";
    }
}

// The stock engines rasp: at full throttle a good share of a 250F's sound
// lies between 1 and 4 kHz, where the first recordings had almost nothing.
TEST_F(engine_test, a_stock_four_stroke_at_full_throttle_rasps)
{
    engine_sound& e = stock(0, "250f");
    float torque = e.params.high_torque;
    std::vector<int16_t> heard = render(1, 3 * 128, 2, [&](int, double) { return engine_reading{10000, torque}; });
    EXPECT_GE(band_share(heard, rate / 2, 1000, 4000), 0.08);
}

} // namespace
