// The configuration file "@config" in the home folder and bike setup files
// "@setups/<name>". Both are written whole under a temporary name and renamed
// into place, so that a failed save never leaves a truncated file and the
// previous good copy survives.
#pragma once

#include "records/config.h"

// Reads "@config" when it exists; lines it does not understand change nothing.
void read_config(config_settings& c);
// False (and the file untouched) when it cannot be written.
[[nodiscard]] bool write_config(const config_settings& c);

struct content_file;
// Writes name + ".tmp" with the given writer, then renames it over name; on
// failure the temporary file is removed and name keeps its previous content.
[[nodiscard]] bool write_whole(const char* name, bool (*write)(const void* record, content_file* f),
                               const void* record);

// folder ("@keycam/") + the argument with surrounding white space removed;
// false for an empty name or one that could reach outside the folder ('/',
// '\', "..").
[[nodiscard]] bool home_file_name(const char* folder, const char* argument, char* out, size_t size);
// "@setups/" + the argument with surrounding white space removed; false for an
// empty name or one that could reach outside the folder ('/', '\', "..").
[[nodiscard]] bool setup_file_name(const char* argument, char* out, size_t size);
// Every line of the file offered to parse_setup_line; config keys are ignored.
// False when the file cannot be opened.
[[nodiscard]] bool read_setup(setup_settings& s, const char* argument);
[[nodiscard]] bool write_setup(const setup_settings& s, const char* argument);
