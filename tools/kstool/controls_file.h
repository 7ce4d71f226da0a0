// What `kstool ride` and `kstool race` read for a rider of their own: a file
// of controls over time and a setup file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bike/rider.h"
#include "kstool/kstool.h"
#include "records/config.h"
#include "util/table.h"

// One line of the controls file: from time t on, the nine entries.
struct control_line {
    double t;
    float v[bike_input_count];
};

// Lines "t steer throttle front_brake rear_brake shift clutch dab back_up
// lean"; '#' starts a comment; times may not go backwards. 0, or the exit
// status of the message printed.
int read_controls_file(const kstool_command& c, const char* path, table<control_line>& out);
// The setup a new player gets, with the lines of a setup file (when given)
// on top. 0, or the exit status of the message printed.
int read_setup_file(const kstool_command& c, const char* path, config_settings& config);
// The controls in force at time t: lines up to t taken in order from `next`
// on; a line's shift is one request, held for its first tic only.
void controls_at(const table<control_line>& lines, double t, size_t& next, float held[bike_input_count]);

// KS_SEED when set, else the clock's seconds.
uint32_t kstool_seed();
