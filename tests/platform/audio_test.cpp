// The software mixer on the readback output: voices in order, the ring
// write, glitch-free gain changes, the voice budget, ends and resampling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_internal.h"

namespace {

constexpr int rate = 8000, fragment = 100;

struct readback_test : ::testing::Test {
    audio* out = nullptr;
    void SetUp() override
    {
        unsetenv("VELT_OPTIONS");
        out = audio_open_readback(rate, fragment);
        ASSERT_NE(out, nullptr);
    }
    void TearDown() override { audio_close(out); }
    // n fragments back to back, each value the accumulator (16-bit output over 256).
    std::vector<int> render(int fragments)
    {
        std::vector<int> all;
        for (int f = 0; f < fragments; f++) {
            const int16_t* s = audio_render_fragment(out);
            for (int i = 0; i < fragment; i++)
                all.push_back(s[i] / 256);
        }
        return all;
    }
};

// A sine around the midpoint, period samples long.
std::vector<uint8_t> sine(int length, int period, int amplitude)
{
    std::vector<uint8_t> s(static_cast<size_t>(length));
    for (int i = 0; i < length; i++)
        s[size_t(i)] = uint8_t(128 + std::lround(amplitude * std::sin(2 * M_PI * i / period)));
    return s;
}

int largest_step(const std::vector<int>& v)
{
    int most = 0;
    for (size_t i = 1; i < v.size(); i++)
        most = std::max(most, std::abs(v[i] - v[i - 1]));
    return most;
}

TEST_F(readback_test, a_looping_voice_written_as_a_ring_plays_its_samples_in_order)
{
    std::vector<uint8_t> silence(256, 128);
    voice* v = voice_create(out, 256, silence.data(), 0);
    ASSERT_NE(v, nullptr);
    // 300 bytes at offset 10: the last 256 land from offset (10 + 44) mod 256.
    std::vector<uint8_t> bytes(300);
    for (int i = 0; i < 300; i++)
        bytes[size_t(i)] = uint8_t(i);
    voice_write(v, 300, bytes.data(), 10);
    voice_set_loop(v, true);
    voice_start(v);
    std::vector<int> heard = render(6); // 600 samples: the block more than twice
    // A start fades in at the waveform's first midpoint crossing; from the
    // second time round every sample is heard at full gain.
    for (int i = 256; i < 600; i++) {
        int at = i % 256;
        uint8_t expected = uint8_t(44 + ((at - 54 + 256) % 256)); // byte k of the last 256 sits at 54 + k
        ASSERT_EQ(heard[size_t(i)], std::clamp(int(mixer_gain_entry(31, expected)), -127, 127)) << "sample " << i;
    }
    EXPECT_GT(voice_position(v), 0);
    voice_free(v);
}

TEST_F(readback_test, a_volume_change_waits_for_the_midpoint_and_never_clicks)
{
    std::vector<uint8_t> wave = sine(400, 80, 120);
    voice* v = voice_create(out, 400, wave.data(), 0);
    voice_set_loop(v, true);
    voice_start(v);
    std::vector<int> heard = render(3);
    for (int volume : {8000, 32767, 0, 20000}) {
        voice_set_volume(v, volume);
        std::vector<int> more = render(3);
        heard.insert(heard.end(), more.begin(), more.end());
    }
    // The sine moves at most about 10 a sample at full gain; a switch away
    // from the midpoint would jump by up to 90.
    EXPECT_LE(largest_step(heard), 12);
    // Quiet after the change to 0, loud again after 20000.
    int quiet = 0, loud = 0;
    for (int i = 0; i < 200; i++) {
        quiet = std::max(quiet, std::abs(heard[size_t(1000 + i)]));
        loud = std::max(loud, std::abs(heard[size_t(1300 + i)]));
    }
    EXPECT_EQ(quiet, 0);
    EXPECT_GT(loud, 50);
    voice_free(v);
}

TEST(mixer, a_pan_change_in_stereo_moves_the_sides_without_a_click)
{
    audio a;
    ASSERT_TRUE(mixer_create(a.mix, rate, 2, fragment, 16));
    a.driver = &readback_audio_driver;
    std::vector<uint8_t> wave = sine(400, 80, 120);
    voice* v = mixer_voice_create(a, 400, wave.data(), 0);
    mixer_voice_set_loop(a, *v, true);
    mixer_voice_start(a, *v);
    std::vector<int> left, right;
    auto render = [&] {
        mixer_mix(a.mix);
        for (int i = 0; i < fragment; i++) {
            left.push_back(a.mix.accumulators[2 * i]);
            right.push_back(a.mix.accumulators[2 * i + 1]);
        }
    };
    render();
    render();
    mixer_voice_set_pan(a, *v, voice_pan_left);
    render();
    render();
    EXPECT_LE(largest_step(left), 12);
    EXPECT_LE(largest_step(right), 12);
    int right_late = 0;
    for (int i = 300; i < 400; i++)
        right_late = std::max(right_late, std::abs(right[size_t(i)]));
    EXPECT_EQ(right_late, 0); // hard left: nothing on the right once crossed
    EXPECT_EQ(v->gain[0], 31);
    mixer_destroy(a.mix);
}

TEST_F(readback_test, the_budget_keeps_the_loudest_sides_and_the_rest_stay_in_step)
{
    // 20 voices of a square wave (200 and 56: 72 either side of the midpoint,
    // crossing it every sample) at volumes 1000 .. 20000.
    std::vector<uint8_t> level(64);
    for (size_t i = 0; i < level.size(); i++)
        level[i] = i % 2 ? 56 : 200;
    std::vector<voice*> voices;
    for (int k = 0; k < 20; k++) {
        voice* v = voice_create(out, 64, level.data(), 0);
        voice_set_loop(v, true);
        voice_set_volume(v, 1000 * (k + 1));
        voice_start(v);
        voices.push_back(v);
    }
    render(2);
    int expected = 0;
    for (int k = 4; k < 20; k++) // the sixteen loudest
        expected += mixer_gain_entry(int(int64_t(65535) * 1000 * (k + 1) >> 26), 200);
    EXPECT_EQ(out->mix.sides_heard, 16);
    EXPECT_EQ(out->mix.accumulators[fragment - 2], expected);
    for (voice* v : voices)
        EXPECT_EQ(voice_position(v), voice_position(voices[0])); // the unheard stepped too
    for (voice* v : voices)
        voice_free(v);
}

TEST_F(readback_test, a_voice_that_does_not_loop_ends_and_leaves_the_lists)
{
    std::vector<uint8_t> wave = sine(150, 50, 100);
    voice* v = voice_create(out, 150, wave.data(), 0);
    voice_start(v);
    render(1);
    EXPECT_EQ(voice_position(v), 100);
    render(1);
    EXPECT_EQ(voice_position(v), 0);
    EXPECT_EQ(out->mix.lists[0][31], nullptr);
    std::vector<int> after = render(1);
    for (int s : after)
        EXPECT_EQ(s, 0);
    voice_free(v);
}

TEST(mixer, the_mixahead_queues_one_to_thirty_two_fragments)
{
    const int rows[][2] = {{10, 1}, {125, 8}, {1000, 32}, {0, 1}, {-5, 1}, {2000000000, 32}};
    for (const auto& r : rows)
        EXPECT_EQ(mixer_mixahead_fragments(r[0]), r[1]) << r[0];
}

// However much the option asks to queue, the device's buffer (a power of
// two) never holds more than the queue limit, and holds at least half a
// fragment, so that SDL does not call back for crumbs.
TEST(mixer, the_device_buffer_is_sized_by_the_fragment_within_the_queue_limit)
{
    for (int rate : {8000, 22050, 44100, 48000, 96000})
        for (int mixahead : {0, 10, 125, 200, 1000}) {
            int fragment = rate / mixer_fragments_per_second;
            int fragments = mixer_device_fragments(mixahead);
            int buffer = mixer_device_buffer(fragment, fragments);
            EXPECT_EQ(buffer & (buffer - 1), 0) << buffer;
            EXPECT_LE(buffer * 1000.0 / rate, audio_device_queue_limit_ms) << rate << " " << mixahead;
            EXPECT_GE(2 * buffer, fragment) << rate << " " << mixahead;
            EXPECT_LE(fragments, mixer_mixahead_fragments(mixahead));
        }
    EXPECT_EQ(mixer_device_fragments(10), 1);
    EXPECT_EQ(mixer_device_fragments(1000), 3);
}

// Twenty voices at full volume sum far past the output's range: the limiter
// turns them down so that nothing clips and the gain moves without a jump;
// once nineteen stop, the last one comes back to its own level, which the
// limiter never touches (one voice at full gain fits).
TEST_F(readback_test, the_limiter_turns_a_crowd_down_and_gives_one_voice_back_its_level)
{
    std::vector<std::vector<uint8_t>> waves;
    std::vector<voice*> voices;
    for (int k = 0; k < 20; k++) {
        waves.push_back(sine(400 * (k + 2), 80 + 8 * k, 127));
        voice* v = voice_create(out, int(waves.back().size()), waves.back().data(), 0);
        voice_set_loop(v, true);
        voice_start(v);
        voices.push_back(v);
    }
    std::vector<int> crowd = render(40);
    int loudest = 0;
    for (int s : crowd)
        loudest = std::max(loudest, std::abs(s));
    EXPECT_LE(loudest, int(mixer_limiter_peak));
    EXPECT_GT(loudest, 100); // turned down to the peak, not far below it
    EXPECT_LT(out->mix.limiter_gain, 0.5f);
    // Each sine moves at most 10 a sample; 20 of them at the gain the
    // limiter settles on move less. A gain that jumped would show.
    EXPECT_LE(largest_step(std::vector<int>(crowd.begin() + fragment, crowd.end())), 40);
    for (int k = 1; k < 20; k++)
        voice_free(voices[size_t(k)]);
    render(int(mixer_limiter_release * rate / fragment) + 2);
    EXPECT_FLOAT_EQ(out->mix.limiter_gain, 1);
    std::vector<int> alone = render(4);
    int own = 0;
    for (int s : alone)
        own = std::max(own, std::abs(s));
    EXPECT_EQ(own, std::abs(int(mixer_gain_entry(31, 1)))); // 124: the sine's trough at full gain
    voice_free(voices[0]);
}

TEST_F(readback_test, voices_resample_to_the_output_rate_and_share_blocks)
{
    std::vector<uint8_t> wave = sine(441, 441, 100);
    voice* v = voice_create(out, 441, wave.data(), 44100);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(voice_length(v), 441 * rate / 44100);
    voice* twin = voice_clone(v);
    EXPECT_EQ(voice_length(twin), voice_length(v));
    voice_free(v); // the block stays with the clone
    voice_start(twin);
    voice_set_rate(twin, 1000000); // far past the block in one fragment: it wraps or ends, never overruns
    voice_set_loop(twin, true);
    render(2);
    voice_free(twin);
    EXPECT_EQ(voice_create(out, 0, wave.data(), 0), nullptr);
    std::vector<uint8_t> many(3000, 128);
    EXPECT_EQ(voice_create(out, 3000, many.data(), 1), nullptr); // 8000 × 3000 samples is past the limit
    // A null voice or output is no voice: every operation is a no-op.
    voice_set_volume(nullptr, 5);
    EXPECT_EQ(voice_position(nullptr), 0);
    EXPECT_EQ(voice_create(nullptr, 10, wave.data(), 0), nullptr);
}

} // namespace
