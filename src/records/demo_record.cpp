// Recording a demo: the header and rider records when a ride starts, a states
// record every 16 tics, the true header when it ends.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bike/world.h"
#include "content/content_file.h"
#include "platform/log.h"
#include "records/config_file.h"
#include "records/demo.h"

namespace {

constexpr int masked_rider_count = 16; // above this many riders the open header hides the drop tic
constexpr int32_t masked_drop_limit = 9999;
constexpr size_t name_margin = 8;      // room namedemo keeps beside a name: its extension and zero

// Little-endian, low byte first, as playback's get32 reads it: 0x01020304 is stored as 04 03 02
// 01.
void put32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; k++)
        p[k] = uint8_t(v >> (8 * k));
}

// While a large race is being recorded, the header's drop tic is not the
// true one: a reader of the unfinished file cannot know when the gate fell.
int32_t masked_drop(int32_t drop, double clock_seconds)
{
    // The fraction is below 1, so n runs from 0 to 65535.
    double fraction = clock_seconds - std::floor(clock_seconds);
    uint32_t n = uint32_t(fraction * 65536);
    uint32_t k = (uint32_t(4u * 1103515245u) * n + 49380u) >> 26; // 0 ... 63
    // With k at most 63, the header shows a tic from 95 to 32 before the true drop.
    return drop - 32 - int32_t(k);
}

int header_line(char* out, size_t size, const demo_recorder& r, int32_t drop)
{
    // "%4d" pads the drop tic to four characters, so for drops from -999 to 9999 the line's length
    // does not depend on it, which the rewrite at the end of a recording needs; the result is
    // snprintf's, the length it would have written.
    return snprintf(out, size, "KS%02d %d %d %d %4d\n", demo_version, r.riders, int(r.time_limit), int(r.laps),
                    int(drop));
}

// The stored length is XORed with the previous record's, so the first head holds it plain; with
// lengths 40 then 60 the second head holds 20, which playback turns back into 60 and which lets it
// walk backwards to rewind.
bool write_head(demo_recorder& r, uint8_t type, uint32_t length, int32_t tic)
{
    uint8_t head[demo_head_size];
    put32(head, length ^ r.previous_length);
    put32(head + 4, uint32_t(tic));
    head[8] = type;
    // Updated even when the write fails; the caller then gives up the recording.
    r.previous_length = length;
    return content_write(r.out, head, sizeof head);
}

// A write that failed leaves a record cut short, where playback stops; the
// recording stops there too.
void give_up(demo_recorder& r)
{
    log_printf("Can't write the demo '%s': recording stopped\n", r.file);
    content_close(r.out);
    // With out null, every recording call returns at once.
    r.out = nullptr;
}

bool ends_with(const char* text, const char* tail)
{
    size_t n = strlen(text), m = strlen(tail);
    // Case matters here, so "x.KSDEMO" still gets ".ksdemo" added.
    return n >= m && strcmp(text + n - m, tail) == 0;
}

} // namespace

void demo_rotate_backups(int backups)
{
    // Capped at demo_backup_limit; zero or fewer renames nothing.
    int b = backups > demo_backup_limit ? demo_backup_limit : backups;
    char from[64], to[64];
    // Oldest first, so no file is overwritten before it moves: with 3, 01 goes to 02, 00 to 01,
    // then default to 00. A failed rename, such as one for a file not yet there, is ignored.
    for (int k = b - 2; k >= 0; k--) {
        snprintf(from, sizeof from, "@demos/default%02d.ksdemo", k);
        snprintf(to, sizeof to, "@demos/default%02d.ksdemo", k + 1);
        (void)content_rename(from, to);
    }
    if (b > 0)
        (void)content_rename("@demos/default.ksdemo", "@demos/default00.ksdemo");
}

void demo_lap_file(const char* track, bool fast, char* out, size_t size)
{
    snprintf(out, size, "@%s/%s", track, fast ? "fastlap.ksdemo" : "lastlap.ksdemo");
}

