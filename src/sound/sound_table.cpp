/*
 * Loads engine sound tables from text files and keeps them, with their sample files, cached by
 * name until sound_tables_free. sound_table_load reads a table once through read_table. read_table
 * checks the header, reads the rpm and load values, then fills each cell through read_cell.
 * read_cell reads the remap list and gets the cell's samples from sample_load, whose cache lets
 * all cells naming one file share a single float array. A table owns its cells and remap lists;
 * sample arrays belong to the sample cache, so sound_tables_free releases tables before samples.
 */
#include "sound/sound_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "content/content_file.h"
#include "platform/alloc.h"
#include "platform/messages.h"
#include "util/table.h"

namespace {

// Samples per cell of a built-in table; its wave array holds twice this, one half per cell.
constexpr int builtin_samples = 1024;
constexpr float pi_f = 3.14159265358979f;
constexpr int read_block = 4096;

// A cached sample file: the name is a heap copy, and both it and samples are freed only by
// sound_tables_free.
struct sample_entry {
    char* name;
    float* samples;
    int32_t count;
};

// Tables read from files, owned here; a name that failed is not stored, so it is read again on the
// next request.
table<sound_table*> tables;
table<sample_entry> samples;
// Built-in tables, index 0 four-stroke and index 1 two-stroke, null until first requested or after
// a failed build.
sound_table* builtin[2] = {};

// Frees remap lists, cells and the table, but not the sample arrays the cells point into, which
// stay in the sample cache; null t or null cells are accepted.
void table_release(sound_table* t)
{
    if (!t)
        return;
    for (int i = 0; i < t->rows * t->columns && t->cells; i++)
        free_tracked(const_cast<int32_t*>(t->cells[i].remap));
    free_tracked(t->cells);
    free_tracked(t);
}

sound_table* table_new(const char* name, int rows, int columns)
{
    auto* t = static_cast<sound_table*>(alloc_zeroed(1, sizeof(sound_table)));
    if (!t)
        return nullptr;
    snprintf(t->name, sizeof t->name, "%s", name);
    // The cell count is multiplied in size_t, so a large rows × columns does not overflow int.
    t->cells = static_cast<sound_cell*>(alloc_zeroed(size_t(rows) * size_t(columns), sizeof(sound_cell)));
    if (!t->cells) {
        free_tracked(t);
        return nullptr;
    }
    t->rows = rows;
    t->columns = columns;
    // Zeroed memory would leave periods at 0; value-initialising each cell applies the struct's
    // defaults, periods 1 among them.
    for (int i = 0; i < rows * columns; i++)
        t->cells[i] = sound_cell{};
    return t;
}

// The cached samples of a file, read now when new. Each 16-bit sample over
// 32768. Null when the file cannot be read, is empty or is too long.
const sample_entry* sample_load(const char* name)
{
    for (const sample_entry& e : samples)
        if (strcmp(e.name, name) == 0)
            return &e;
    content_file* f = content_open(name, "rb");
    if (!f)
        return nullptr;
    table<float> values;
    uint8_t block[read_block];
    bool ok = true;
    // Samples are little-endian pairs that may straddle two blocks, so the low byte waits here; an
    // odd final byte is dropped.
    int32_t got, carry = -1; // a byte left over from the last block
    while (ok && (got = content_read(f, block, sizeof block)) > 0) {
        for (int32_t i = 0; ok && i < got; i++) {
            if (carry < 0) {
                carry = block[i];
                continue;
            }
            // Example: bytes 0x00 then 0x80 give -32768 and so -1.0; bytes 0xFF then 0x7F give
            // 32767, just under 1.
            auto v = int16_t(uint16_t(carry | block[i] << 8));
            carry = -1;
            // More than sound_sample_limit samples, or a failed push, makes the whole file fail
            // rather than be cut short.
            ok = values.count < size_t(sound_sample_limit) && table_push(values, float(v) / 32768.0f);
        }
    }
    ok = ok && !content_failed(f) && values.count > 0;
    content_close(f);
    // The name is copied only for a file that will be cached; on failure the gathered samples are
    // freed and nothing is cached.
    sample_entry e = {ok ? strdup_or_die(name) : nullptr, values.items, int32_t(values.count)};
    if (!ok || !table_push(samples, e)) {
        free_tracked(e.name);
        table_free(values);
        return nullptr;
    }
    return &samples[samples.count - 1];
}

// A failed read, nan and infinities all count as failure.
bool finite_number(content_file* f, float& out) { return content_scanf(f, "%f", &out) == 1 && std::isfinite(out); }

enum class cell_result : unsigned char { ok, bad_remap, bad_sample };

// One cell's remap list, cycle count and sample file.
cell_result read_cell(content_file* f, sound_cell& c, char* sample_name, size_t sample_size)
{
    table<int32_t> remap;
    // Entries are read until -1; any other negative value, more than sound_table_remap_limit
    // entries or a failed push rejects the cell.
    for (;;) {
        int32_t v = content_read_int(f);
        if (v == -1)
            break;
        if (v < 0 || remap.count >= size_t(sound_table_remap_limit) || !table_push(remap, v)) {
            table_free(remap);
            return cell_result::bad_remap;
        }
    }
    float periods = 0;
    char name[1024] = "";
    int read = content_scanf(f, "%f %1023s", &periods, name);
    // The name is passed back even when the sample fails, for the error message, and is empty when
    // the line ended before it.
    snprintf(sample_name, sample_size, "%s", read >= 2 ? name : "");
    const sample_entry* e = read == 2 ? sample_load(name) : nullptr;
    // At least one sample a cycle, so that every cycle has a grain to play.
    if (!e || !(periods >= 1 && periods <= float(sound_table_period_limit)) || e->count < int32_t(periods)) {
        table_free(remap);
        return cell_result::bad_sample;
    }
    c.samples = e->samples;
    c.count = e->count;
    // Periods is truncated, 2.7 becoming 2, the same truncation the count check above used.
    c.periods = int32_t(periods);
    // Entries are non-negative, so each lands in 0 .. periods - 1: with 4 cycles, entry 9 plays
    // cycle 1.
    for (int32_t& r : remap)
        r %= c.periods;
    // The cell takes the remap storage, and table_release frees it later.
    c.remap = remap.items;
    c.remap_count = int32_t(remap.count);
    return cell_result::ok;
}

sound_table* read_table(const char* name)
{
    content_file* f = content_open(name, "rb");
    if (!f)
        return nullptr;
    int rows = 0, columns = 0;
    sound_table* t = nullptr;
    // The product is taken in 64 bits, so a huge header cannot overflow before the limit check.
    if (content_scanf(f, " SOUNDTABLE %d %d", &rows, &columns) == 2 && rows >= 1 && columns >= 1 &&
        int64_t(rows) * columns <= sound_table_cell_limit)
        t = table_new(name, rows, columns);
    bool ok = t != nullptr;
    // Rows and columns are each at least 1 and their product at most sound_table_cell_limit, so
    // neither exceeds it and both arrays fit.
    float rpm[sound_table_cell_limit], load[sound_table_cell_limit];
    for (int i = 0; ok && i < rows; i++)
        ok = finite_number(f, rpm[i]);
    for (int j = 0; ok && j < columns; j++)
        ok = finite_number(f, load[j]);
    for (int i = 0; ok && i < rows; i++)
        for (int j = 0; ok && j < columns; j++) {
            // Row-major: in a 3-column table, row 1 column 2 is cell 5.
            sound_cell& c = t->cells[j + i * columns];
            char sample_name[1024];
            cell_result r = read_cell(f, c, sample_name, sizeof sample_name);
            if (r == cell_result::bad_remap)
                message_show("(%d, %d) Bad remap entry", i, j);
            else if (r == cell_result::bad_sample)
                message_show("(%d, %d) Error reading '%.512s'", i, j, sample_name);
            // Reading stops at the first bad cell; its message counts row and column from 0.
            ok = r == cell_result::ok;
            c.rpm = rpm[i];
            c.load = load[j];
        }
    content_close(f);
    // Any failure frees the partly filled table, remap lists read so far included; t is null here
    // when the header was rejected.
    if (!ok) {
        table_release(t);
        return nullptr;
    }
    return t;
}

// The four-stroke waveform: one and a half humps of a rectified sine with a
// decaying ring over its first quarter; the two-stroke's is that ring alone.
float builtin_wave(bool four_stroke, int i)
{
    float t = float(i) / float(builtin_samples - 1);
    // The ring's envelope falls linearly from 1 to 0 over t in 0 .. 0.25; the four-stroke ring
    // oscillates twice as fast.
    float ring = t < 0.25f ? (1 - 4 * t) * std::sin((four_stroke ? 16 : 8) * pi_f * t) : 0;
    if (!four_stroke)
        return ring;
    // The rectified-sine term lies in -0.25 .. 0.25 before the ring is added.
    return (std::fabs(std::sin(3 * pi_f * t + 0.5246f)) - 0.5f) * 0.5f + ring;
}

sound_table* make_builtin(bool four_stroke)
{
    const char* name = four_stroke ? "default_four_stroke" : "default_two_stroke";
    sound_table* t = table_new(name, 1, 2);
    auto* wave = static_cast<float*>(alloc(sizeof(float) * 2 * builtin_samples));
    // Registering the wave in the sample cache makes sound_tables_free release it along with file
    // samples.
    if (!t || !wave || !table_push(samples, sample_entry{strdup_or_die(name), wave, 2 * builtin_samples})) {
        free_tracked(wave);
        table_release(t);
        return nullptr;
    }
    for (int i = 0; i < builtin_samples; i++) {
        wave[builtin_samples + i] = builtin_wave(four_stroke, i);
        wave[i] = 0.25f * wave[builtin_samples + i];
    }
    for (int j = 0; j < 2; j++)
        t->cells[j] = {wave + j * builtin_samples, builtin_samples, 1, nullptr, 0, 0, float(j)};
    return t;
}

} // namespace

const sound_table* sound_table_load(const char* name)
{
    for (const sound_table* t : tables)
        if (strcmp(t->name, name) == 0)
            return t;
    sound_table* t = read_table(name);
    if (t && !table_push(tables, t)) {
        table_release(t);
        t = nullptr;
    }
    if (!t)
        message_show("Error reading '%.512s'", name);
    return t;
}

const sound_table* sound_table_default_four_stroke()
{
    // A failed build returns null and is tried again on the next call.
    if (!builtin[0])
        builtin[0] = make_builtin(true);
    return builtin[0];
}

const sound_table* sound_table_default_two_stroke()
{
    if (!builtin[1])
        builtin[1] = make_builtin(false);
    return builtin[1];
}

void sound_tables_free()
{
    // Tables and built-ins go before the samples their cells point into; afterwards every pointer
    // handed out earlier is invalid, and built-ins are rebuilt on the next request.
    for (sound_table* t : tables)
        table_release(t);
    table_free(tables);
    for (sound_table*& t : builtin) {
        table_release(t);
        t = nullptr;
    }
    for (sample_entry& e : samples) {
        free_tracked(e.name);
        free_tracked(e.samples);
    }
    table_free(samples);
}
