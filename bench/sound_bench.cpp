// Engine sound and mixing: 1, 8, 40 and 160 engines synthesised for one
// second on the stock sound tables, against a bare sixteen-tap feedback
// filter over the same samples, fed a steady pulse train as the grains feed
// the pipe (the pipe alone, the floor of the synthesis; an input that died
// away would ring down into denormal floats and time those instead); and one
// second of 40 voices mixed, limiter included, at the device's rate with the
// default budget of 16.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "content/data_roots.h"
#include "content/file_index.h"
#include "platform/audio.h"
#include "platform/messages.h"
#include "sound/engine_sound.h"

namespace {

constexpr int voices_mixed = 40;
constexpr int frame_samples = 735; // a frame of 60 a second

struct sound_roots {
    std::string home;
    sound_roots()
    {
        home = (std::filesystem::temp_directory_path() / ("kssoundbench-" + std::to_string(getpid()))).string();
        setenv("KS_HOME", KS_GAME_DIR, 1);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        unsetenv("VELT_OPTIONS");
        messages().listener = [](const char*) {};
        data_roots_free();
        (void)file_index_build();
    }
    ~sound_roots()
    {
        engine_sound_free_banks();
        file_index_free();
        data_roots_free();
        std::filesystem::remove_all(home);
    }
};

void BM_synthesise_engines_one_second(benchmark::State& state)
{
    const int engines = int(state.range(0));
    sound_roots roots;
    audio* out = audio_open_readback(88320, 690);
    auto sounds = std::make_unique<engine_sounds>();
    sounds->out = out;
    const char* classes[] = {"250f", "450f", "125", "250", "50"};
    for (int i = 0; i < engines; i++) {
        engine_sound_init(*sounds, i, nullptr, nullptr);
        engine_sound& e = sounds->slot[i];
        e.params = engine_sound_template(classes[i % 5]);
        char name[64];
        snprintf(name, sizeof name, "@default%s.braap", classes[i % 5]);
        if (!braap_read(name, e.params) || !e.params.table || e.params.table->rows < 2)
            state.SkipWithError("the stock descriptions are missing");
    }
    for (auto _ : state)
        for (int i = 0; i < engines; i++) {
            engine_sound& e = sounds->slot[i];
            for (int s = 0; s < engine_sound_rate; s += frame_samples)
                engine_sound_synthesise(e, {float(6000 + 50 * i), e.params.high_torque * 0.8f}, frame_samples);
        }
    // Seconds of that many engines made per second: the multiple of real time.
    state.counters["times_real_time"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    engine_sound_free_all(*sounds);
    audio_close(out);
}
BENCHMARK(BM_synthesise_engines_one_second)->Arg(1)->Arg(8)->Arg(40)->Arg(160)->Unit(benchmark::kMillisecond);

// The pipe alone: sixteen taps of a 32,768-sample ring, the same samples,
// fed a pulse every 480 samples (a 250F's firing at 11,000 rpm) so that the
// ring never decays.
void BM_bare_sixteen_tap_filter(benchmark::State& state)
{
    const int engines = int(state.range(0));
    std::vector<float> ring(engine_ring_size, 0.0f);
    int32_t delay[pipe_tap_count];
    float gain[pipe_tap_count];
    for (int k = 0; k < pipe_tap_count; k++) {
        delay[k] = engine_ring_size - (386 - 5 * k);
        gain[k] = -0.05f;
    }
    uint32_t w = 0;
    for (auto _ : state) {
        for (int e = 0; e < engines; e++)
            for (int i = 0; i < engine_sound_rate; i++) {
                float x = i % 480 < 24 ? 0.5f : 0.0f;
                for (int k = 0; k < pipe_tap_count; k++)
                    x += gain[k] * ring[(w + uint32_t(delay[k])) & (engine_ring_size - 1)];
                ring[w] = x;
                w = (w + 1) & (engine_ring_size - 1);
            }
        benchmark::DoNotOptimize(ring.data());
    }
    state.counters["times_real_time"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_bare_sixteen_tap_filter)->Arg(1)->Arg(8)->Arg(40)->Arg(160)->Unit(benchmark::kMillisecond);

void BM_mix_40_voices_one_second(benchmark::State& state)
{
    unsetenv("VELT_OPTIONS");
    const int rate = 22050, fragment = rate / 64;
    audio* out = audio_open_readback(rate, fragment);
    std::vector<uint8_t> wave(engine_ring_size);
    for (size_t i = 0; i < wave.size(); i++)
        wave[i] = uint8_t(128 + ((i * 37) % 200) - 100);
    std::vector<voice*> voices;
    for (int i = 0; i < voices_mixed; i++) {
        voice* v = voice_create(out, engine_ring_size, wave.data(), 0);
        voice_set_loop(v, true);
        voice_set_rate(v, 44100 + 300 * i);
        voice_set_volume(v, 800 * (i + 1));
        voice_start(v);
        voices.push_back(v);
    }
    for (auto _ : state)
        for (int f = 0; f < 64; f++)
            benchmark::DoNotOptimize(audio_render_fragment(out));
    // Seconds of a core per second of sound.
    state.counters["core_share"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    for (voice* v : voices)
        voice_free(v);
    audio_close(out);
}
BENCHMARK(BM_mix_40_voices_one_second)->Unit(benchmark::kMillisecond);

} // namespace