// Time trials write the track's last-lap file with no rotation; other rides rotate the backups
// before the default name is reused.
void demo_recording_file(bool time_trial, const char* track, int backups, char* out, size_t size)
{
    if (time_trial) {
        demo_lap_file(track, false, out, size);
        return;
    }
    demo_rotate_backups(backups);
    snprintf(out, size, "%s", "@demos/default.ksdemo");
}

bool demo_begin_recording(demo_recorder& r, const demo_recording& what)
{
    // Refuses while a recording is open, and more riders than playback accepts.
    if (r.out || what.riders < 0 || what.riders > demo_rider_limit)
        return false;
    content_file* f = content_open(what.file, "wb");
    if (!f)
        return false;
    r.out = f;
    snprintf(r.file, sizeof r.file, "%s", what.file);
    r.previous_length = 0;
    r.last_states_tic = demo_tic_unknown;
    r.riders = what.riders;
    r.time_limit = what.time_limit;
    r.laps = what.laps;
    r.time_trial = what.time_trial;
    for (int i = 0; i < what.riders; i++) {
        r.slot[i] = what.slot[i];
        r.packed[i] = what.packed[i];
    }
    int32_t drop = what.drop_tic;
    // Only races with more than 16 riders and a drop tic of at most 9999 get the masked value.
    if (what.riders > masked_rider_count && drop <= masked_drop_limit)
        drop = masked_drop(drop, what.clock_seconds);
    char line[128];
    // Kept so the final header is written only if it has the same length.
    r.header_length = header_line(line, sizeof line, r, drop);
    bool ok = content_puts(f, line) && content_printf(f, "%s\n", what.track) >= 0;
    for (int i = 0; ok && i < what.riders; i++) {
        const demo_rider& t = what.texts[i];
        // "%.3s" keeps the number's first three characters, as playback cuts it, and the blank
        // line ends each rider's record.
        ok = content_printf(f, "%s|%s|%s|%s|%s\n%.3s\n%s\n\n", t.bike, t.gear, t.graphics, t.wheels, t.helmet,
                            t.number, t.name) >= 0;
    }
    // A header that could not be written leaves no file behind.
    if (!ok || !content_flush(f)) {
        content_close(f);
        r.out = nullptr;
        (void)content_remove(what.file);
        return false;
    }
    return true;
}

// States are packed into the history every demo_pack_every tics or when forced, and the pending
// ones are written as one states record every demo_write_every tics.
void demo_record_states(demo_recorder& r, history_set& h, physics_world& w, int32_t tic, bool force)
{
    if (!r.out)
        return;
    if (force || tic % demo_pack_every == 0)
        for (int i = 0; i < r.riders; i++)
            if (bike* b = r.packed[i] ? world_bike(w, r.slot[i]) : nullptr) {
                uint8_t s[snapshot_size];
                state_pack(*b, s);
                state_history& ring = h.slot[r.slot[i]];
                history_add(h, r.slot[i], s, tic);
                // When packing left nothing pending but the newest stored entry is this tic and no
                // states record was written at it, it is marked pending so the final state still
                // reaches the file.
                if (force && ring.pending == 0 && ring.tic[ring.head] == tic && r.last_states_tic != tic)
                    ring.pending = 1;
            }
    if (!force && tic % demo_write_every != 0)
        return;
    uint32_t entries = 0;
    for (int i = 0; i < r.riders; i++)
        entries += uint32_t(h.slot[r.slot[i]].pending);
    if (entries == 0)
        return;
    r.last_states_tic = tic;
    // The length is a whole number of entries, which playback checks before reading them.
    bool ok = write_head(r, uint8_t(demo_record::states), entries * demo_entry_size, tic);
    for (int i = 0; ok && i < r.riders; i++) {
        state_history& s = h.slot[r.slot[i]];
        for (int k = s.pending - 1; ok && k >= 0; k--) { // oldest first
            // k runs from pending-1 to 0, oldest to newest; with head 1 and k 2, the index wraps
            // to history_length-1.
            int at = (s.head - k + history_length) % history_length;
            uint8_t entry[demo_entry_size];
            // Byte 0 is the rider's ordinal, not its slot, then the tic, then the packed state, as
            // play_states reads them.
            entry[0] = uint8_t(i);
            put32(entry + 1, uint32_t(s.tic[at]));
            memcpy(entry + 5, s.state[at], snapshot_size);
            ok = content_write(r.out, entry, sizeof entry);
        }
        // Cleared even after a failed write, as the recording stops then anyway.
        s.pending = 0;
    }
    if (!ok || !content_flush(r.out))
        give_up(r);
}

