/*
 * Opens and reads content streams, and writes plain files. content_open resolves a name: a host
 * path is tried directly, and an '@' name is tried in each data root and then, for reading, in the
 * file index. At each place the four stored forms are tried through the variants table. An opened
 * stream records its file, its start in that file and its length, and every read goes through
 * read_bytes, which bounds the stream by length and inflates gzip data through the window.
 * content_getc and content_peekc share one byte of look-ahead, which each reader delivers first.
 */
#include "content/content_file.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstring>
#include <new>

#include "content/content_internal.h"
#include "content/data_roots.h"
#include "content/file_index.h"
#include "content/scramble.h"
#include "platform/alloc.h"

namespace {

constexpr size_t path_size = 1024;       // plain paths we form, variants included
// Longer paths are not backed up; 1000 characters plus ".~9999~" and the NUL still fit in
// path_size.
constexpr size_t backup_path_limit = 1000;
constexpr int backup_limit = 9999;       // "<path>.~1~" ... "<path>.~9999~"
constexpr size_t backup_block = 65536;

// The four stored forms of a name, in the order they are tried.
struct variant {
    const char* suffix;
    bool gz, scrambled;
};
// The order matters: open_plain takes the first form that exists, and open_from_index keeps the
// earlier form on equal priority.
constexpr variant variants[] = {
    {"", false, false}, {".gz", true, false}, {".scram", false, true}, {".gz.scram", true, true}};

// "rb" reads; "wb", "ab", "r+b" and "~wb" write.
bool is_write_mode(const char* mode) { return !strchr(mode, 'r') || strchr(mode, '+'); }

bool is_regular_file(FILE* file)
{
    struct stat s;
    return fstat(fileno(file), &s) == 0 && S_ISREG(s.st_mode);
}

bool file_exists(const char* path)
{
    struct stat s;
    return stat(path, &s) == 0;
}

// Copies an existing file to the first free "<path>.~N~" before it is
// overwritten. False when every number is taken or the copy is incomplete; a
// broken copy is removed again.
bool back_up(const char* path)
{
    // Nothing to back up, or a path too long to back up, counts as success so that the open goes
    // ahead.
    if (strlen(path) > backup_path_limit || !file_exists(path))
        return true;
    char backup[path_size];
    int n = 1;
    for (; n <= backup_limit; n++) {
        snprintf(backup, sizeof backup, "%s.~%d~", path, n);
        if (!file_exists(backup))
            break;
    }
    if (n > backup_limit)
        return false;
    FILE* from = fopen(path, "rb");
    if (!from)
        return false;
    FILE* to = fopen(backup, "wb");
    bool copied = to != nullptr;
    void* block = copied ? alloc(backup_block) : nullptr;
    copied = copied && block;
    while (copied) {
        size_t got = fread(block, 1, backup_block, from);
        if (got == 0)
            break;
        copied = fwrite(block, 1, got, to) == got;
    }
    // Only a copy that read up to the end without error counts, so a read failure partway leaves
    // no short backup behind.
    copied = copied && feof(from) && !ferror(from);
    free_tracked(block);
    fclose(from);
    // Closing flushes the backup, so a failed close also fails the copy.
    if (to)
        copied = (fclose(to) == 0) && copied;
    if (!copied && to)
        remove(backup);
    return copied;
}

// The key restarts at the seed because descrambling begins at the stream's first stored byte.
void reset_stream(content_file& f, FILE* file, int32_t base, int32_t length, const variant& v)
{
    f.file = file;
    f.base = base;
    f.length = length;
    f.consumed = 0;
    f.pushback = -1;
    f.gz = v.gz;
    f.scrambled = v.scrambled;
    f.scramble_key = scramble_seed;
}

// Opens one stored form of a stream whose file is already open: descrambler,
// gzip header. On failure the file is closed.
bool start_stream(content_file& f, FILE* file, int32_t base, int32_t length, const variant& v)
{
    reset_stream(f, file, base, length, v);
    // An archive member seeks to its offset; a loose file is already at its start.
    bool ok = is_regular_file(file) && (base == 0 || fseek(file, base, SEEK_SET) == 0);
    ok = ok && (!v.gz || gzip_stream_start(f));
    if (!ok) {
        fclose(file);
        f.file = nullptr;
    }
    return ok;
}

enum class plain_result : unsigned char { opened, missing, broken };

// A path of the host. Reading tries the path and then its stored variants;
// a gzip variant with a bad header ends the search for this path.
plain_result open_plain(content_file& f, const char* path, const char* mode)
{
    if (is_write_mode(mode)) {
        // A path too long for our buffers skips folder creation, and fopen then reports the
        // failure.
        if (strlen(path) < path_size)
            (void)make_folders(path);
        if (mode[0] == '~' && !back_up(path))
            return plain_result::broken;
        // The '~' is only ours, so it is stripped before fopen sees the mode.
        FILE* file = fopen(path, mode[0] == '~' ? mode + 1 : mode);
        if (!file)
            return plain_result::missing;
        reset_stream(f, file, 0, content_unbounded, variants[0]);
        f.writing = true;
        return plain_result::opened;
    }
    if (mode[0] == '~' && !back_up(path))
        return plain_result::broken;
    const char* read_mode = mode[0] == '~' ? mode + 1 : mode;
    for (const variant& v : variants) {
        char stored[path_size];
        // The later suffixes are longer still, so once one form does not fit, none of the rest
        // can.
        if (size_t(snprintf(stored, sizeof stored, "%s%s", path, v.suffix)) >= sizeof stored)
            return plain_result::missing;
        // Only regular files are content: opening a FIFO would wait for a
        // writer that never comes.
        struct stat st;
        if (stat(stored, &st) != 0)
            continue;
        // A folder or device with a content name ends the search here instead of being opened.
        if (!S_ISREG(st.st_mode))
            return plain_result::missing;
        FILE* file = fopen(stored, read_mode);
        if (!file)
            continue;
        if (start_stream(f, file, 0, content_unbounded, v))
            return plain_result::opened;
        // A form that exists but cannot start ends the search for this path, without trying later
        // forms; open_name treats both results as not opened and goes on to the next root.
        return v.gz ? plain_result::broken : plain_result::missing;
    }
    return plain_result::missing;
}

// The best entry among the four stored forms of name: the lowest priority
// number, and on equal numbers the earlier form.
bool open_from_index(content_file& f, const char* name)
{
    int32_t best = -1;
    const variant* best_form = nullptr;
    for (const variant& v : variants) {
        char stored[path_size];
        if (size_t(snprintf(stored, sizeof stored, "%s%s", name, v.suffix)) >= sizeof stored)
            return false;
        int32_t i = file_index_find(stored);
        // The strict comparison keeps the earlier form on a tie: ".gz" and ".scram" both at
        // priority 2 give ".gz".
        if (i >= 0 && (best < 0 || file_index_at(i)->priority < file_index_at(best)->priority)) {
            best = i;
            best_form = &v;
        }
    }
    if (best < 0)
        return false;
    const file_index_entry* e = file_index_at(best);
    FILE* file = fopen(e->path, "rb");
    // The archive is opened again for each stream; the entry's offset and size become the stream's
    // base and length.
    return file && start_stream(f, file, e->offset, e->size, *best_form);
}

bool open_name(content_file& f, const char* name, const char* mode)
{
    if (name[0] != '@')
        return open_plain(f, name, mode) == plain_result::opened;
    const char* rest = name + 1;
    // The loop ends when data_root returns nullptr past the last root.
    for (int i = 0; const char* root = data_root(i); i++) {
        // A name too long for this root fails here rather than opening a
        // shorter path that names some other file.
        char path[path_size];
        size_t n = size_t(snprintf(path, sizeof path, "%s%s", root, rest));
        // n is the full formatted length, so this check also catches a path cut short by the
        // 1024-byte buffer.
        if (n > content_name_limit)
            continue;
        if (open_plain(f, path, mode) == plain_result::opened)
            return true;
    }
    // Writes never go to the index, and the index is only consulted once it has been built.
    if (is_write_mode(mode) || !file_index_built())
        return false;
    return open_from_index(f, rest);
}

// Plain bytes of a plain or scrambled stream, bounded by its length.
int32_t read_stored(content_file& f, uint8_t* out, int32_t n)
{
    // Keeps an archive member from reading into the next one: size 100 with 90 consumed turns a
    // request for 50 into 10.
    int32_t room = f.length - f.consumed;
    if (n > room)
        n = room;
    if (n <= 0)
        return 0;
    int32_t got = content_source_read(f, out, n);
    f.consumed += got;
    return got;
}

int32_t read_bytes(content_file& f, uint8_t* out, int32_t n)
{
    if (!f.gz)
        return read_stored(f, out, n);
    int32_t room = f.length - f.consumed;
    if (n > room)
        n = room;
    int32_t done = 0;
    while (done < n) {
        // An empty window either inflates a request of at least one window size straight into out,
        // or refills the window for a smaller one.
        if (f.window_read == f.window_end) {
            // Large reads inflate straight into the caller's buffer.
            if (n - done >= content_window_size) {
                int32_t got = gzip_stream_read(f, out + done, n - done);
                done += got;
                if (got == 0)
                    break;
                continue;
            }
            // When the inflater has nothing more, the read ends short with what was delivered so
            // far.
            if (!gzip_stream_fill(f))
                break;
        }
        int32_t take = int32_t(f.window_end - f.window_read);
        if (take > n - done)
            take = n - done;
        memcpy(out + done, f.window_read, size_t(take));
        f.window_read += take;
        done += take;
    }
    f.consumed += done;
    return done;
}

} // namespace

