// The bike-setup side of the console: reading and writing named setups, and
// the mechanic who will not change a moving bike.
#pragma once

#include "records/config.h"
#include "records/skins.h"

// readsetup: the setup file's keys replace the current ones, the bike's
// graphics list follows the bike and the pending skins are chosen. Shows
// "Setup updated" or "Error reading setup".
bool setup_command_read(setup_settings& s, setup_skins& skins, const char* argument);
// writesetup: shows "Setup written" or "Error writing setup".
bool setup_command_write(const setup_settings& s, const char* argument);

// A changed setup reaches the bike only while it is (nearly) at rest. A
// refusal less than 10 s after the previous one says so; every refusal
// restarts the 10 seconds.
struct mechanic {
    double last_refusal = -1e9; // run clock, seconds
};
bool mechanic_may_apply(mechanic& m, double bike_speed, double run_clock);
