/*
 * Reads and writes a track's timing_gates text: an optional version2 word, an optional
 * startinggate: section of one start position per line, then checkpoints: with one gate per line,
 * then the entry numbers after firstlap: and normallap:. Any read fault goes through fail, which
 * frees the gates and the laps. The writer lays out the same sections, so default names, null
 * names and entries read back as they were written. Saving writes a temporary file and renames it
 * into place.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "content/content_file.h"
#include "platform/log.h"
#include "race/timing.h"
#include "terrain/terrain_load.h"

namespace {

// A start line naming exactly these three is written back with no names, and it reads back as
// these defaults.
constexpr const char* default_gate_model = "@startgate.jm";
constexpr const char* default_gate_texture = "@startgate.ppm";
constexpr const char* default_gate_shape = "@startgate.shp";
constexpr int line_size = 4096;

bool read_word(content_file* f, char word[1024]) { return content_scanf(f, " %1023s", word) == 1; }

bool first_word_is(const char* line, const char* word)
{
    char first[1024];
    return sscanf(line, " %1023s", first) == 1 && strcmp(first, word) == 0;
}

bool blank(const char* line) { return strspn(line, " \t\r\n") == strlen(line); }

// Reads start positions line by line up to the "checkpoints:" line.
bool read_starting_gate(timing_gates& t, content_file* f)
{
    char line[line_size];
    content_gets(f, line, sizeof line); // the rest of the "startinggate:" line
    while (content_gets(f, line, sizeof line)) {
        if (blank(line))
            continue;
        // This is the only success: the gate reader then continues just past this heading.
        // Reaching the end of the file first fails the section.
        if (first_word_is(line, "checkpoints:"))
            return true;
        start_position s = {};
        char names[3][race_name_size] = {"", "", ""};
        // With n = 5 only the model is named, since i + 4 < n holds just for i = 0, so texture and
        // shape take the defaults. Fewer than 4 fields, or a start beyond start_position_limit,
        // fails the section.
        int n = sscanf(line, " [ %f %f %f ] %f %255s %255s %255s", &s.position[0], &s.position[1], &s.position[2],
                       &s.angle, names[0], names[1], names[2]);
        if (n < 4 || t.starts.count >= size_t(start_position_limit))
            return false;
        const char* defaults[3] = {default_gate_model, default_gate_texture, default_gate_shape};
        char* fields[3] = {s.model, s.texture, s.shape};
        for (int i = 0; i < 3; i++) {
            const char* name = i + 4 < n ? names[i] : defaults[i];
            // The word null means no name and is stored empty; the writer turns an empty name back
            // into null.
            snprintf(fields[i], race_name_size, "%s", strcmp(name, "null") == 0 ? "" : name);
        }
        // A number that is not finite is no position; any finite angle turns
        // into -pi .. pi by a remainder, however large it was written.
        if (!std::isfinite(s.position[0]) || !std::isfinite(s.position[1]) || !std::isfinite(s.position[2]) ||
            !std::isfinite(s.angle))
            return false;
        // An angle written as 7 becomes 7 - 2π ≈ 0.717, and one written as 4 becomes ≈ -2.283.
        s.angle = float(std::remainder(double(s.angle), 2 * 3.14159265358979323846));
        s.raise = 1;
        s.statue = -1;
        if (!table_push(t.starts, s))
            return false;
    }
    return false;
}

// Stops at lap_entry_limit or at the first word that is not a number, which the caller then reads
// as the next heading.
bool read_entries(content_file* f, table<int>& out)
{
    int v;
    while (out.count < size_t(lap_entry_limit) && content_scanf(f, " %d", &v) == 1)
        if (!table_push(out, v))
            return false;
    return true;
}

// Entries read are kept inside the gates: a gate number past the last gate
// means the last one.
void clamp_entries(table<int>& lap, int gates)
{
    // With 10 gates, -3 becomes 0, 25 becomes 9, 100004 stays, 100025 becomes 100009 and 200003
    // becomes 100003. A pass-only entry keeps its offset, while its gate part is clamped like a
    // line entry's.
    for (int& e : lap) {
        if (e < 0)
            e = 0;
        else if (e < pass_only_entry)
            e = e < gates - 1 ? e : gates - 1;
        else
            e = pass_only_entry + (e % pass_only_entry < gates - 1 ? e % pass_only_entry : gates - 1);
    }
}

// Leaves t.starts alone, so start positions read before the fault stay. The 0 returned becomes the
// caller's gate count.
int fail(timing_gates& t, const char* message)
{
    log_printf("%s", message);
    table_free(t.gates);
    table_free(t.first_lap);
    table_free(t.normal_lap);
    return 0;
}

bool write_text(content_file* f, const timing_gates& t)
{
    // Every write is checked; the first failure stops the rest.
    bool ok = true;
    // The file is headed by version2 only when there are more than 254 gates or more than 254 lap
    // entries in all; the reader accepts the file either way.
    if (t.gates.count > 254 || t.first_lap.count + t.normal_lap.count > 254)
        ok = content_puts(f, "version2\n");
    if (t.starts.count > 0) {
        ok = ok && content_puts(f, "startinggate:\n");
        for (const start_position& s : t.starts) {
            ok = ok && content_printf(f, "[%f %f %f]", double(s.position[0]), double(s.position[1]),
                                      double(s.position[2])) >= 0;
            ok = ok && content_printf(f, " %f", double(s.angle)) >= 0;
            // Otherwise all three names are written, with any empty one written as null.
            bool defaults = strcmp(s.model, default_gate_model) == 0 && strcmp(s.texture, default_gate_texture) == 0 &&
                            strcmp(s.shape, default_gate_shape) == 0;
            auto name = [](const char* n) { return n[0] ? n : "null"; };
            if (defaults)
                ok = ok && content_puts(f, "\n");
            else
                ok = ok && content_printf(f, " %s %s %s\n", name(s.model), name(s.texture), name(s.shape)) >= 0;
        }
    }
    ok = ok && content_puts(f, "checkpoints:\n");
    for (const timing_gate& g : t.gates) {
        ok = ok && content_printf(f, "%f ", double(g.radius)) >= 0;
        ok = ok && content_printf(f, "[%f %f %f]", double(g.centre[0]), double(g.centre[1]), double(g.centre[2])) >= 0;
        ok = ok && content_puts(f, " ");
        ok = ok && content_printf(f, "[%f %f %f]", double(g.direction[0]), double(g.direction[1]),
                                  double(g.direction[2])) >= 0;
        ok = ok && content_puts(f, "\n");
    }
    ok = ok && content_puts(f, "firstlap:\n");
    for (int e : t.first_lap)
        ok = ok && content_printf(f, "%d ", e) >= 0;
    ok = ok && content_puts(f, "\nnormallap:\n");
    for (int e : t.normal_lap)
        ok = ok && content_printf(f, "%d ", e) >= 0;
    ok = ok && content_puts(f, "\n");
    return ok && content_flush(f);
}

} // namespace

int timing_gates_read(timing_gates& t, content_file* f, int verbosity)
{
    // The starts are freed too, so nothing from an earlier read remains.
    timing_gates_free(t);
    char word[1024];
    bool have = read_word(f, word);
    if (have && strcmp(word, "version2") == 0)
        have = read_word(f, word);
    // The starting-gate reader consumes the checkpoints: heading itself; without that section,
    // checkpoints: must be the next word.
    if (have && strcmp(word, "startinggate:") == 0) {
        if (!read_starting_gate(t, f))
            return fail(t, "Error reading starting gate\n");
    } else if (!have || strcmp(word, "checkpoints:") != 0) {
        return fail(t, "Error reading starting gate\n");
    }
    timing_gate g = {};
    while (t.gates.count < size_t(timing_gate_limit) &&
           content_scanf(f, " %f [ %f %f %f ] [ %f %f %f ]", &g.radius, &g.centre[0], &g.centre[1], &g.centre[2],
                         &g.direction[0], &g.direction[1], &g.direction[2]) == 7)
        if (!table_push(t.gates, g))
            return fail(t, "Error reading checkpoints\n");
    if (!read_word(f, word) || strcmp(word, "firstlap:") != 0)
        return fail(t, "Error reading checkpoints\n");
    if (!read_entries(f, t.first_lap) || !read_word(f, word) || strcmp(word, "normallap:") != 0)
        return fail(t, "Error reading firstlap\n");
    if (!read_entries(f, t.normal_lap))
        return fail(t, "Error reading firstlap\n");
    int gates = int(t.gates.count);
    clamp_entries(t.first_lap, gates);
    clamp_entries(t.normal_lap, gates);
    // Checked after clamping: there must be a gate, and each lap needs at least three entries, of
    // which at least three are line entries.
    if (gates == 0 || t.first_lap.count < 3 || t.normal_lap.count < 3 || timing_line_entries(t.first_lap) < 3 ||
        timing_line_entries(t.normal_lap) < 3)
        return fail(t, "Timing gate error: lap length must be at least 3\n");
    if (verbosity >= 1)
        log_printf("Found %d timing gates, first lap has %d gates, normal lap has %d\n", gates, int(t.first_lap.count),
                   int(t.normal_lap.count));
    return gates;
}

bool timing_gates_write(const timing_gates& t, const char* folder)
{
    char name[1100], temporary[1100];
    if (!track_file_name(name, sizeof name, folder, "timing_gates") ||
        !track_file_name(temporary, sizeof temporary, folder, "timing_gates.tmp")) {
        log_printf("Can't open 'timing_gates'\n");
        return false;
    }
    // The real file is replaced only after the whole text has been written and flushed; on any
    // failure the temporary is removed and the old file stays.
    content_file* f = content_open(temporary, "wb");
    bool ok = f && write_text(f, t);
    if (f)
        content_close(f);
    if (ok && content_rename(temporary, name))
        return true;
    log_printf("Can't open 'timing_gates'\n");
    content_remove(temporary);
    return false;
}

bool timing_gates_write_file(const timing_gates& t, const char* name)
{
    content_file* f = content_open(name, "wb");
    bool ok = f && write_text(f, t) && content_flush(f);
    if (f)
        content_close(f);
    return ok;
}

void timing_gates_free(timing_gates& t)
{
    table_free(t.gates);
    table_free(t.first_lap);
    table_free(t.normal_lap);
    table_free(t.starts);
}