int32_t content_source_read(content_file& f, void* buffer, int32_t n)
{
    if (n <= 0)
        return 0;
    size_t got = fread(buffer, 1, size_t(n), f.file);
    // Only the bytes that arrived are descrambled, so scramble_key stays in step with the stored
    // position.
    if (f.scrambled)
        scramble_bytes(static_cast<uint8_t*>(buffer), got, f.scramble_key);
    return int32_t(got);
}

// zlib's own blocks go through the tracked allocator, as content_close and the failure path here
// free theirs.
void* content_zalloc(void*, unsigned items, unsigned size) { return alloc_zeroed(items, size); }
void content_zfree(void*, void* block) { free_tracked(block); }

content_file* content_open(const char* name, const char* mode)
{
    if (!name || !name[0] || !mode || !mode[0])
        return nullptr;
    void* block = alloc(sizeof(content_file));
    if (!block)
        return nullptr;
    // The record is built in a tracked block, so each release runs the destructor by hand and then
    // free_tracked.
    content_file* f = new (block) content_file;
    // The name is cut to content_name_limit characters; it only serves the log.
    snprintf(f->name, sizeof f->name, "%s", name);
    if (!open_name(*f, name, mode)) {
        f->~content_file();
        free_tracked(f);
        return nullptr;
    }
    return f;
}

