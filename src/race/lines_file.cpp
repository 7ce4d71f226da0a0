// The lines files, one per robot skill in a track folder:
//   ct03 POSITIONS
//   then per line position: LANES, and per lane
//     SAMPLES BEST_A BEST_B RUNS ROBOT_BEST_A ROBOT_BEST_B SUM_A SUM_B FAILURES
//     and SAMPLES lines "[x y z] speed lean".
// The reader takes any white space. A file for another gate layout is ignored;
// a malformed lane ends the reading with the lanes read before it kept.
#include <cmath>
#include <cstdio>

#include "content/content_file.h"
#include "platform/log.h"
#include "race/lines.h"
#include "terrain/terrain_load.h"

namespace {

constexpr int32_t run_limit = 65535;
constexpr int32_t sum_limit = 100000000;
constexpr int rescale_rounds = 16;
constexpr float coordinate_limit = 1e6f; // ft or ft/s: beyond, a sample is not a place on a track

// Old counters are halved until they fit, keeping the average times.
void bring_into_range(lane& l)
{
    // Negative counters from a file are taken as 0.
    int64_t runs = l.runs < 0 ? 0 : l.runs, failures = l.failures < 0 ? 0 : l.failures;
    int64_t sum_a = l.sum_a < 0 ? 0 : l.sum_a, sum_b = l.sum_b < 0 ? 0 : l.sum_b;
    // Halving stops after 16 rounds; anything still too large is clamped below.
    for (int round = 0; round < rescale_rounds && (sum_b > sum_limit || runs > run_limit || failures > run_limit);
         round++) {
        int64_t halved = runs / 2;
        // With runs at 0 or 1 no halving is possible.
        if (halved == 0)
            break;
        // Dividing before multiplying keeps the mean per run and cannot overflow: sum_b
        // 200,000,000 over 100,000 runs becomes 100,000,000 over 50,000, which is within both
        // limits.
        sum_a = sum_a / runs * halved;
        sum_b = sum_b / runs * halved;
        runs = halved;
        // Failures are halved with the runs, so their share stays about the same.
        failures /= 2;
    }
    l.runs = int32_t(runs > run_limit ? run_limit : runs);
    l.failures = int32_t(failures > run_limit ? run_limit : failures);
    l.sum_a = int32_t(sum_a > sum_limit ? sum_limit : sum_a);
    l.sum_b = int32_t(sum_b > sum_limit ? sum_limit : sum_b);
}

bool sample_sound(const line_point& p)
{
    // Rejects NaN, infinities and any value beyond 1e6 in magnitude.
    for (float v : {p.x, p.y, p.z, p.speed, p.lean})
        if (!std::isfinite(v) || std::fabs(v) > coordinate_limit)
            return false;
    return true;
}

// One lane into l (its samples grown as they are read). False when it is
// malformed; l then holds no samples.
bool read_lane(content_file* f, lane& l)
{
    int32_t v[9];
    if (content_scanf(f, " %d %d %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                      &v[8]) != 9)
        return false;
    // A negative count, or one above lane_sample_limit, is refused before any sample is read.
    if (v[0] < 0 || v[0] > lane_sample_limit)
        return false;
    // Counters are reset and samples freed, so l starts empty whatever it held.
    lane_empty(l);
    for (int i = 0; i < v[0]; i++) {
        line_point p;
        // The spaces in the format take any white space; the brackets must appear literally.
        if (content_scanf(f, " [ %f %f %f ] %f %f", &p.x, &p.y, &p.z, &p.speed, &p.lean) != 5 || !sample_sound(p) ||
            !table_push(l.samples, p)) {
            // A bad sample drops every sample already pushed for this lane.
            table_free(l.samples);
            return false;
        }
    }
    l.best_a = v[1];
    l.best_b = v[2];
    l.runs = v[3];
    l.robot_best_a = v[4];
    l.robot_best_b = v[5];
    l.sum_a = v[6];
    l.sum_b = v[7];
    l.failures = v[8];
    // The counters are assigned only after all samples are read, then brought within the limits.
    bring_into_range(l);
    return true;
}

bool file_name(char* out, size_t size, const char* folder, robot_skill skill, const char* suffix)
{
    char file[64];
    // skill indexes robot_skill_names, so it must lie below robot_skill::count.
    snprintf(file, sizeof file, "lines_%s%s", robot_skill_names[int(skill)], suffix);
    return track_file_name(out, size, folder, file);
}

} // namespace

bool lines_read(lane_store& s, content_file* f, int verbosity)
{
    // Clearing first means any failure leaves an empty store rather than old lanes.
    lines_clear(s);
    if (!lines_exist(s))
        return false;
    int positions = 0;
    if (content_scanf(f, " ct03 %d", &positions) != 1)
        return false;
    // A file is used only when its position count equals C + K.
    if (positions != lines_positions(s)) {
        log_printf("Lines for %d line positions, the gates have %d: not used\n", positions, lines_positions(s));
        return false;
    }
    bool sound = true;
    for (int q = 0; q < positions && sound; q++) {
        int count = 0;
        // A missing or negative lane count stops the reading, and what was read so far is kept.
        if (content_scanf(f, " %d", &count) != 1 || count < 0)
            break;
        lane* lanes = lines_slot(s, q);
        for (int i = 0; i < count && sound; i++) {
            // Lanes past the 45 a slot holds are read into a spare, keeping the stream in step,
            // and then discarded.
            lane spare = {};
            lane& l = i < lanes_per_slot ? lanes[i] : spare;
            sound = read_lane(f, l);
            // Only lanes with samples get an id; a lane with zero samples or a malformed one is
            // emptied.
            if (sound && l.samples.count > 0 && i < lanes_per_slot)
                l.id = ++s.last_id;
            else if (i < lanes_per_slot)
                lane_empty(l);
            table_free(spare.samples);
        }
        if (verbosity >= 1)
            log_printf("%d: %d\n", q, count);
    }
    // Connections are redone only after every slot is read, because a slot's connections depend on
    // the next slot's lanes.
    for (int q = 0; q < positions; q++)
        lines_lane_changed(s, q);
    // True even when a malformed lane cut the reading short.
    return true;
}

bool lines_write(const lane_store& s, content_file* f)
{
    bool ok = content_printf(f, "ct03 %d\n", lines_positions(s)) >= 0;
    for (int q = 0; ok && q < lines_positions(s); q++) {
        const lane* lanes = lines_slot(s, q);
        int count = 0;
        for (int i = 0; i < lanes_per_slot; i++)
            count += lanes[i].samples.count > 0;
        ok = content_printf(f, "%d\n", count) >= 0;
        for (int i = 0; ok && i < lanes_per_slot; i++) {
            const lane& l = lanes[i];
            if (l.samples.count == 0)
                continue;
            ok = content_printf(f, "%d %d %d %d %d %d %d %d %d\n", int(l.samples.count), l.best_a, l.best_b, l.runs,
                                l.robot_best_a, l.robot_best_b, l.sum_a, l.sum_b, l.failures) >= 0;
            for (const line_point& p : l.samples)
                ok = ok && content_printf(f, "[%f %f %f] %f %f\n", double(p.x), double(p.y), double(p.z),
                                          double(p.speed), double(p.lean)) >= 0;
        }
    }
    // A failed flush counts as a failed write.
    return ok && content_flush(f);
}

bool lines_load(lane_store& s, const char* folder, robot_skill skill, int verbosity)
{
    // Cleared first, so a missing or rejected file leaves the store empty.
    lines_clear(s);
    char name[1100];
    if (!lines_exist(s) || !file_name(name, sizeof name, folder, skill, ""))
        return false;
    content_file* f = content_open(name, "rb");
    if (!f)
        return false;
    bool ok = lines_read(s, f, verbosity);
    content_close(f);
    return ok;
}

bool lines_save(lane_store& s, const char* folder, robot_skill skill)
{
    if (!lines_exist(s))
        return false;
    char name[1100], temporary[1100];
    bool ok = file_name(name, sizeof name, folder, skill, "") &&
              file_name(temporary, sizeof temporary, folder, skill, ".tmp");
    // The temporary file takes the write, so the existing file is replaced only after a complete
    // write and a successful rename.
    content_file* f = ok ? content_open(temporary, "wb") : nullptr;
    ok = f && lines_write(s, f);
    if (f)
        content_close(f);
    if (ok)
        ok = content_rename(temporary, name);
    else if (f)
        content_remove(temporary);
    if (!ok)
        log_printf("Can't write the lines of '%s'\n", folder);
    // The store is cleared whether or not the save succeeded.
    lines_clear(s);
    return ok;
}
