// The engine's synthesis and voice control: firing rates, the pitch of a
// throttle ramp through the readback output, distance, and the silent mix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bike/bike_fixture.h"
#include "content/file_index.h"
#include "kstool/audio_analysis.h"
#include "platform/audio.h"
#include "platform/audio_internal.h"
#include "sound/engine_sound.h"

namespace {

constexpr int rate = 88320, fragment = 690;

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

} // namespace
