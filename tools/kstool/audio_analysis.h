// What a recording of sound says: its level and its fundamental, window by
// window. kstool audio prints these for files of --record-audio; the tests
// check the engine's pitch with them.
#pragma once

#include <cstddef>
#include <cstdint>

// Hz: an idling four-stroke fires 12.5 times a second
constexpr double analysis_f0_lowest = 10, analysis_f0_highest = 2000;
constexpr double analysis_silence = 1e-3; // rms in full-scale units below which f0 is 0

struct audio_window {
    double rms = 0; // full-scale units
    double f0 = 0;  // Hz, 0 in silence
};

// Root mean square over 32768, and the strongest periodicity by normalised
// autocorrelation between 10 and 2,000 Hz (periods up to half the window):
// of the peaks within a tenth of the strongest, the shortest period, so that
// a period twice as long that fits as well is not taken for the fundamental.
// f0 is 0 only in silence (or in a window too short to hold any period).
audio_window audio_analyse(const int16_t* samples, size_t count, int rate);
