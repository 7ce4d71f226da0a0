/*
 * Computes a points series' derived results: start gates for the next event, recorded finishing
 * positions, per-round rankings, championship totals, and the paged standings table and its text.
 * series_record_event and series_reset change the completed count and then recompute round
 * positions and rewrite the standings file, which keeps round_positions in step with positions. An
 * event whose round points start above 0 closes a round, and the motos since the previous such
 * event make up that round. Only closing events add championship points. Rider index n, after the
 * robots, is the human throughout.
 */
#include "series/series.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "content/content_file.h"
#include "race/results.h"

namespace {

// The start gates of later events, filled in this order by the riders of the
// previous event from its last place on: every second gate for small fields,
// from the middle outwards for larger ones.
constexpr int small_field = 14; // robots at most for the small table
// Index k is the k-th rider in last-place-first order. A field of n ≤ 14 robots has n + 1 riders
// and so uses at most all 15 entries.
constexpr int small_gates[] = {6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34};
// Larger fields fan out from gate 10: the previous event's last rider starts at 10, the next at 9,
// then 11, and so on.
constexpr int large_gates[] = {10, 9, 11, 8, 12, 7, 13, 6, 14, 5, 15, 4, 16, 3, 17, 2, 18, 1, 19, 0};
static_assert(std::size(small_gates) == small_field + 1);

// Gate k of the order for a field of n robots; past the table the gates run
// on from its end (20, 21, ...), so that no field overruns it.
int gate_of(int n, int k)
{
    if (n <= small_field)
        return small_gates[k];
    int table = int(std::size(large_gates));
    // Beyond 20 riders the gate equals k, so the 21st rider (k = 20) takes gate 20, which the
    // table's order leaves free.
    return k < table ? large_gates[k] : k;
}

int points_at(const int (&table)[series_points_count], int position)
{
    // Positions outside the table, including -1 for an unrecorded rider, score 0.
    return position >= 0 && position < series_points_count ? table[position] : 0;
}

bool round_ends(const series_event& e) { return e.round_points[0] != 0; }

// A line of the standings ends: the padding of its last cell goes.
bool end_line(table<char>& out)
{
    // Trailing spaces from the left-justified cells are trimmed before the newline.
    while (out.count > 0 && out[out.count - 1] == ' ')
        out.count--;
    return table_push(out, '\n');
}

// The standings file rewritten whole under a temporary name: a failure keeps
// the last good one (and is otherwise silent).
void write_standings(const series& s)
{
    // Leaves room for the ".tmp" suffix beyond the standings name's own buffer.
    char temporary[sizeof s.standings + 4];
    snprintf(temporary, sizeof temporary, "%s.tmp", s.standings);
    content_file* f = content_open(temporary, "wb");
    if (!f)
        return;
    bool ok = true;
    for (int e = 0; ok && e < s.completed; e++) {
        for (int r = 0; ok && r <= s.robot_count; r++)
            ok = content_printf(f, "%d ", s.events[size_t(e)].positions[r] + 1) >= 0;
        ok = ok && content_printf(f, "\n") >= 0;
    }
    // The flush is always attempted, and any earlier write failure is still kept in ok.
    ok = content_flush(f) && ok;
    content_close(f);
    // The rename replaces the standings file only when every line was written. Otherwise the
    // temporary file is removed and the previous file stays.
    if (!(ok && content_rename(temporary, s.standings)))
        content_remove(temporary);
}

// The rounds' motos: the completed events from `first` to the round's last.
struct round_span {
    int first, last; // event indices
};

int rounds_of(const series& s, round_span* out, int limit)
{
    // first holds the event after the previous round end, so each span covers exactly that round's
    // motos. Trailing events with no round end form no span.
    int count = 0, first = 0;
    for (int e = 0; e < int(s.events.count); e++)
        if (round_ends(s.events[size_t(e)])) {
            // Every round is counted even beyond limit, so a null out with limit 0 simply counts
            // the rounds.
            if (count < limit && out)
                out[count] = {first, e};
            count++;
            first = e + 1;
        }
    return count;
}

} // namespace

bool series_gate_setup(const series& s, int32_t out[series_gate_count])
{
    for (int g = 0; g < series_gate_count; g++)
        out[g] = 0;
    int n = s.robot_count;
    // Returns no gates once every event is completed.
    if (s.completed >= int(s.events.count))
        return false;
    // Robots are coded as 1000 + their number and the human (rider n) as 1.
    auto value = [&s, n](int rider) { return rider < n ? 1000 + s.robots[rider] : 1; };
    // The first event puts riders in index order on gates 0 … n.
    if (s.completed == 0) {
        for (int r = 0; r <= n && r < series_gate_count; r++)
            out[r] = value(r);
        return true;
    }
    // Last place first; equal places keep robot order, the human after them.
    const series_event& before = s.events[size_t(s.completed - 1)];
    int order[series_robot_limit + 1];
    for (int r = 0; r <= n; r++)
        order[r] = r;
    // Unplaced riders hold position n, and capping at n keeps them level with last place. Example
    // with n = 3 and positions {0, 3, 1, 2}: the order is 1, 3, 2, 0, so rider 1 takes gate 6 and
    // rider 3 takes gate 8.
    auto place = [&before, n](int r) { return std::min(before.positions[r], n); };
    std::stable_sort(order, order + n + 1, [&place](int a, int b) { return place(a) > place(b); });
    for (int k = 0; k <= n; k++) {
        int gate = gate_of(n, k);
        if (gate < series_gate_count)
            out[gate] = value(order[k]);
    }
    return true;
}

