// What the flag marshals show, decided every drawn frame from the race: the
// start flagger's frames and its walk off the line, the finish flagger's
// boards, and the course flaggers' warning flags for riders who are down.
#include <cstdio>

#include "race/riders.h"

namespace {

constexpr double tic_seconds = 1.0 / 128;
constexpr double walk_starts = 6; // seconds into the race

void show(table<billboard>& list, int index, const char* texture)
{
    if (index >= 0 && size_t(index) < list.count)
        snprintf(list[size_t(index)].texture, object_name_size, "%s", texture);
}

void start_flagger_update(track& t, const race_state& race)
{
    const start_flagger& s = t.flag.start;
    if (!t.flag.has_start || s.billboard < 0 || size_t(s.billboard) >= t.billboards.count)
        return;
    show(t.billboards, s.billboard, s.frames[start_flagger_frame(race, s.walk_duration)]);
    // From 6 s on it walks from its rest position to the walk-off position,
    // standing on the ground all the way.
    double walked = race.race_tic * tic_seconds - walk_starts;
    double f = walked <= 0 ? 0 : s.walk_duration <= 0 || walked >= s.walk_duration ? 1 : walked / s.walk_duration;
    billboard& b = t.billboards[size_t(s.billboard)];
    b.position[0] = float(s.rest[0] + f * (s.walk_off[0] - s.rest[0]));
    b.position[2] = float(s.rest[2] + f * (s.walk_off[2] - s.rest[2]));
    b.y_offset = float(s.rest[1] + f * (s.walk_off[1] - s.rest[1]));
    b.position[1] = terrain_height(t.ground, b.position[0], b.position[2]) + b.y_offset;
}

} // namespace

void flaggers_update(track& t, const race_state& race, physics_world& w)
{
    start_flagger_update(t, race);
    if (t.flag.has_finish)
        show(t.billboards, t.flag.finish.billboard, t.flag.finish.frames[finish_flagger_frame(race, t.timing)]);

    timing_gates& timing = t.timing;
    for (timing_gate& g : timing.gates)
        g.warning = 0;
    if (timing.gates.count > 0 && timing.first_lap.count > 0 && timing.normal_lap.count > 0)
        for (const running_order_entry& e : race.order) {
            // Online, a rider whose state comes from the server is not ours to flag.
            if (race.online && !race.riders[e.slot].local)
                continue;
            const bike* b = world_bike(w, e.slot);
            if (b && bike_crashed(*b))
                timing.gates[size_t(timing_entry_gate(timing, e.position))].warning = 1;
        }
    for (const course_flagger& c : t.flag.course) {
        bool warn = false;
        for (int gate : c.gates)
            warn = warn || (gate >= 0 && size_t(gate) < timing.gates.count && timing.gates[size_t(gate)].warning);
        show(t.billboards, c.billboard, warn ? c.warning : c.normal);
    }
}
