// Archive files (".saf"): a text header, then the members' bytes back to back.
//
//   <size> <name>\n      one line per member: decimal size (strtol base 10,
//   <size> <name>\n      leading white space and a sign allowed), exactly one
//   ...                  separator character, the name to the end of the line;
//   -\n                  the end line
//   <data of member 0><data of member 1>...
//
// A line, newline included, fits in 1023 characters. Member names are content
// names relative to a data root with '/' between folders; runs of '/' collapse
// into one. The first member's data starts right after the end line and each
// further member right after the previous one, with no padding. Sizes and
// offsets are 32-bit signed, so an archive holds at most 2 GiB. There is no
// magic number, no checksum and no time stamp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "util/table.h"

constexpr int32_t archive_line_limit = 1023; // characters of a header line, newline included

struct archive_member {
    uint32_t name_at; // start of the name in archive_header::names
    int32_t offset;   // bytes from the start of the archive file
    int32_t size;     // bytes of data
};

struct archive_header {
    table<archive_member> members;
    table<char> names;      // every member name, each NUL-terminated
    int32_t data_start = 0; // length of the header, end line included
};

// Reads the header of an open archive from its current position. False, with
// nothing kept, when a line lacks its newline, does not start with a size,
// has no name, holds a NUL byte, or when a size is negative or the offsets
// run past 2 GiB: such a header would misplace every later member. Members
// that run past the end of the file are kept; reading them stops at the end.
[[nodiscard]] bool archive_read_header(FILE* file, archive_header& out);
void archive_header_free(archive_header& h);
inline const char* archive_member_name(const archive_header& h, size_t i)
{
    return h.names.items + h.members[i].name_at;
}

// Writing an archive: the header from the members' names and sizes, then
// exactly that many bytes of data. The archive is written under a temporary
// name and takes its own name only when complete, so a failed write never
// leaves a half archive or loses the previous one.
struct archive_plan {
    const char* name;
    int32_t size;
};

struct archive_writer {
    FILE* file = nullptr;
    char path[1024] = {};
    char temporary[1040] = {};
    int64_t data_left = 0; // bytes of member data still to come
};

// False when a name is empty, holds a newline or a NUL, or makes its line too
// long, when a size is negative or the whole is past 2 GiB, or the file
// cannot be made.
[[nodiscard]] bool archive_write_begin(archive_writer& w, const char* path, std::span<const archive_plan> members);
[[nodiscard]] bool archive_write_data(archive_writer& w, const void* data, size_t n);
// Ends the archive; false (and nothing written) unless every byte came.
[[nodiscard]] bool archive_write_end(archive_writer& w);
void archive_write_abandon(archive_writer& w);