bool series_record_event(series& s, const series_finisher* order, int count)
{
    // Only the event that was entered and is still the next one is recorded. entered is then
    // cleared, so a second call fails.
    if (s.entered < 0 || s.entered != s.completed || s.completed >= int(s.events.count))
        return false;
    series_event& e = s.events[size_t(s.completed)];
    int n = s.robot_count;
    // Every rider starts unplaced at position n. Finishers are then numbered 0, 1, … in result
    // order.
    for (int r = 0; r <= n; r++)
        e.positions[r] = n;
    int next = 0;
    for (int i = 0; i < count; i++) {
        const series_finisher& f = order[i];
        if (f.human) {
            // The human takes a place only when it counts, and only once. A non-counting human
            // stays at n and does not use up a place.
            if (f.counts && e.positions[n] == n)
                e.positions[n] = next++;
            continue;
        }
        char number[16];
        // Robots are matched by the decimal text of their number. The first robot with that number
        // that is not yet placed gets the place, so duplicate numbers fill in robot order.
        for (int r = 0; r < n; r++) {
            snprintf(number, sizeof number, "%d", s.robots[r]);
            if (f.number && strcmp(number, f.number) == 0 && e.positions[r] == n) {
                e.positions[r] = next++;
                break;
            }
        }
    }
    // completed advances before the round positions and the file are redone, so both include this
    // event.
    s.completed++;
    s.entered = -1;
    series_round_positions(s);
    write_standings(s);
    return true;
}

void series_reset(series& s)
{
    s.completed = 0;
    s.entered = -1;
    series_round_positions(s);
    write_standings(s);
}

void series_round_positions(series& s)
{
    int n = s.robot_count;
    int score[series_robot_limit + 1] = {};
    // Scores accumulate moto points across a round's motos and reset after its last moto.
    for (size_t e = 0; e < s.events.count; e++) {
        series_event& ev = s.events[e];
        for (int r = 0; r <= n; r++)
            ev.round_positions[r] = -1;
        // Events not yet completed only get their round positions cleared to -1.
        if (int(e) >= s.completed)
            continue;
        for (int r = 0; r <= n; r++)
            score[r] += points_at(ev.moto_points, ev.positions[r]);
        if (!round_ends(ev))
            continue;
        // The round's ranking: more points first, then the better place in
        // its last moto.
        int order[series_robot_limit + 1];
        for (int r = 0; r <= n; r++)
            order[r] = r;
        // Ties in round score go to the better position in the last moto, then to the lower rider
        // index.
        std::stable_sort(order, order + n + 1, [&score, &ev](int a, int b) {
            return score[a] != score[b] ? score[a] > score[b] : ev.positions[a] < ev.positions[b];
        });
        for (int k = 0; k <= n; k++)
            ev.round_positions[order[k]] = k;
        for (int r = 0; r <= n; r++)
            score[r] = 0;
    }
}

int series_round_count(const series& s) { return rounds_of(s, nullptr, 0); }

int series_total(const series& s, int rider)
{
    int total = 0;
    for (int e = 0; e < s.completed; e++) {
        const series_event& ev = s.events[size_t(e)];
        if (round_ends(ev))
            total += points_at(ev.round_points, ev.round_positions[rider]);
    }
    return total;
}

namespace {

// The cell of round `span` for rider r, as far as the completed events go.
void fill_cell(const series& s, const round_span& span, int r, series_standings_cell& c)
{
    c.points[0] = c.places[0] = 0;
    // A cell has three cases: the round has ended, the round has begun with its first moto
    // completed, or the round has not begun and the cell stays empty.
    if (span.last < s.completed) {
        const series_event& end = s.events[size_t(span.last)];
        int motos = span.last - span.first + 1;
        int p[3] = {};
        // Only the first three motos are shown, so a longer round prints the three-place form with
        // its first three places.
        for (int m = 0; m < motos && m < 3; m++)
            p[m] = s.events[size_t(span.first + m)].positions[r] + 1;
        snprintf(c.points, sizeof c.points, "%d", points_at(end.round_points, end.round_positions[r]));
        if (motos == 1)
            snprintf(c.places, sizeof c.places, "(%d)", p[0]);
        else if (motos == 2)
            snprintf(c.places, sizeof c.places, "(%d-%d)", p[0], p[1]);
        else
            snprintf(c.places, sizeof c.places, "(%d-%d-%d)", p[0], p[1], p[2]);
    } else if (span.first < s.completed) {
        snprintf(c.points, sizeof c.points, "-");
        // A running round shows only its first moto's place, even when more of its motos are done.
        snprintf(c.places, sizeof c.places, "(%d-)", s.events[size_t(span.first)].positions[r] + 1);
    }
}

} // namespace

