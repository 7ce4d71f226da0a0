/*
 * Turns the race's running order into final results once no rider still rides, and writes them as
 * text. results_rebuild refreshes the order and waits while any rider in it still rides. It then
 * ranks the riders with final_standings into r.results, writes "@results.txt" only when the first
 * result's rider has finished, and sets results_final so every later call returns at once.
 * results_text builds the file in three parts: a header, a table of finished riders with total and
 * best lap, and then each finished rider's crossing times, one row per lap.
 */
#include "race/results.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "content/content_file.h"
#include "platform/log.h"

namespace {

// The race clock runs at 128 tics per second.
constexpr double tic_seconds = 1.0 / 128;

int32_t crossing(const rider_timing& r, int position)
{
    // Positions outside the recorded table read as -1, the same as a position the rider skipped.
    return position >= 0 && size_t(position) < r.crossing_tics.count ? r.crossing_tics[size_t(position)] : -1;
}

bool still_riding(const race_state& r, int slot)
{
    // A hook set on the race decides when present; otherwise a rider is waited for only while
    // present, unfinished and not replayed.
    if (r.still_riding)
        return r.still_riding(r, slot, r.still_riding_user);
    const rider_timing& rider = r.riders[slot];
    return rider.present && !rider.finished && !rider.replayed;
}


// Minutes, seconds and milliseconds of a span of tics.
struct clock_time {
    int minutes, seconds, millis;
};
clock_time clock_of(int64_t tics)
{
    if (tics < 0)
        tics = 0;
    // Integer milliseconds, truncated: 7744 tics give 60500 ms, shown as 1:00.500; negative spans
    // read as zero.
    int64_t ms = tics * 1000 / 128;
    return {int(ms / 60000), int(ms / 1000 % 60), int(ms % 1000)};
}

// The best lap of a rider: the fastest timed lap from the second on; lap 0
// when it has not completed two.
void best_lap(const race_state& r, const timing_gates& t, int slot, int& lap, double& seconds)
{
    lap = 0;
    seconds = 0;
    for (int l = 2; l <= timing_laps(r, t, slot); l++) {
        double time = timing_lap_time(r, t, slot, l);
        // Only a strictly faster lap replaces the best, so of two equal laps the earlier is kept;
        // a lap with no time (0) never counts.
        if (time > 0 && (lap == 0 || time < seconds)) {
            lap = l;
            seconds = time;
        }
    }
}

const char* number_of(const physics_world& w, int slot)
{
    // An empty string stands for a slot out of range or a bike not in a world, so rows still
    // print.
    const bike* b = slot >= 0 && slot < bike_slot_count && w.bikes[slot].world ? &w.bikes[slot] : nullptr;
    return b ? b->number : "";
}

const char* bike_name_of(const physics_world& w, int slot)
{
    const bike* b = slot >= 0 && slot < bike_slot_count && w.bikes[slot].world ? &w.bikes[slot] : nullptr;
    return b && b->m ? b->m->name : "";
}

void write_file(const race_state& r, const timing_gates& t, const physics_world& w, const char* folder)
{
    table<char> text;
    if (!results_text(r, t, w, folder, "\r\n", text)) {
        table_free(text);
        return;
    }
    // Written whole under a temporary name: a failure keeps the last results.
    content_file* f = content_open("@results.txt.tmp", "wb");
    // Open, write and flush must all succeed; the handle is closed whenever it was opened.
    bool ok = f && content_write(f, text.items, text.count) && content_flush(f);
    if (f)
        content_close(f);
    // The temporary is removed when the write or the rename fails, and only when it was created.
    if (!(ok && content_rename("@results.txt.tmp", "@results.txt")) && f)
        content_remove("@results.txt.tmp");
    table_free(text);
}

} // namespace

bool text_appendf(table<char>& out, const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the full length wanted, which can exceed the buffer; the loop below copies
    // at most 1023 characters and never the terminating nul.
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0)
        return false;
    for (int i = 0; i < n && i < int(sizeof line) - 1; i++)
        if (!table_push(out, line[i]))
            return false;
    return true;
}

