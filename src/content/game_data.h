// The start-up check that the shipped content is there: some data root must
// hold the marker archive "zzzz.saf" whose first MiB has the digest built
// into the program.
#pragma once

// The marker archive's digest: 40 hex digits, two per byte in digest order.
extern const char game_data_marker_digest[];
constexpr const char* game_data_marker_name = "zzzz.saf";
constexpr int game_data_marker_span = 1048576; // bytes of the marker that are hashed

// Creates the home folder, starts the log there ("lastlog.txt"), then looks
// for a matching marker archive in each root in order.
[[nodiscard]] bool find_game_data();
