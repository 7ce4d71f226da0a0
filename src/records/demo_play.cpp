// Playing a demo: the header and rider records, then the records read a
// little ahead of the tic being played, and the walk back for rewinding.
// Everything read from the file is checked before it is used: a count never
// drives an allocation, a length that runs past the end ends the demo.
#include <climits>
#include <cstdarg>
#include <iterator>
#include <cstdio>
#include <cstring>

#include "content/content_file.h"
#include "platform/intern.h"
#include "platform/messages.h"
#include "records/demo.h"

namespace {

uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A line of at most 1023 characters (the rest of a longer one is dropped),
// without its '\n'. False when the file ends before the '\n'.
bool read_line(demo_player& p, char (&out)[demo_line_size])
{
    size_t n = 0;
    for (;;) {
        int c = content_getc(p.in);
        if (c < 0) {
            out[n] = 0;
            return false;
        }
        p.header_length++;
        if (c == '\n')
            break;
        if (n + 1 < sizeof out)
            out[n++] = char(c);
    }
    out[n] = 0;
    return true;
}

// A track folder as the header names it: printable, no way out of the data
// roots. Anything else is damage, never shown raw.
bool track_folder_name(const char* name)
{
    if (!name[0] || strstr(name, "..") || name[0] == '/')
        return false;
    for (const char* c = name; *c; c++)
        if (*c < 0x20 || *c > 0x7e || *c == '\\' || *c == ':')
            return false;
    return true;
}

const char* intern_or_empty(const char* text)
{
    const char* s = intern_string(text);
    return s ? s : "";
}

// "bike|gear|graphics|wheels|helmet": at most five fields, the missing ones
// empty, anything after the fifth dropped.
void split_fields(const char* line, demo_rider& r)
{
    const char** fields[] = {&r.bike, &r.gear, &r.graphics, &r.wheels, &r.helmet};
    for (const char** field : fields) {
        size_t n = strcspn(line, "|");
        char text[demo_line_size];
        memcpy(text, line, n);
        text[n] = 0;
        *field = intern_or_empty(text);
        line += n;
        if (*line == '|')
            line++;
    }
}

bool read_riders(demo_player& p, int riders)
{
    char line[demo_line_size];
    for (int i = 0; i < riders; i++) {
        demo_rider& r = p.rider[i];
        if (!read_line(p, line))
            return false;
        split_fields(line, r);
        if (!read_line(p, line))
            return false;
        line[3] = 0; // the number's first three characters
        r.number = intern_or_empty(line);
        if (p.version < 6)
            continue;
        if (!read_line(p, line))
            return false;
        r.name = intern_or_empty(line);
        do {
            if (!read_line(p, line))
                return false;
        } while (line[0]);
    }
    return true;
}

bool read_exactly(demo_player& p, void* out, uint32_t n)
{
    return content_read(p.in, out, int32_t(n)) == int32_t(n);
}

// Reads past n bytes; false when the file ends first.
bool skip(demo_player& p, uint32_t n)
{
    while (n > 0) {
        uint32_t part = n < sizeof p.buffer ? n : uint32_t(sizeof p.buffer);
        if (!read_exactly(p, p.buffer, part))
            return false;
        n -= part;
    }
    return true;
}

// A text payload: its first 1023 bytes, the rest skipped.
bool read_text(demo_player& p, uint32_t length)
{
    uint32_t kept = length < demo_payload_limit ? length : demo_payload_limit;
    if (!read_exactly(p, p.buffer, kept) || !skip(p, length - kept))
        return false;
    p.buffer[kept] = 0;
    return true;
}

[[gnu::format(printf, 2, 3)]] void set_damage(demo_player& p, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(p.damage, sizeof p.damage, format, args);
    va_end(args);
}

// A record's tic against the window a recording can give; false, with the
// damage named, when it lies outside.
bool tic_in_window(demo_player& p, int32_t tic, int64_t position)
{
    int32_t last = p.last_record_tic;
    bool ok = tic >= 0 && tic <= demo_tic_limit;
    if (ok && last != demo_tic_unknown)
        ok = int64_t(tic) >= int64_t(last) - demo_tic_back_limit && int64_t(tic) <= int64_t(last) + demo_tic_gap_limit;
    if (!ok) {
        set_damage(p, "the record at byte %lld has tic %d, which no recording gives after tic %d", (long long)position,
                   int(tic), int(last == demo_tic_unknown ? 0 : last));
        return false;
    }
    p.last_record_tic = tic;
    return true;
}

int32_t saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

struct record_context {
    demo_player& p;
    history_set& h;
    int32_t& current_tic;
    int64_t start; // file position of the record
};

bool play_states(record_context& c, uint32_t length, int32_t tic)
{
    demo_player& p = c.p;
    if (length % demo_entry_size != 0)
        return skip(p, length);
    if (p.first_states_tic == demo_tic_unknown) {
        p.first_states_tic = tic;
        if (p.ghost)
            p.tic_offset = saturate(int64_t(c.current_tic) - tic);
        else
            c.current_tic = tic;
    }
    for (uint32_t n = length / demo_entry_size; n > 0; n--) {
        uint8_t entry[demo_entry_size];
        if (!read_exactly(p, entry, sizeof entry))
            return false;
        int ordinal = entry[0];
        if (ordinal >= p.riders || p.slot[ordinal] < 0 || p.slot[ordinal] >= history_slot_count)
            continue;
        int64_t at = int64_t(int32_t(get32(entry + 1))) + p.tic_offset;
        if (at >= 0 && at <= int64_t(demo_tic_limit) + demo_tic_gap_limit) // a stray entry tic is dropped
            history_add(c.h, p.slot[ordinal], entry + 5, int32_t(at));
    }
    return true;
}

bool play_chat(record_context& c, uint32_t length, int32_t)
{
    if (!read_text(c.p, length))
        return false;
    const char* text = reinterpret_cast<const char*>(c.p.buffer);
    if (c.p.events.chat)
        c.p.events.chat(c.p.events.user, text);
    else
        message_show("%s", text);
    return true;
}

bool play_erode(record_context& c, uint32_t length, int32_t)
{
    if (!read_text(c.p, length))
        return false;
    int setting;
    if (sscanf(reinterpret_cast<const char*>(c.p.buffer), "erode %d", &setting) == 1 && c.p.events.erode)
        c.p.events.erode(c.p.events.user, setting);
    return true;
}

// Ground deformation cannot be taken back: data already applied before a
// rewind is not applied again.
bool play_erosion(record_context& c, uint32_t length, int32_t)
{
    demo_player& p = c.p;
    if (length > demo_payload_limit || c.start <= p.erosion_applied)
        return skip(p, length);
    if (!read_exactly(p, p.buffer, length))
        return false;
    p.erosion_applied = c.start;
    if (p.events.erosion)
        p.events.erosion(p.events.user, p.buffer, length);
    return true;
}

bool play_script(record_context& c, uint32_t length, int32_t)
{
    if (!read_text(c.p, length))
        return false;
    if (c.p.events.script)
        c.p.events.script(c.p.events.user, reinterpret_cast<const char*>(c.p.buffer));
    return true;
}

// What plays each record type, by number; a type without one is skipped.
using record_player = bool (*)(record_context& c, uint32_t length, int32_t tic);
constexpr record_player record_players[] = {
    nullptr, play_states, play_chat, play_erode, nullptr, play_erosion, play_script,
};
static_assert(std::size(record_players) == demo_record_type_count);

struct head_bytes {
    uint32_t length;
    int32_t tic;
    uint8_t type;
};

// The next head, with its length recovered: 1 read, 0 at the end of the
// file, -1 when the file ends inside the head.
int read_head(demo_player& p, head_bytes& out)
{
    uint8_t head[demo_head_size];
    int32_t got = content_read(p.in, head, int32_t(sizeof head));
    if (got != int32_t(sizeof head))
        return got <= 0 ? 0 : -1;
    out.length = get32(head) ^ p.previous_length;
    out.tic = int32_t(get32(head + 4));
    out.type = head[8];
    return 1;
}

void read_records(demo_player& p, history_set& h, int32_t& current_tic)
{
    for (int n = 0; n < demo_records_per_call && !p.exhausted &&
                    int64_t(current_tic) >= int64_t(p.next_record_tic) - demo_read_ahead_tics;
         n++) {
        head_bytes head;
        int head_read = read_head(p, head);
        if (head_read <= 0) {
            if (head_read < 0)
                set_damage(p, "the record at byte %lld is cut short", (long long)p.position);
            p.exhausted = true;
            break;
        }
        if (!tic_in_window(p, head.tic, p.position)) {
            p.exhausted = true;
            break;
        }
        record_context c{p, h, current_tic, p.position};
        record_player play = head.type < demo_record_type_count ? record_players[head.type] : nullptr;
        bool read = play ? play(c, head.length, head.tic) : skip(p, head.length);
        if (!read) { // cut short: the demo ends here
            set_damage(p, "the record at byte %lld is cut short", (long long)p.position);
            p.exhausted = true;
            break;
        }
        p.previous_length = head.length;
        p.position += int64_t(head.length) + demo_head_size;
        if (p.first_states_tic != demo_tic_unknown)
            p.next_record_tic = saturate(int64_t(head.tic) + p.tic_offset);
    }
}

int state_size(int version) { return version == 4 ? snapshot_v4_size : snapshot_size; }

// Versions 4 and 5: one state per rider for every tic, no heads.
void read_states(demo_player& p, history_set& h, int32_t current_tic)
{
    if (!p.started) {
        p.next_record_tic = current_tic;
        p.started = true;
    }
    int size = state_size(p.version);
    for (int n = 0; n < demo_records_per_call && !p.exhausted &&
                    int64_t(current_tic) >= int64_t(p.next_record_tic) - demo_old_read_ahead_tics;
         n++) {
        for (int i = 0; i < p.riders; i++) {
            uint8_t state[snapshot_size] = {};
            if (!read_exactly(p, state, uint32_t(size))) {
                p.exhausted = true; // the rider is not seen this tic, and nothing follows
                break;
            }
            p.position += size;
            if (p.slot[i] >= 0 && p.slot[i] < history_slot_count)
                history_add(h, p.slot[i], state, p.next_record_tic);
        }
        if (p.next_record_tic == INT32_MAX)
            p.exhausted = true;
        else
            p.next_record_tic++;
    }
}

bool seek_to(demo_player& p, int64_t position)
{
    if (position < 0 || position > INT32_MAX || !content_seek(p.in, int32_t(position))) {
        p.exhausted = true;
        return false;
    }
    p.position = position;
    return true;
}

} // namespace

