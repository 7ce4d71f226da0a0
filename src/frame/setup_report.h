// The setup-change report: every 5 seconds of run clock, and once when the
// loop is leaving, the bike-setup keys changed since the last report are said
// as "[SPAM] Setup change " and a character per key (the key's letter where it
// changed, '-' elsewhere): as a chat line while connected, as a message
// offline (where the spam filter may hide it).
#pragma once

#include <cstddef>

#include "frame/game.h"

constexpr double setup_report_interval = 5; // seconds of run clock

void setup_lines_take(const setup_settings& s, setup_lines& out);
// The report's text for two takes of the same setup; false when nothing changed.
bool setup_report_text(const setup_lines& before, const setup_lines& now, char* out, size_t size);

// Start-up: the current values become the last reported.
void game_setup_report_start(game& g);
// From the main loop: reports when the interval has passed, or at once when leaving.
void game_setup_report(game& g, bool leaving);