void series_standings_fill(const series& s, const char* human_number, int page, series_standings& out)
{
    bool done = s.completed >= int(s.events.count);
    if (done)
        snprintf(out.header, sizeof out.header, "%.900s Final Standings", s.title);
    else
        snprintf(out.header, sizeof out.header, "Next Event: %.900s", s.events[size_t(s.completed)].title);
    // The array is kept static because of its size, so all calls share it.
    static round_span rounds[series_event_limit];
    // rounds_of counts every round but stores at most the array's size, hence the min.
    out.round_count = std::min(rounds_of(s, rounds, int(std::size(rounds))), int(std::size(rounds)));
    // This is ceiling division with at least one page: 0 rounds give 1 page and 9 rounds give 2.
    out.page_count = std::max(1, (out.round_count + series_rounds_per_page - 1) / series_rounds_per_page);
    out.page = std::clamp(page, 0, out.page_count - 1);
    out.first_round = out.page * series_rounds_per_page;
    // With 9 rounds, page 1 starts at round 8 and holds 1 round.
    out.page_rounds = std::clamp(out.round_count - out.first_round, 0, series_rounds_per_page);
    for (int d = 0; d < out.page_rounds; d++)
        snprintf(out.heads[d], sizeof out.heads[d], "Rd %d", out.first_round + d + 1);

    int n = s.robot_count;
    int order[series_robot_limit + 1], total[series_robot_limit + 1], last_place[series_robot_limit + 1];
    // The last completed round's ranking breaks ties in total. Before any round is completed every
    // rider gets 0 there, so index order decides.
    int last_round = -1;
    for (int e = 0; e < s.completed; e++)
        if (round_ends(s.events[size_t(e)]))
            last_round = e;
    for (int r = 0; r <= n; r++) {
        order[r] = r;
        total[r] = series_total(s, r);
        last_place[r] = last_round >= 0 ? s.events[size_t(last_round)].round_positions[r] : 0;
    }
    std::stable_sort(order, order + n + 1, [&](int a, int b) {
        return total[a] != total[b] ? total[a] > total[b] : last_place[a] < last_place[b];
    });
    out.row_count = n + 1;
    for (int k = 0; k <= n; k++) {
        series_standings_row& row = out.rows[k];
        int r = order[k];
        row.rider = r;
        row.total = total[r];
        if (r < n)
            snprintf(row.number, sizeof row.number, "%d", s.robots[r]);
        else
            snprintf(row.number, sizeof row.number, "%.15s", human_number ? human_number : "");
        for (int d = 0; d < out.page_rounds; d++)
            fill_cell(s, rounds[out.first_round + d], r, row.cells[d]);
    }
}

void series_standings_cell_text(const series_standings_cell& c, char* out, int size)
{
    // A space separates the two parts only when both are nonempty, giving "12 (2-1-1)", "- (3-)"
    // or "".
    snprintf(out, size_t(size), "%s%s%s", c.points, c.points[0] && c.places[0] ? " " : "", c.places);
}

int series_latest_page(const series& s)
{
    int begun = 0;
    // Counts the rounds whose first moto is completed, which covers the ended rounds and any
    // running one.
    for (int e = 0, first = 0; e < int(s.events.count); e++)
        if (round_ends(s.events[size_t(e)])) {
            begun += first < s.completed;
            first = e + 1;
        }
    // With 8 rounds per page, begun = 9 gives page 1 and begun = 0 gives page 0.
    return begun > 0 ? (begun - 1) / series_rounds_per_page : 0;
}

bool series_standings_text(const series& s, const char* human_number, int page, table<char>& out)
{
    // Kept static because of its size, so each call overwrites the previous result.
    static series_standings standings; // some 70 kB
    series_standings_fill(s, human_number, page, standings);
    bool ok = text_appendf(out, "%s\n", standings.header);
    ok = ok && text_appendf(out, "%4s %6s", "No.", "Total");
    for (int d = 0; ok && d < standings.page_rounds; d++)
        ok = text_appendf(out, " %-16s", standings.heads[d]);
    ok = ok && end_line(out);
    for (int k = 0; ok && k < standings.row_count; k++) {
        const series_standings_row& row = standings.rows[k];
        ok = text_appendf(out, "%4s %6d", row.number, row.total);
        for (int d = 0; ok && d < standings.page_rounds; d++) {
            char cell[64];
            series_standings_cell_text(row.cells[d], cell, sizeof cell);
            ok = text_appendf(out, " %-16s", cell);
        }
        ok = ok && end_line(out);
    }
    return ok;
}
