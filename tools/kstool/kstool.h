// kstool, the companion command-line tool: one table of sub-commands on the
// game's own data roots. Each prints plain text for people and scripts,
// exits 0 on success and 1 with a one-line message on standard error.
#pragma once

#include <cstddef>

struct kstool_command {
    const char* name;
    const char* usage; // "kstool NAME ARGS": the first line of --help
    const char* help;  // the rest of --help
    int (*run)(int argc, char** argv); // the arguments after the sub-command's name
};

extern const kstool_command kstool_ls, kstool_cat, kstool_pack, kstool_unpack, kstool_stock, kstool_image,
    kstool_scramble, kstool_ground, kstool_bike, kstool_track, kstool_drop, kstool_ride, kstool_texture, kstool_model,
    kstool_demo, kstool_race, kstool_lines, kstool_learn, kstool_series, kstool_audio, kstool_font, kstool_plate,
    kstool_render, kstool_console, kstool_script, kstool_edit, kstool_client,
    kstool_netfuzz;

// "kstool NAME: <message>\n" on standard error; returns exit code 1.
[[gnu::format(printf, 2, 3)]] int kstool_fail(const kstool_command& c, const char* format, ...);

// A progress line on standard error, rewritten in place; only when standard
// error is a terminal, so that scripts see clean output.
[[gnu::format(printf, 1, 2)]] void kstool_progress(const char* format, ...);
void kstool_progress_end();
// No more progress lines from this process (a child working beside others).
void kstool_progress_mute();

// A content name as the game takes it: "@" optional. Paths that begin with
// '/' or '.' are files of the host, taken as they are.
[[nodiscard]] bool kstool_content_name(const char* arg, char* out, size_t size);

// Builds the file index, with a progress line.
void kstool_list_content();