bool demo_playing(const demo_player& p) { return p.in != nullptr; }

void demo_close_playback(demo_player& p)
{
    if (p.in)
        content_close(p.in);
    demo_events events = p.events;
    p.in = nullptr;
    p.file[0] = 0;
    p.version = p.riders = 0;
    p.time_limit = p.laps = p.drop_tic = 0;
    p.track = "";
    p.header_length = p.position = 0;
    p.erosion_applied = -1;
    p.previous_length = 0;
    p.first_states_tic = demo_tic_unknown;
    p.next_record_tic = 1;
    p.tic_offset = 0;
    p.ghost = p.exhausted = p.started = false;
    p.last_record_tic = demo_tic_unknown;
    p.damage[0] = 0;
    for (int i = 0; i < demo_rider_limit; i++) {
        p.slot[i] = -1;
        p.rider[i] = demo_rider{};
    }
    p.events = events;
}

bool demo_open_playback(demo_player& p, const char* name)
{
    bool ghost = p.ghost;
    demo_close_playback(p);
    p.in = content_open(name, "rb");
    if (!p.in) {
        set_damage(p, "it is missing or can't be read");
        return false;
    }
    char line[demo_line_size];
    int version = 0, riders = 0, time_limit = 0, laps = 0, drop = demo_default_drop_tic;
    bool ok = read_line(p, line);
    int numbers = ok ? sscanf(line, "KS%d %d %d %d %d", &version, &riders, &time_limit, &laps, &drop) : 0;
    ok = numbers >= 3 && version >= 4 && version <= demo_version && riders >= 0 && riders <= demo_rider_limit &&
         time_limit >= -demo_tic_limit && time_limit <= demo_tic_limit && drop >= -demo_tic_limit &&
         drop <= demo_tic_limit;
    p.version = version;
    if (!ok) {
        demo_close_playback(p);
        set_damage(p, "the header line at byte 0 is not a demo's");
        return false;
    }
    int64_t track_at = p.header_length;
    ok = read_line(p, line);
    size_t n = strlen(line);
    if (n > 0 && line[n - 1] == '\r')
        line[n - 1] = 0;
    if (!ok || !track_folder_name(line)) {
        demo_close_playback(p);
        set_damage(p, "the track name at byte %lld is not a track folder", (long long)track_at);
        return false;
    }
    p.track = intern_or_empty(line);
    int64_t riders_at = p.header_length;
    if (!read_riders(p, riders)) {
        demo_close_playback(p);
        set_damage(p, "the rider records from byte %lld are cut short", (long long)riders_at);
        return false;
    }
    snprintf(p.file, sizeof p.file, "%s", name);
    p.riders = riders;
    p.time_limit = time_limit;
    p.laps = laps;
    p.drop_tic = drop;
    p.position = p.header_length;
    p.ghost = ghost;
    return true;
}

