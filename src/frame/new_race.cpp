/*
 * Starts offline races from a per-gate set-up array. The New Race and Quick Race entries build
 * that array, either from the gate settings or as a fixed player-plus-robots line-up, together
 * with a track_load_request. They hand both to game_start_race_with, which resets any connection,
 * plans each rider and loads the track. The gate settings and the set-up array convert both ways,
 * so a successful New Race can write a rotated line-up back into the settings for the next start.
 */
#include "frame/new_race.h"
#include "net/client.h"

#include "frame/demos.h"
#include "frame/track_start.h"
#include "frame/version.h"
#include "autopilot/pilots.h"
#include "platform/log.h"
#include "platform/messages.h"

namespace {

// The set-up values 0 and 1; a value of gate_setup::robot or above asks for a robot, and any other
// value plans nothing.
constexpr int gate_empty = 0, gate_human = 1;

} // namespace

void lineup_rotate(const int32_t in[race_setup_gates], int n, int32_t out[race_setup_gates])
{
    // Brings n into 0 ... race_setup_gates - 1 so that negative shifts work: with G gates, n = -1
    // gives ((-1 % G) + G) % G = G - 1, so gate 0's entry lands in the last gate.
    n = ((n % race_setup_gates) + race_setup_gates) % race_setup_gates;
    for (int g = 0; g < race_setup_gates; g++)
        out[(g + n) % race_setup_gates] = in[g];
}

void race_setup_from_gates(const config_settings& c, int32_t out[race_setup_gates])
{
    // Gates past start_gate_slots have no setting and read as empty.
    for (int g = 0; g < race_setup_gates; g++)
        out[g] = g < start_gate_slots ? c.slots[g].index : gate_empty;
}

void race_setup_to_gates(const int32_t setup[race_setup_gates], config_settings& c)
{
    for (int g = 0; g < start_gate_slots; g++) {
        choice_setting& slot = c.slots[g];
        // An index outside the setting's 0 ... count - 1 is stored as empty. Gates past
        // start_gate_slots are never written back.
        slot.index = setup[g] >= 0 && setup[g] < slot.count ? setup[g] : gate_empty;
    }
}

bool game_start_race_with(game& g, const char* track, const int32_t setup[race_setup_gates],
                          const track_load_request& rules)
{
    // Fails before touching the connection or the robots when there is no world or the track name
    // is empty.
    if (!g.world || !track[0])
        return false;
    // Offline from here on.
    if (g.net)
        net_reset(*g.net);
    g.online = false;
    g.spectating = false;
    // The robots of the race are drawn with the load's random numbers; a game
    // without robot riders (on a host for tests) plans them all the same.
    static pilots spare;
    pilots& drawn = g.robots ? *g.robots : spare;
    pilots_begin_load(drawn, track_seed(), g.settings.practice, g.settings.verbosity);
    // True only when the game's own robot set did the drawing; it is cleared again if the load
    // fails.
    g.load_prepared = g.robots != nullptr;
    const setup_settings& s = g.config.setup;
    // Static, so the pointer stored in the player's plan outlives this call, as does the static
    // plans array.
    static bike_setup player_setup;
    player_setup = setup_bike_values(s);
    static rider_plan plans[race_setup_gates];
    int count = 0, robots = 0;
    bool player = false;
    // Gates are scanned in order, so the lowest Human gate gets the local rider and any later
    // Human gate is skipped.
    for (int gate = 0; gate < race_setup_gates; gate++) {
        int value = setup[gate];
        if (value == gate_empty)
            continue;
        if (value == gate_human && player) {
            // One player offline: a second Human gate stays empty, and says so.
            message_show("Gate %d stays empty: one player rides offline", gate + 1);
            continue;
        }
        if (value == gate_human) {
            plans[count++] = {gate, rider_role::local, choice_name(s.bike), s.number.text, &player_setup};
            player = true;
        } else if (value >= int(gate_setup::robot)) {
            plans[count++] = pilots_plan_robot(drawn, gate, value);
            robots++;
        }
    }
    if (!game_load_race(g, track, rules, plans, count)) {
        g.load_prepared = false;
        return false;
    }
    // Marks that a restart rebuilds the gates from the gate settings; Quick Race and series starts
    // clear it after this returns.
    g.rules.from_slots = true;
    if (g.config.record.index == 1)
        game_begin_recording(g);
    log_printf("New race on '%s': %d riders, %d robots\n", track, count, robots);
    return true;
}

namespace {

// The minutes, laps and robot skill of the New Race settings.
track_load_request new_race_rules(const config_settings& c)
{
    track_load_request rules;
    // Minutes to tics: 5 minutes gives 5 * 60 * tics_per_second.
    rules.race_duration = int32_t(c.minutes.value) * 60 * tics_per_second;
    rules.extra_laps = int32_t(c.laps.value);
    // Neither minutes nor laps: a race that never ends, timed like practice.
    rules.practice = rules.race_duration == 0 && rules.extra_laps == 0;
    rules.skill = robot_skill(c.skill.index);
    return rules;
}

} // namespace

bool game_start_race_on(game& g, const char* track)
{
    const config_settings& c = g.config;
    int32_t setup[race_setup_gates];
    race_setup_from_gates(c, setup);
    if (!game_start_race_with(g, track, setup, new_race_rules(c)))
        return false;
    // The rotation goes into the gate settings only after a successful start, so the race just
    // loaded keeps the unrotated line-up and the next New Race uses the rotated one.
    if (g.settings.rotate_lineup != 0) {
        int32_t rotated[race_setup_gates];
        lineup_rotate(setup, g.settings.rotate_lineup, rotated);
        race_setup_to_gates(rotated, g.config);
    }
    return true;
}

bool game_start_race(game& g) { return game_start_race_on(g, choice_name(g.config.track)); }

bool game_start_quick_race_on(game& g, const char* track)
{
    // Zero-initialised, so gates past start_gate_slots stay empty.
    int32_t setup[race_setup_gates] = {};
    setup[0] = gate_human;
    for (int gate = 1; gate < start_gate_slots; gate++)
        setup[gate] = int(gate_setup::robot);
    if (!game_start_race_with(g, track, setup, new_race_rules(g.config)))
        return false;
    // Neither flag reads the gate settings: a restart repeats the Quick Race.
    g.rules.from_slots = false;
    g.rules.quick = true;
    return true;
}

bool game_start_quick_race(game& g) { return game_start_quick_race_on(g, choice_name(g.config.track)); }
