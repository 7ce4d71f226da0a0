/*
 * Holds the robots' and line learners' state for one race. pilots_begin_load clears it and draws
 * the robot order from the seed, and pilots_plan_robot then picks each robot from that order.
 * pilots_start binds the track, race and world, gives each robot slot its style and pace, and
 * hooks the world's realign and finish callbacks to this object. Each tic, pilots_drive runs
 * before the bike update and pilots_after_bikes after it, until pilots_stop unhooks and clears
 * everything.
 */
#include "autopilot/pilots.h"

#include "autopilot/line_learner.h"
#include "autopilot/robot_drive.h"
#include "race/results.h"
#include "race/riders.h"

namespace {

// Each robot's line and each learner buffer is freed before its state is reset to defaults, so
// resetting leaks no table.
void forget(pilots& p)
{
    for (robot_state& r : p.robots) {
        table_free(r.line);
        r = robot_state{};
    }
    for (learner_state& l : p.learners) {
        for (table<line_point>& b : l.buffer)
            table_free(b);
        l = learner_state{};
    }
}

// A robot heads for its next line point when it has one; everyone else for
// the racing line or the next gate.
bool realign_target(const bike& b, void* user, double out[3])
{
    const pilots& p = *static_cast<const pilots*>(user);
    // pilots_robot gives null for slots that are not robots, so only a robot whose target index
    // lies inside its line heads for a line point.
    if (const robot_state* r = pilots_robot(p, b.slot)) {
        if (r->target >= 0 && size_t(r->target) < r->line.count) {
            const line_point& q = r->line[size_t(r->target)];
            out[0] = q.x;
            out[1] = q.y;
            out[2] = q.z;
            return true;
        }
    }
    return p.race && race_realign_target(*p.race, b, out);
}

bool rider_finished(const bike& b, void* user)
{
    const pilots& p = *static_cast<const pilots*>(user);
    return p.race && race_rider_finished_timed(*p.race, b);
}

} // namespace

void pilots_begin_load(pilots& p, uint32_t seed, bool practice, int verbosity)
{
    forget(p);
    mt19937_seed(p.random, seed);
    robot_order_draw(p.random, p.order);
    p.robot_gates = 0;
    p.practice = practice;
    p.verbosity = verbosity;
    p.t = nullptr;
    p.race = nullptr;
    p.world = nullptr;
}

rider_plan pilots_plan_robot(pilots& p, int slot, int setup)
{
    // robot_gates counts the robots planned so far, so each call takes the next draw from the
    // order; only pilots_begin_load sets it back to 0.
    int index = robot_choose(p.order, p.robot_gates++, setup);
    const robot_entry& e = robot_catalogue()[index];
    if (slot >= 0 && slot < race_rider_limit)
        p.robots[slot].robot = index;
    return {slot, rider_role::robot, e.model, e.number, nullptr};
}

void pilots_robot_skins(const pilots& p, int slot, char out[robot_skin_count][robot_skin_name_size])
{
    const robot_state* r = slot >= 0 && slot < race_rider_limit ? &p.robots[slot] : nullptr;
    if (r && r->robot >= 0) {
        robot_skin_names(robot_catalogue()[r->robot], out);
        return;
    }
    for (int k = 0; k < robot_skin_count; k++)
        out[k][0] = 0;
}

void pilots_start(pilots& p, track& t, race_state& race, physics_world& w)
{
    p.t = &t;
    p.race = &race;
    p.world = &w;
    for (int slot = 0; slot < race_rider_limit; slot++) {
        robot_state& r = p.robots[slot];
        // A slot with no robot rider, no bike or no planned catalogue index gets style none, which
        // pilots_drive, pilots_robot and the line learner all treat as no robot.
        if (!race.riders[slot].robot || !world_bike(w, slot) || r.robot < 0) {
            r.style = personality::none;
            continue;
        }
        // In practice every robot is a tester, whatever its catalogue style.
        r.style = p.practice ? personality::tester : robot_catalogue()[r.robot].style;
        r.pace = robot_pace(r.robot, world_bike(w, slot)->m->engine_class);
    }
    // The world calls back with &p, so p must stay alive until pilots_stop removes this hook.
    w.race = {realign_target, rider_finished, &p};
}

void pilots_stop(pilots& p)
{
    // The hook is cleared only while it still points at this object, so a hook set by another
    // pilots stays.
    if (p.world && p.world->race.user == &p)
        p.world->race = {};
    forget(p);
    p.t = nullptr;
    p.race = nullptr;
    p.world = nullptr;
}

void pilots_free(pilots& p) { pilots_stop(p); }

void pilots_drive(pilots& p)
{
    if (!p.world || !p.t || !p.race)
        return;
    for (int slot = 0; slot < race_rider_limit; slot++) {
        robot_state& r = p.robots[slot];
        bike* b = world_bike(*p.world, slot);
        if (b && r.style != personality::none)
            robot_drive(p, *b, r);
    }
}

void pilots_after_bikes(pilots& p)
{
    if (!p.world || !p.t || !p.race)
        return;
    physics_world& w = *p.world;
    race_state& race = *p.race;
    race.race_tic = w.race_tic;
    bool passed = false;
    for (int slot = 0; slot < race_rider_limit; slot++)
        if (bike* b = world_bike(w, slot))
            passed = line_learner(p, *b) >= 0 || passed;
    // Results are rebuilt only on tics when some rider passed a timing position.
    if (passed)
        results_rebuild(race, p.t->timing, w, p.t->folder);
    race_start_gates(*p.t, race);
}

const robot_state* pilots_robot(const pilots& p, int slot)
{
    if (slot < 0 || slot >= race_rider_limit || p.robots[slot].style == personality::none)
        return nullptr;
    return &p.robots[slot];
}