int64_t results_date()
{
    const char* fixed = getenv("SOURCE_DATE_EPOCH");
    // strtoll stops at the first non-digit, so a value with no leading number dates the results 0.
    if (fixed && *fixed)
        return strtoll(fixed, nullptr, 10);
    return int64_t(time(nullptr));
}

void results_rebuild(race_state& r, const timing_gates& t, const physics_world& w, const char* folder)
{
    if (r.results_final)
        return;
    running_order_update(r, t);
    if (r.order.count == 0)
        return;
    for (const running_order_entry& e : r.order)
        if (still_riding(r, e.slot))
            return;
    final_standings(r, t, r.results);
    // results_final is set even when the file is not written, so a race whose first result did not
    // finish never writes one.
    if (r.results.count && r.riders[r.results[0].slot].finished)
        write_file(r, t, w, folder);
    r.results_final = true;
}

bool results_text(const race_state& r, const timing_gates& t, const physics_world& w, const char* folder,
                  const char* eol, table<char>& out)
{
    // The race length is printed in seconds (38400 tics give Time=300.00); Laps is extra_laps, not
    // laps ridden.
    bool ok = text_appendf(out, "Time=%.2f|Laps=%d|Track=%s|Date=%lld%s", r.race_duration * tic_seconds,
                     int(r.extra_laps), folder, (long long)results_date(), eol);
    // The bike column is 12 wide as before, wider when a catalogue name
    // needs it, so that every row's columns stay under their heads.
    int bike_width = 12;
    for (const result_entry& e : r.results)
        if (r.riders[e.slot].finished)
            bike_width = std::max(bike_width, int(strlen(bike_name_of(w, e.slot))));
    ok = ok && text_appendf(out, "%4s | %*s | %4s | %10s | %4s | %10s%s", "No.", bike_width, "Bike", "Laps",
                            "Total Time", "BLap", "Best Time", eol);
    for (const result_entry& e : r.results) {
        // After any failed append the remaining rows are skipped and false is returned.
        if (!ok || !r.riders[e.slot].finished)
            continue;
        // finish_tic already holds the cutting penalty charged by final_standings, so the total
        // runs from the drop to it.
        clock_time total = clock_of(int64_t(e.finish_tic) - r.drop_tic);
        int lap;
        double seconds;
        best_lap(r, t, e.slot, lap, seconds);
        // Best-lap seconds go back to tics rounded: 45.25 s becomes 5792 tics, shown as 0:45.250;
        // lap 0 prints 0:00.000.
        clock_time best = clock_of(int64_t(seconds * 128 + 0.5));
        ok = text_appendf(out, "%4s | %*s | %4d | %3d:%02d.%03d | ", number_of(w, e.slot), bike_width, bike_name_of(w, e.slot),
                    timing_laps(r, t, e.slot), total.minutes, total.seconds, total.millis) &&
             text_appendf(out, "%4d | %3d:%02d.%03d%s", lap, best.minutes, best.seconds, best.millis, eol);
    }
    for (const result_entry& e : r.results) {
        const rider_timing& rider = r.riders[e.slot];
        if (!ok || !rider.finished)
            continue;
        // rider.position counts the positions crossed, so p times follow, each in seconds after
        // the drop or -1 where skipped, with a line end after each lap's end and after the last.
        int p = rider.position;
        ok = text_appendf(out, "%s%d%s", eol, p, eol);
        for (int q = 0; ok && q < p; q++) {
            int32_t c = crossing(rider, q);
            ok = c >= 0 ? text_appendf(out, "%8.3f", (c - r.drop_tic) * tic_seconds) : text_appendf(out, "%8d", -1);
            bool line_end = timing_is_lap_end(t, q) || q == p - 1;
            ok = ok && text_appendf(out, "%s", line_end ? eol : " ");
        }
    }
    return ok;
}
