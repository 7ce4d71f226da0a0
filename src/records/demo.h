// Demo files: a recording of a ride, replayed by feeding its snapshots into the
// state histories of the replayed riders. Version 6, the one written:
//
//   "KS06 %d %d %d %4d\n"  riders, time limit (tics, 0 none), laps, drop tic
//                          (padded so that the line is rewritten in place)
//   track folder "\n"
//   per rider, in slot order: "bike|gear|graphics|wheels|helmet\nnumber\nname\n\n"
//   records to the end of the file, each a nine-byte head and its payload:
//     0  4  payload length XOR the previous record's payload length (0 first)
//     4  4  tic at which it was written, signed
//     8  1  record type
//
// Chaining the lengths lets a reader walk the records both ways: forwards it
// knows the previous length; backwards, from a record's own length, it gets
// the length of the one before. All numbers are little-endian. Versions 4 and
// 5 (read, never written) have a header of the same fields, rider records of
// two lines, and then one state per rider for every tic, 26 bytes in version
// 4 and 39 in version 5, without heads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/history.h"
#include "util/table.h"

struct content_file;
struct physics_world;

constexpr int demo_version = 6;
constexpr int demo_rider_limit = 160;
constexpr int demo_line_size = 1024;        // header lines are read 1023 characters at a time
constexpr int demo_name_size = 1024;        // content names of demos
constexpr int demo_head_size = 9;
constexpr int demo_entry_size = 5 + snapshot_size; // ordinal, tic, snapshot
constexpr uint32_t demo_payload_limit = 1023; // bytes of a text or erosion payload that are used
constexpr int32_t demo_default_drop_tic = 14 * 128; // old headers without one
constexpr int demo_backup_limit = 100;
constexpr int32_t demo_pack_every = 4;      // tics between the snapshots of a recorded bike
constexpr int32_t demo_write_every = 16;    // tics between states records
constexpr int32_t demo_read_ahead_tics = 64;
constexpr int32_t demo_old_read_ahead_tics = 8;
constexpr int demo_records_per_call = 128;
constexpr int32_t demo_tic_unknown = -1;
// Record tics a recording can carry: race tics from 0 to about 24 days of
// riding, each within a minute after the record before it (states records
// come every 16 tics) and never more than a second before it. Anything else
// is damage, and the demo ends there: a tic far out would otherwise have the
// playback run for years, or tic sums overflow.
constexpr int32_t demo_tic_limit = 1 << 28;
constexpr int32_t demo_tic_gap_limit = 60 * 128;
constexpr int32_t demo_tic_back_limit = 128;
constexpr int demo_damage_size = 256;

// Record types. Types 3 and 5 carry the erosion setting and erosion data of a
// race server; type 4 and every other number are never written and skipped.
enum class demo_record : uint8_t { states = 1, chat = 2, erode = 3, erosion = 5, script = 6 };
constexpr int demo_record_type_count = 7; // 0 ... 6

// The seven texts of a rider record, interned; "" for a default skin.
struct demo_rider {
    const char* bike = "";
    const char* gear = "";
    const char* graphics = "";
    const char* wheels = "";
    const char* helmet = "";
    const char* number = ""; // at most three characters
    const char* name = "";
};

// --- Recording ---

struct demo_recorder {
    content_file* out = nullptr;
    char file[demo_name_size] = "";        // the content name being written
    uint32_t previous_length = 0;
    int riders = 0;                        // in the header
    int slot[demo_rider_limit] = {};       // the slot of each recorded rider, in slot order
    bool packed[demo_rider_limit] = {};    // packed here every 4 tics (a local or robot rider)
    int header_length = 0;                 // bytes of the header line
    int32_t last_states_tic = demo_tic_unknown; // of the last states record written
    int32_t time_limit = 0, laps = 0;
    bool time_trial = false;
    char pending_name[demo_name_size] = ""; // namedemo: the file the recording becomes
};

// What a recording starts from.
struct demo_recording {
    const char* file = nullptr;    // content name, from demo_recording_file
    const char* track = "";        // the track folder
    int32_t time_limit = 0, laps = 0, drop_tic = 0;
    int riders = 0;
    const int* slot = nullptr;     // per recorded rider, in slot order
    const bool* packed = nullptr;
    const demo_rider* texts = nullptr;
    double clock_seconds = 0;      // the time now; its fraction masks the drop tic of a large race
    bool time_trial = false;
};

// The file a recording goes to: in time trial the track's lastlap.ksdemo;
// otherwise "@demos/default.ksdemo", after the backups have been rotated.
void demo_recording_file(bool time_trial, const char* track, int backups, char* out, size_t size);
// Renames default%02d k to k + 1 from the oldest kept down, then default to
// default00; backups is limited to 100, and 0 or less keeps none.
void demo_rotate_backups(int backups);
// "@" + track + "/lastlap.ksdemo" or "/fastlap.ksdemo".
void demo_lap_file(const char* track, bool fast, char* out, size_t size);

