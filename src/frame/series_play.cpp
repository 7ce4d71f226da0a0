/*
 * Runs points-series events as offline races and records their places. game_series_start builds
 * the event's gates and rules, starts it through game_start_race_with, then sets series_active,
 * series_event and series_entered. game_series_tic records the event once its results are final,
 * and game_series_leave records whatever stands before any new start or restart. series_entered is
 * the guard: record clears it, so an entered event is recorded at most once. The list is allocated
 * on the first load, and its titles and broken lines are copied into tables for the menus.
 */
#include "frame/series_play.h"

#include <algorithm>
#include <cstdio>

#include "frame/new_race.h"
#include "frame/version.h"
#include "platform/alloc.h"
#include "platform/log.h"
#include "race/track.h"
#include "series/series.h"
#include "series/series_list.h"

#include <new>

namespace {

series* series_at(const game& g, int index)
{
    // Null when there is no list or the index is outside it, so -1 means no series.
    return g.series && index >= 0 && size_t(index) < g.series->items.count ? &g.series->items[size_t(index)]
                                                                          : nullptr;
}

void record(game& g)
{
    series* s = series_at(g, g.series_active);
    if (!s || !g.series_entered || !g.race || !g.loaded || !g.world || !g.has_track)
        return;
    static series_finisher order[race_rider_limit];
    int human = -1;
    // The first local slot with a bike is passed as the human; -1 when there is none.
    for (int slot = 0; slot < slot_count; slot++)
        if (g.slots[slot].mode == slot_mode::local && g.slots[slot].bike) {
            human = slot;
            break;
        }
    int count = series_finishers_of(*g.race, g.loaded->timing, *g.world, human, order);
    if (series_record_event(*s, order, count))
        log_printf("Recorded '%s' in '%s'\n", s->events[size_t(g.series_event)].title, s->title);
    // Cleared even when series_record_event returns false, so a failed record is not tried again.
    g.series_entered = false;
}

} // namespace

void game_series_load(game& g)
{
    // Placement-new into alloc_or_die memory; game_series_free runs series_list_free and then
    // free_tracked on it.
    if (!g.series)
        g.series = new (alloc_or_die(sizeof(series_list))) series_list;
    series_list_load(*g.series);
    // The tables are rebuilt on each load; a failed push stops the copy, leaving the rest of the
    // list unoffered.
    table_free(g.series_titles);
    for (const series& s : g.series->items)
        if (!table_push(g.series_titles, static_cast<const char*>(s.title)))
            break;
    table_free(g.series_broken);
    for (const series_broken& b : g.series->broken) {
        log_printf("Points series %s is not offered: %s\n", b.name, b.reason);
        if (!table_push(g.series_broken, static_cast<const char*>(b.line)))
            break;
    }
    log_printf("%d points series\n", int(g.series->items.count));
}

void game_series_free(game& g)
{
    if (g.series) {
        series_list_free(*g.series);
        free_tracked(g.series);
    }
    g.series = nullptr;
    table_free(g.series_titles);
    table_free(g.series_broken);
}

bool game_series_start(game& g, int index, bool practice)
{
    series* s = series_at(g, index);
    if (!s)
        return false;
    // Entered once, the event runs until it is recorded: a second enter
    // leaves it as it is.
    if (!practice && g.has_track && g.series_active == index && g.series_entered && s->entered == s->completed)
        return true;
    // s->entered == s->completed means the event entered is the one due now; a new start follows
    // when any part of that check fails.
    int32_t gates[series_gate_count];
    if (!series_gate_setup(*s, gates))
        return false;
    // The event started is the first not yet completed, at index s->completed.
    const series_event& e = s->events[size_t(s->completed)];
    track_load_request rules;
    rules.race_duration = e.minutes * 60 * tics_per_second;
    rules.extra_laps = e.laps;
    rules.practice = false;
    rules.skill = s->skill;
    // Leaving first records a running entered event before the new load replaces it.
    game_series_leave(g);
    if (!game_start_race_with(g, e.track, gates, rules))
        return false;
    g.rules.from_slots = false; // a restart is the same event again, not the gate settings
    g.series_active = index;
    g.series_event = s->completed;
    g.series_entered = !practice;
    // Remembers which event number was entered, or -1 when it is only practised.
    s->entered = practice ? -1 : s->completed;
    return true;
}

void game_series_reset(game& g, int index)
{
    series* s = series_at(g, index);
    if (!s)
        return;
    // Resetting the active series keeps its running event from being recorded.
    if (g.series_active == index)
        g.series_entered = false;
    series_reset(*s);
}

bool game_series_restart(game& g)
{
    // Saved before game_series_leave sets series_active to -1; a practice restart stays practice.
    int index = g.series_active;
    bool practice = !g.series_entered;
    game_series_leave(g);
    return game_series_start(g, index, practice);
}

void game_series_tic(game& g)
{
    if (g.series_entered && g.race && g.race->results_final)
        record(g);
}

void game_series_leave(game& g)
{
    record(g);
    if (series* s = series_at(g, g.series_active))
        s->entered = -1;
    g.series_active = -1;
    g.series_event = -1;
    g.series_entered = false;
}

const char* game_series_event_title(const game& g)
{
    const series* s = series_at(g, g.series_active);
    // Null without a track, outside a series, or when the event index is out of range.
    if (!s || !g.has_track || g.series_event < 0 || size_t(g.series_event) >= s->events.count)
        return nullptr;
    return s->events[size_t(g.series_event)].title;
}

void game_series_footer(const game& g, int index, char* out, int size)
{
    const series* s = series_at(g, index);
    if (!s || size <= 0)
        return;
    // completed equal to events.count means every event is done. %.900s caps the title's length in
    // the line.
    if (s->completed < int(s->events.count)) {
        const series_event& e = s->events[size_t(s->completed)];
        snprintf(out, size_t(size), "Next Event: %.900s (%d of %d)", e.title, s->completed + 1,
                 int(s->events.count));
    } else {
        snprintf(out, size_t(size), "%.900s Final Standings", s->title);
    }
}

bool game_series_standings(const game& g, int index, int page, series_standings& out)
{
    const series* s = series_at(g, index);
    if (!s)
        return false;
    series_standings_fill(*s, g.config.setup.number.text, page, out);
    return true;
}

void game_series_standings_extent(const game& g, int index, int& rows, int& round_pages, int& latest_page)
{
    rows = 0;
    round_pages = 1;
    latest_page = 0;
    const series* s = series_at(g, index);
    if (!s)
        return;
    // One row per robot plus the human.
    rows = s->robot_count + 1;
    // Ceiling division with a floor of one page: at 8 rounds per page, 17 rounds give (17 + 7) / 8
    // = 3 pages, and 0 rounds give 1.
    round_pages = std::max(1, (series_round_count(*s) + series_rounds_per_page - 1) / series_rounds_per_page);
    latest_page = series_latest_page(*s);
}