void content_close(content_file* f)
{
    if (!f)
        return;
    // The inflater ends before the file is closed.
    if (f->gz)
        gzip_stream_end(*f);
    if (f->file)
        fclose(f->file);
    f->~content_file();
    free_tracked(f);
}

bool content_is_scrambled(const content_file* f) { return f->scrambled; }
bool content_failed(const content_file* f) { return f->failed; }

int content_getc(content_file* f)
{
    if (f->pushback >= 0) {
        int c = f->pushback;
        f->pushback = -1;
        return c;
    }
    // Delivers straight from the window without a call, while keeping the length bound that
    // read_bytes applies.
    if (f->gz && f->window_read != f->window_end && f->consumed < f->length) {
        f->consumed++;
        return *f->window_read++;
    }
    uint8_t c;
    return read_bytes(*f, &c, 1) == 1 ? c : -1;
}

int content_peekc(content_file* f)
{
    // At the end -1 is stored, which leaves the look-ahead empty, so the next getc tries to read
    // again.
    if (f->pushback < 0)
        f->pushback = content_getc(f);
    return f->pushback;
}

int32_t content_read(content_file* f, void* buffer, int32_t n)
{
    if (n <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    // The look-ahead byte was counted in consumed when it was first read, so it is not counted
    // again.
    if (f->pushback >= 0) {
        out[done++] = uint8_t(f->pushback);
        f->pushback = -1;
    }
    return done + read_bytes(*f, out + done, n - done);
}

char* content_gets(content_file* f, char* buffer, int32_t size)
{
    if (size <= 0)
        return nullptr;
    int32_t n = 0;
    while (n < size - 1) {
        int c = content_getc(f);
        if (c < 0)
            break;
        buffer[n++] = char(c);
        if (c == '\n')
            break;
    }
    buffer[n] = 0;
    // A size of 1 always returns an empty string; nullptr needs room for a character and none
    // coming.
    return n == 0 && size > 1 ? nullptr : buffer;
}

bool content_seek(content_file* f, int32_t offset)
{
    // Seeking needs stream positions to match file positions, which gzip and scrambled streams do
    // not have; for a loose file the length is content_unbounded, so any offset not below zero
    // passes.
    if (f->gz || f->scrambled || offset < 0 || offset >= f->length)
        return false;
    if (fseek(f->file, long(f->base) + offset, SEEK_SET) != 0)
        return false;
    f->pushback = -1;
    f->consumed = offset; // keeps an archive member's end where it was
    return true;
}

// Each writer refuses a stream opened for reading.
bool content_putc(content_file* f, int c) { return f->writing && fputc(c, f->file) != EOF; }

bool content_puts(content_file* f, const char* text) { return f->writing && fputs(text, f->file) != EOF; }

bool content_write(content_file* f, const void* data, size_t n)
{
    return f->writing && fwrite(data, 1, n, f->file) == n;
}

int content_printf(content_file* f, const char* format, ...)
{
    if (!f->writing)
        return -1;
    va_list args;
    va_start(args, format);
    int n = vfprintf(f->file, format, args);
    va_end(args);
    return n;
}

bool content_flush(content_file* f) { return f->writing && fflush(f->file) == 0; }
