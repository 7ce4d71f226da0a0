/*
 * Reads and writes the archive header: the reader collects each member line into a name table and
 * a member table, then gives each member its byte offset from the summed header length and the
 * sizes before it. The writer checks the whole plan first, writes the header into a temporary
 * file, takes exactly the planned number of data bytes through archive_write_data, and renames the
 * file into place in archive_write_end. Any failure on the way frees or abandons what was built.
 */
#include "content/archive.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// What one header line turned out to be: a member line, the end line, or a line that rejects the
// whole header.
enum class line_kind : unsigned char { member, end, bad };

// One header line into line (NUL-terminated, newline kept); its length in bytes.
int32_t read_line(FILE* file, char (&line)[archive_line_limit + 1])
{
    int32_t n = 0;
    // A line longer than the limit stops here without its newline, so parse_line rejects it.
    while (n < archive_line_limit) {
        int c = getc_unlocked(file);
        if (c == EOF)
            break;
        line[n++] = char(c);
        if (c == '\n')
            break;
    }
    line[n] = 0;
    return n;
}

// Appends name to names with every run of '/' collapsed into one.
bool store_name(table<char>& names, const char* name, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        if (name[i] == '/' && i > 0 && name[i - 1] == '/')
            continue;
        if (!table_push(names, name[i]))
            return false;
    }
    return table_push(names, '\0');
}

line_kind parse_line(const char* line, int32_t n, archive_header& h)
{
    // Rejects end of file before the end line (n == 0), an over-long or unterminated line, and a
    // NUL byte, which would cut the stored name short.
    if (n == 0 || line[n - 1] != '\n' || memchr(line, 0, size_t(n)))
        return line_kind::bad;
    // The earlier check already made line[1] the newline, so this matches exactly "-\n".
    if (n == 2 && line[0] == '-')
        return line_kind::end;
    char* after = nullptr;
    errno = 0;
    long size = strtol(line, &after, 10);
    if (after == line || errno == ERANGE || size < 0 || size > INT32_MAX)
        return line_kind::bad;
    // One separator character, then a name of at least one character.
    const char* name = after + 1;
    const char* newline = line + n - 1;
    // Example: "12 a/b\n" gives size 12, after at the space, name at 'a' and newline at index 6;
    // "12\n" fails because after is the newline.
    if (after >= newline || name >= newline)
        return line_kind::bad;
    // name_at is taken before store_name appends, so it points at the name's first character; the
    // offset stays 0 until every line is read.
    archive_member m = {uint32_t(h.names.count), 0, int32_t(size)};
    if (!store_name(h.names, name, size_t(newline - name)) || !table_push(h.members, m))
        return line_kind::bad;
    return line_kind::member;
}

bool valid_name(const char* name)
{
    return name && name[0] && !strchr(name, '\n');
}

} // namespace

bool archive_read_header(FILE* file, archive_header& out)
{
    out = {};
    int64_t header_length = 0;
    char line[archive_line_limit + 1];
    for (;;) {
        int32_t n = read_line(file, line);
        // Every header byte counts, the end line included, so the total is where member data
        // begins.
        header_length += n;
        line_kind kind = parse_line(line, n, out);
        if (kind == line_kind::bad) {
            archive_header_free(out);
            return false;
        }
        if (kind == line_kind::end)
            break;
    }
    // Every member's offset, and the end of the last one, must stay within
    // 32 bits; a size that broke that would shift the members after it.
    int64_t at = header_length;
    // Example: header "5 a\n3 b\n-\n" is 10 bytes, so a sits at offset 10 and b at 15.
    for (archive_member& m : out.members) {
        if (at + m.size > INT32_MAX) {
            archive_header_free(out);
            return false;
        }
        m.offset = int32_t(at);
        at += m.size;
    }
    out.data_start = int32_t(header_length);
    return true;
}

void archive_header_free(archive_header& h)
{
    table_free(h.members);
    table_free(h.names);
    h.data_start = 0;
}

bool archive_write_begin(archive_writer& w, const char* path, std::span<const archive_plan> members)
{
    w = {};
    // Totals the header lines, the end line and all data to reject, before any file is made, an
    // archive whose offsets would pass 32 bits.
    int64_t total = 2; // the end line
    for (const archive_plan& m : members) {
        char line[archive_line_limit + 2];
        // The buffer is one byte larger than a line may be, and snprintf returns the full length,
        // so n > archive_line_limit marks a line too long.
        int n = valid_name(m.name) ? snprintf(line, sizeof line, "%d %s\n", int(m.size), m.name) : -1;
        if (n < 0 || n > archive_line_limit || m.size < 0)
            return false;
        total += n + int64_t(m.size);
        w.data_left += m.size;
    }
    if (total > INT32_MAX)
        return false;
    if (size_t(snprintf(w.path, sizeof w.path, "%s", path)) >= sizeof w.path)
        return false;
    // The temporary name adds the process id, so two processes writing the same archive use
    // different files.
    snprintf(w.temporary, sizeof w.temporary, "%s.tmp%d", path, int(getpid()));
    w.file = fopen(w.temporary, "wb");
    if (!w.file)
        return false;
    bool ok = true;
    for (const archive_plan& m : members)
        ok = ok && fprintf(w.file, "%d %s\n", int(m.size), m.name) > 0;
    ok = ok && fputs("-\n", w.file) != EOF;
    if (!ok)
        archive_write_abandon(w);
    return ok;
}

bool archive_write_data(archive_writer& w, const void* data, size_t n)
{
    // Sending more bytes than were planned abandons the whole archive, since the header could no
    // longer match the data.
    if (!w.file || int64_t(n) > w.data_left || fwrite(data, 1, n, w.file) != n) {
        archive_write_abandon(w);
        return false;
    }
    w.data_left -= int64_t(n);
    return true;
}

bool archive_write_end(archive_writer& w)
{
    if (!w.file)
        return false;
    bool ok = w.data_left == 0;
    // fclose runs first so that the file is closed even when bytes are still missing.
    ok = (fclose(w.file) == 0) && ok;
    w.file = nullptr;
    // The rename happens only after a complete and cleanly closed write, so the previous archive
    // stays until then.
    ok = ok && rename(w.temporary, w.path) == 0;
    if (!ok)
        remove(w.temporary);
    return ok;
}

void archive_write_abandon(archive_writer& w)
{
    if (w.file) {
        fclose(w.file);
        remove(w.temporary);
    }
    w.file = nullptr;
}
