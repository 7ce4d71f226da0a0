/*
 * Console commands that read and write named setups, and a speed gate that decides whether a
 * changed setup may reach the bike.
 */
#include "records/setup_commands.h"

#include "platform/messages.h"
#include "records/config_file.h"

namespace {

constexpr double resting_speed = 0.125; // ft/s: faster and the mechanic refuses
constexpr double refusal_window = 10;   // seconds between a refusal and its message

} // namespace

bool setup_command_read(setup_settings& s, setup_skins& skins, const char* argument)
{
    if (!read_setup(s, argument)) {
        message_show("Error reading setup");
        return false;
    }
    (void)setup_skins_rebuild_bike(skins, s);
    // This runs after the bike list is rebuilt, so pending skin names are matched against the list
    // of the bike just read.
    setup_skins_resolve(s);
    message_show("Setup updated");
    return true;
}

bool setup_command_write(const setup_settings& s, const char* argument)
{
    bool ok = write_setup(s, argument);
    message_show(ok ? "Setup written" : "Error writing setup");
    return ok;
}

bool mechanic_may_apply(mechanic& m, double bike_speed, double run_clock)
{
    if (bike_speed <= resting_speed)
        return true;
    // The first refusal stays silent, since last_refusal starts far in the past. With refusals at
    // 3 s and 8 s, the message shows on the second.
    if (run_clock - m.last_refusal < refusal_window)
        message_show("Settings not applied.  Mechanic can't keep up error.");
    m.last_refusal = run_clock;
    return false;
}