bool demo_write_record(demo_recorder& r, uint8_t type, const void* data, uint32_t length, int32_t tic)
{
    if (!r.out)
        return false;
    bool ok = write_head(r, type, length, tic) && (length == 0 || content_write(r.out, data, length));
    if (!ok)
        give_up(r);
    return ok;
}

bool demo_record_erode(demo_recorder& r, int setting, int32_t tic)
{
    char text[32];
    // n excludes the terminator, so the payload carries no zero byte.
    int n = snprintf(text, sizeof text, "erode %d", setting);
    return demo_write_record(r, uint8_t(demo_record::erode), text, uint32_t(n), tic);
}

bool demo_record_erosion(demo_recorder& r, const uint8_t* data, size_t length, int32_t tic)
{
    // Playback takes no longer payload: such a message is not kept.
    if (length > demo_payload_limit)
        return false;
    return demo_write_record(r, uint8_t(demo_record::erosion), data, uint32_t(length), tic);
}

void demo_end_recording(demo_recorder& r, history_set& h, physics_world& w, int32_t tic, int32_t drop_tic)
{
    if (!r.out)
        return;
    // Forced, so the last states are in the file before it closes.
    demo_record_states(r, h, w, tic, true);
    // The forced write may have given up and closed the file.
    if (!r.out)
        return;
    char line[128];
    // The line keeps its length, or it would run into the rider records.
    if (header_line(line, sizeof line, r, drop_tic) == r.header_length &&
        (!content_seek(r.out, 0) || !content_puts(r.out, line)))
        log_printf("Can't rewrite the header of the demo '%s'\n", r.file);
    content_close(r.out);
    r.out = nullptr;
    // The name set by demo_set_name is applied only after the file is closed.
    if (r.pending_name[0]) {
        // The extra 8 bytes hold "@demos/" and the terminator.
        char to[demo_name_size + 8];
        snprintf(to, sizeof to, "@demos/%s", r.pending_name);
        if (!content_rename(r.file, to))
            log_printf("Can't rename the demo to '%s'\n", to);
        r.pending_name[0] = 0;
    }
}

const char* demo_set_name(demo_recorder& r, const char* text)
{
    if (r.time_trial || !r.out)
        return "Not currently recording a demo";
    // Only the first word after leading blanks is taken; an empty one clears the pending name, so
    // no rename follows.
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        text++;
    size_t n = strcspn(text, " \t\r\n");
    // The margin leaves room for ".ksdemo" and the terminator: n+8 must fit.
    if (n + name_margin > size_t(demo_name_size))
        return "Name too long";
    char name[demo_name_size];
    memcpy(name, text, n);
    name[n] = 0;
    char checked[demo_name_size + 16];
    if (n > 0 && !home_file_name("@demos/", name, checked, sizeof checked))
        return "Bad demo name"; // it would be written outside the demos folder
    if (n > 0 && !ends_with(name, ".ksdemo"))
        strcat(name, ".ksdemo");
    memcpy(r.pending_name, name, sizeof name);
    return "Demo name updated";
}
