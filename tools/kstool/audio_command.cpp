// kstool audio: the level and pitch of a sound recording of the game's
// (16-bit little-endian mono at 88,320 Hz), one line per window.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kstool/audio_analysis.h"
#include "kstool/bike_run.h"
#include "kstool/kstool.h"

namespace {

// Files carry no header, so this rate is the only link between sample counts and seconds: a sample
// at index 88320 is at t = 1.00.
constexpr int recording_rate = 88320;
// Caps --window at an hour, which keeps per_window at about 318 million samples or fewer.
constexpr double window_limit = 3600;

int run_audio(int argc, char** argv)
{
    const char* file = nullptr;
    double window = 0.25;
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "--window") == 0) {
            // The pre-increment takes the value, so the loop does not read it again as an
            // argument; the negated test also refuses zero and negative values.
            if (i + 1 >= argc || !kstool_number(argv[++i], window) || !(window > 0) || window > window_limit)
                return kstool_fail(kstool_audio, "--window takes seconds above 0, at most %.0f", window_limit);
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            return kstool_fail(kstool_audio, "unknown option '%s'", argv[i]);
        } else if (!file) {
            // Any argument without two leading dashes, a lone "-" included, is taken as the file
            // name.
            file = argv[i];
        } else {
            return kstool_fail(kstool_audio, "one file only");
        }
    }
    if (!file)
        return kstool_fail(kstool_audio, "no file given");
    FILE* f = fopen(file, "rb");
    if (!f)
        return kstool_fail(kstool_audio, "can't open '%s'", file);
    std::vector<int16_t> samples;
    uint8_t pair[2];
    // Bytes are read in pairs, low byte first; the casts turn bytes FF FF into -1. A trailing odd
    // byte is dropped.
    while (fread(pair, 1, 2, f) == 2)
        samples.push_back(int16_t(uint16_t(pair[0] | pair[1] << 8)));
    // Read before fclose, because the stream's error flag cannot be asked once it is closed;
    // reaching end of file alone is not an error.
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed)
        return kstool_fail(kstool_audio, "can't read '%s'", file);
    // Rounded to whole samples and never below one: 0.25 s gives 22080 samples, while 1e-6 s
    // rounds to 0 and becomes 1.
    size_t per_window = size_t(std::max(1.0, std::round(window * recording_rate)));
    for (size_t at = 0; at < samples.size(); at += per_window) {
        // The last window takes only what is left, and audio_analyse is given that shorter length.
        size_t n = std::min(per_window, samples.size() - at);
        audio_window w = audio_analyse(samples.data() + at, n, recording_rate);
        printf("%.2f %.4f %.1f\n", double(at) / recording_rate, w.rms, w.f0);
        kstool_progress("%.1f s", double(at) / recording_rate);
    }
    // Runs even when the file is empty and no line was printed.
    kstool_progress_end();
    return 0;
}

} // namespace

const kstool_command kstool_audio = {
    "audio",
    "kstool audio FILE [--window SECONDS]",
    "Reads FILE as the game and kstool ride write sound with --record-audio (16-bit\n"
    "little-endian mono at 88,320 Hz, no header) and prints one line per window of\n"
    "SECONDS (default 0.25):\n"
    "  t rms f0\n"
    "t the window's start in seconds; rms of its samples in full-scale units; f0\n"
    "its fundamental in Hz, the strongest periodicity by autocorrelation between\n"
    "10 and 2,000 Hz, with periods up to half the window (0 only in silence). An\n"
    "engine's f0 is its firing rate: rpm / 120 for a four-stroke (12.5 Hz at a\n"
    "1,500 rpm idle), rpm / 60 for a two-stroke.\n",
    run_audio};
