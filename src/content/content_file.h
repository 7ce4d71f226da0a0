// Content streams: every file the program reads or writes, apart from its
// log, goes through here. A stream hides where the bytes live (a loose file in
// a data root, or a byte range of an archive), whether they are stored
// gzip-compressed (name + ".gz"), scrambled (name + ".scram") or both
// (name + ".gz.scram"), and offers one formatted reader over all of them.
//
// Names that begin with '@' are content names: they are tried in each data
// root in order and then, for reading, in the file index. Every other name is
// a path of the host. Writing always goes to a plain file: '@' names land in
// the first root that takes them, never in an archive.
#pragma once

#include <cstddef>
#include <cstdint>

struct content_file;

constexpr int32_t content_unbounded = 0x7fffffff; // length of loose files and of gzip streams
constexpr size_t content_name_limit = 511;        // longest path an '@' name may form with its root
constexpr int32_t content_read_int_none = int32_t(0x80000000);

// mode is an fopen mode ("rb", "wb", ...); it writes when it has no 'r' or has
// a '+'. A leading '~' first backs an existing file up as "<path>.~N~", N the
// first free number from 1 to 9999. nullptr on any failure, silently: callers
// report a missing file in their own words.
content_file* content_open(const char* name, const char* mode);
void content_close(content_file* f);

bool content_is_scrambled(const content_file* f);
// A gzip stream whose data turned out truncated or corrupt: it ended with what
// inflated cleanly. The reading callers keep going; tools report it.
bool content_failed(const content_file* f);

// Reading. Each honours the one character of look-ahead first.
int content_getc(content_file* f);  // 0..255, -1 at the end
int content_peekc(content_file* f); // the next character, left in place; -1 at the end
int32_t content_read(content_file* f, void* buffer, int32_t n);
// Up to and including the next '\n', at most size - 1 characters, always NUL
// terminated; nullptr when the stream was at its end and nothing was stored.
char* content_gets(content_file* f, char* buffer, int32_t size);
// scanf over the stream: d o x X i f s c [set] n %%, widths, '*', h l ll L q.
// Integer conversions store 32 bits whatever their size letter ('h' 16). No e,
// g, u or p conversions; f takes no infinities, NaNs or hexadecimal forms. A
// mismatched literal makes the whole call -1; a conversion that meets the end
// of input before the first store also gives -1.
int content_scanf(content_file* f, const char* format, ...);
// One %d; content_read_int_none when no integer could be read.
int32_t content_read_int(content_file* f);
// Only streams that are neither gzip nor scrambled, and offset < length.
[[nodiscard]] bool content_seek(content_file* f, int32_t offset);

// Writing (streams opened with a write mode, always plain files).
[[nodiscard]] bool content_putc(content_file* f, int c);
[[nodiscard]] bool content_puts(content_file* f, const char* text);
[[nodiscard]] bool content_write(content_file* f, const void* data, size_t n);
[[gnu::format(printf, 2, 3)]] int content_printf(content_file* f, const char* format, ...);
[[nodiscard]] bool content_flush(content_file* f);

// The whole content of name as one tracked, NUL-terminated block of exactly
// size + 1 bytes; nullptr when it cannot be read or is 16 MiB or more.
char* file_to_string(const char* name);
constexpr int32_t file_to_string_limit = 16777216;

// Feeds every byte of content name, as content_read gives them, into digest;
// false (and nothing fed) when it cannot be opened.
struct sha1_state;
bool content_digest(const char* name, sha1_state& digest);

// Removes to, then renames from to it. '@' names mean root 0 + the rest.
[[nodiscard]] bool content_rename(const char* from, const char* to);
// Removes a written file: an '@' name from the first root that holds it, any
// other name as a host path. False when there was nothing to remove.
bool content_remove(const char* name);
