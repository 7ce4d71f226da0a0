// The file index: every loose file of every data root and every member of
// every archive found there, in one sorted table, built once.
//
// Priority (lower wins): a loose file gets its root's number; archives are
// numbered after the roots, one number each, in the index order of the
// archive files themselves. So loose files beat archive members, and among
// archives the one whose name sorts first (letter case ignored) wins.
//
// Order: by name, byte by byte with ASCII letters lower-cased, then by
// priority. A lookup therefore lands on the winning copy of a name.
#pragma once

#include <cstddef>
#include <cstdint>

struct file_index_entry {
    char* text;           // the allocation holding path and name
    const char* path;     // host path of the loose file, or of the archive holding the member
    const char* name;     // content name relative to its root, '/' separated, letter case kept
    int32_t offset;       // start of the data in that file; 0 for a loose file
    int32_t size;         // bytes of data
    int32_t priority;     // where the entry comes from; lower numbers win
};

// The file list: one name per distinct name (letter case ignored), in index
// order, each the spelling of its winning entry; nullptr-terminated. Built on
// the first call together with the index; later calls return the same list.
const char* const* file_index_build();
bool file_index_built();
// Entry number of the winning copy of name (given without '@', letter case
// ignored), or -1.
int32_t file_index_find(const char* name);
bool file_index_contains(const char* name);
int32_t file_index_count();
const file_index_entry* file_index_at(int32_t i);
// "name -> path" of entry i, cut to fit and NUL-terminated; false when the
// index is not built or i is out of range.
bool file_index_describe(int32_t i, char* buffer, size_t size);
// Frees the index, the file list and the data roots; the next build starts afresh.
void file_index_free();

// Called before each folder is read and each archive is listed: the loading
// screen's refresh in the game, a progress line in kstool.
struct file_index_progress {
    int32_t folders;  // folders read so far
    int32_t archives; // archives listed so far
    int32_t entries;  // entries so far
};
void file_index_set_refresh(void (*refresh)(const file_index_progress& p, void* user), void* user);

// Compares names as the index orders them: bytes with ASCII letters lower-cased.
int file_index_compare_names(const char* a, const char* b);