// Opens the file and writes header, track line and rider records; false
// (nothing recorded) when the file cannot be created.
bool demo_begin_recording(demo_recorder& r, const demo_recording& what);
// After every tic: every 4 tics (or when forced) the packed riders' snapshots
// go into their histories; every 16 tics (or when forced) the snapshots added
// since the last write become one states record. Forced, the snapshot of the
// tic is written even when an earlier recording took it, so that a recording
// begun where another ended starts with the tic it begins at.
void demo_record_states(demo_recorder& r, history_set& h, physics_world& w, int32_t tic, bool force);
// One record of the given type stamped with the tic.
bool demo_write_record(demo_recorder& r, uint8_t type, const void* data, uint32_t length, int32_t tic);
// The erosion setting as the text "erode %d" (type 3), and one erosion
// message as it reached the erode queue (type 5, at most 1023 bytes).
bool demo_record_erode(demo_recorder& r, int setting, int32_t tic);
bool demo_record_erosion(demo_recorder& r, const uint8_t* data, size_t length, int32_t tic);
// Flushes the states, writes the true drop tic into the header and closes the
// file; a pending name renames it.
void demo_end_recording(demo_recorder& r, history_set& h, physics_world& w, int32_t tic, int32_t drop_tic);
// The namedemo command: the reply to show. The name is the first word of the
// text, ".ksdemo" added unless it ends so; no word keeps the recording's own name.
// A name that would leave the demos folder ('/', '\', "..") is refused with
// "Bad demo name".
const char* demo_set_name(demo_recorder& r, const char* text);

// --- Playback ---

// What playback does with the records that are not states. Any may be null.
struct demo_events {
    void (*chat)(void* user, const char* text) = nullptr;
    void (*erode)(void* user, int setting) = nullptr;
    void (*erosion)(void* user, const uint8_t* data, uint32_t length) = nullptr;
    void (*script)(void* user, const char* text) = nullptr;
    void* user = nullptr;
};

struct demo_player {
    content_file* in = nullptr;
    char file[demo_name_size] = "";
    int version = 0;                 // 4, 5 or 6
    int riders = 0;
    int32_t time_limit = 0, laps = 0, drop_tic = 0;
    const char* track = "";          // interned folder name
    int64_t header_length = 0;       // bytes before the first record or state
    int64_t position = 0;            // of the next unread record
    int64_t erosion_applied = -1;    // position of the furthest erosion record applied
    uint32_t previous_length = 0;
    int32_t first_states_tic = demo_tic_unknown;
    int32_t next_record_tic = 1;
    int32_t tic_offset = 0;          // added to every recorded tic
    bool ghost = false;              // time trial: the tics count from the start of playback
    bool exhausted = false;          // the end, or a record cut short: nothing more is read
    bool started = false;            // versions 4 and 5: the first pass has fixed the tic
    int32_t last_record_tic = demo_tic_unknown; // of the record read before, for the tic window
    // Why the file could not be opened, or where its records stop being
    // whole ("the record at byte 66 is cut short"); "" while it is sound.
    char damage[demo_damage_size] = "";
    int slot[demo_rider_limit];      // per rider ordinal, -1 none
    demo_rider rider[demo_rider_limit];
    demo_events events;
    uint8_t buffer[demo_payload_limit + 1];
};

// Opens and reads the header and rider records (every slot -1); false (the
// player closed) when the file is missing or the header is broken, with the
// reason in damage.
bool demo_open_playback(demo_player& p, const char* name);
void demo_close_playback(demo_player& p);
bool demo_playing(const demo_player& p);
// Once a tic: records up to 64 tics ahead of the current tic (8 for the old
// versions) into the histories. The first states record sets the current tic
// (a ghost instead takes the tic offset).
void demo_read_ahead(demo_player& p, history_set& h, int32_t& current_tic);
// Puts the file where reading for target tic t starts: version 6 walks back to
// the last record at least 64 tics before t, the old versions go straight to
// the states of t. Sets the next record tic to t. False when the file cannot
// seek.
bool demo_seek_file(demo_player& p, int32_t t);

// One record as a reader walks them, for tools.
struct demo_record_head {
    int64_t position = 0;
    uint32_t length = 0;
    int32_t tic = 0;
    uint8_t type = 0;
};
// The next record's head, its payload skipped: 1 read, 0 at the end of the
// file, -1 cut short or damaged (the demo ends there; damage says where, and
// out.position is the byte where the broken record starts).
int demo_next_record(demo_player& p, demo_record_head& out);

// --- The demo list ---

struct demo_entry {
    const char* display; // base name without folder and extension, interned
    const char* name;    // "@" + the indexed name, interned
};
// Every indexed "demos/....ksdemo"; verbosity 1 logs each "%s -> %s".
[[nodiscard]] bool demo_list_build(table<demo_entry>& out, int verbosity);