void demo_read_ahead(demo_player& p, history_set& h, int32_t& current_tic)
{
    if (!p.in || p.exhausted)
        return;
    if (p.version == demo_version)
        read_records(p, h, current_tic);
    else
        read_states(p, h, current_tic);
}

bool demo_seek_file(demo_player& p, int32_t t)
{
    // A stream that cannot seek (a compressed file) is only played straight through.
    if (!p.in || p.header_length > INT32_MAX || !content_seek(p.in, int32_t(p.header_length)))
        return false;
    p.exhausted = false;
    if (p.version != demo_version) {
        int64_t at = p.header_length + int64_t(p.riders) * t * state_size(p.version);
        p.started = true;
        p.next_record_tic = t;
        (void)seek_to(p, at); // past the end: the seek stands, nothing more is read
        return true;
    }
    int64_t at = p.position;
    uint32_t previous = p.previous_length;
    int64_t limit = int64_t(t) - demo_read_ahead_tics;
    for (;;) {
        int64_t back = at - (int64_t(previous) + demo_head_size);
        if (back < p.header_length) { // at the first record, or the chain is broken
            at = p.header_length;
            previous = 0;
            break;
        }
        uint8_t head[8];
        if (!content_seek(p.in, int32_t(back)) || !read_exactly(p, head, sizeof head)) {
            at = p.header_length;
            previous = 0;
            break;
        }
        at = back;
        previous ^= get32(head); // the length of the record before this one
        if (int64_t(int32_t(get32(head + 4))) + p.tic_offset <= limit)
            break;
    }
    if (!seek_to(p, at))
        return false;
    p.previous_length = previous;
    p.next_record_tic = t;
    p.last_record_tic = demo_tic_unknown;
    return true;
}

int demo_next_record(demo_player& p, demo_record_head& out)
{
    if (!p.in || p.version != demo_version)
        return 0;
    out.position = p.position;
    head_bytes head;
    int got = read_head(p, head);
    if (got < 0)
        set_damage(p, "the record at byte %lld is cut short", (long long)p.position);
    if (got <= 0)
        return got;
    out.length = head.length;
    out.tic = head.tic;
    out.type = head.type;
    if (!tic_in_window(p, head.tic, p.position))
        return -1;
    if (!skip(p, head.length)) {
        set_damage(p, "the record at byte %lld is cut short", (long long)p.position);
        return -1;
    }
    p.previous_length = head.length;
    p.position += int64_t(head.length) + demo_head_size;
    return 1;
}
