#include "frame/new_race.h"

#include "frame/demos.h"
#include "frame/track_start.h"
#include "frame/version.h"
#include "platform/log.h"
#include "platform/messages.h"

namespace {

constexpr int gate_empty = 0, gate_human = 1;

} // namespace

void lineup_rotate(const int32_t in[race_setup_gates], int n, int32_t out[race_setup_gates])
{
    n = ((n % race_setup_gates) + race_setup_gates) % race_setup_gates;
    for (int g = 0; g < race_setup_gates; g++)
        out[(g + n) % race_setup_gates] = in[g];
}

void race_setup_from_gates(const config_settings& c, int32_t out[race_setup_gates])
{
    for (int g = 0; g < race_setup_gates; g++)
        out[g] = g < start_gate_slots ? c.slots[g].index : gate_empty;
}

void race_setup_to_gates(const int32_t setup[race_setup_gates], config_settings& c)
{
    for (int g = 0; g < start_gate_slots; g++) {
        choice_setting& slot = c.slots[g];
        slot.index = setup[g] >= 0 && setup[g] < slot.count ? setup[g] : gate_empty;
    }
}

bool game_start_race(game& g)
{
    // Offline from here on.
    g.online = false;
    g.spectating = false;
    const config_settings& c = g.config;
    int32_t setup[race_setup_gates];
    race_setup_from_gates(c, setup);

    track_load_request rules;
    rules.race_duration = int32_t(c.minutes.value) * 60 * tics_per_second;
    rules.extra_laps = int32_t(c.laps.value);
    rules.practice = rules.race_duration == 0 && rules.extra_laps == 0;

    const setup_settings& s = c.setup;
    bike_setup player_setup = setup_bike_values(s);
    static rider_plan plans[race_setup_gates];
    int count = 0, robots = 0;
    bool player = false;
    for (int gate = 0; gate < race_setup_gates; gate++) {
        if (setup[gate] == gate_empty || (setup[gate] == gate_human && player))
            continue; // one player offline: a second Human gate stays empty
        if (setup[gate] == gate_human) {
            plans[count++] = {gate, rider_role::local, choice_name(s.bike), s.number.text, &player_setup};
            player = true;
        } else {
            plans[count++] = {gate, rider_role::robot, choice_name(s.bike), "", nullptr};
            robots++;
        }
    }
    const char* track = choice_name(c.track);
    if (!track[0] || !game_load_race(g, track, rules, plans, count))
        return false;
    if (c.record.index == 1)
        game_begin_recording(g);
    if (g.settings.rotate_lineup != 0) {
        int32_t rotated[race_setup_gates];
        lineup_rotate(setup, g.settings.rotate_lineup, rotated);
        race_setup_to_gates(rotated, g.config);
    }
    log_printf("New race on '%s': %d riders, %d robots\n", track, count, robots);
    return true;
}
