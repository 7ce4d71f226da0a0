/*
 * Builds the list of track folders from the content file index. Every name ending in a terrain.hf
 * marker gives its folder, and each folder is kept once however many markers it holds. Each track
 * is shown by the first line of its desc file, and the list ends sorted by that name with letter
 * case ignored.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "content/content_file.h"
#include "content/file_index.h"
#include "platform/intern.h"
#include "platform/log.h"
#include "race/track.h"

namespace {

constexpr const char* markers[] = {"/terrain.hf", "/terrain.hf.gz", "/terrain.hf.scram", "/terrain.hf.gz.scram"};

// The folder of a track marker name, or 0 when name is not one.
size_t marker_folder_length(const char* name)
{
    // The test n > k keeps a bare marker, with no folder before it, from counting.
    size_t n = strlen(name);
    for (const char* m : markers) {
        size_t k = strlen(m);
        if (n > k && strcmp(name + n - k, m) == 0)
            return n - k;
    }
    return 0;
}

// Compares in lower case, so "apple" sorts before "Banana"; strcmp would put "Banana" first, since
// 'B' is below 'a'.
int compare_lower(const char* a, const char* b)
{
    for (;; a++, b++) {
        int ca = tolower(static_cast<unsigned char>(*a)), cb = tolower(static_cast<unsigned char>(*b));
        if (ca != cb || !ca)
            return ca - cb;
    }
}

// The first line of the folder's desc: bytes up to a line end, a zero or the end.
void display_name(const char* folder, char* out, size_t size)
{
    char name[1100];
    snprintf(name, sizeof name, "@%s/desc", folder);
    content_file* f = content_open(name, "rb");
    // Without a desc file, the folder itself is the display name.
    if (!f) {
        snprintf(out, size, "%s", folder);
        return;
    }
    size_t n = 0;
    for (int c; n + 1 < size && (c = content_getc(f)) >= 0 && c != '\n' && c != '\r' && c != 0;)
        out[n++] = char(c);
    out[n] = 0;
    content_close(f);
}

} // namespace

bool track_catalogue_build(table<track_entry>& out, int verbosity)
{
    table_free(out);
    const char* const* names = file_index_build();
    for (; names && *names; names++) {
        size_t length = marker_folder_length(*names);
        if (length == 0)
            continue;
        char folder[track_folder_size];
        // Folders too long for the name buffer are skipped, not cut short.
        if (length >= sizeof folder)
            continue;
        snprintf(folder, sizeof folder, "%.*s", int(length), *names);
        const char* interned = intern_string(folder);
        if (!interned)
            return false;
        // Equal interned strings share one pointer, so a folder holding both terrain.hf and
        // terrain.hf.gz is listed once.
        bool seen = std::any_of(out.begin(), out.end(), [&](const track_entry& e) { return e.folder == interned; });
        if (seen)
            continue;
        char display[1024];
        display_name(folder, display, sizeof display);
        track_entry e = {interned, intern_string(display)};
        if (!e.display || !table_push(out, e))
            return false;
    }
    // stable_sort keeps the index order of tracks whose names differ only in case.
    std::stable_sort(out.begin(), out.end(),
                     [](const track_entry& a, const track_entry& b) { return compare_lower(a.display, b.display) < 0; });
    if (verbosity >= 1)
        for (const track_entry& e : out)
            log_printf("%s: %s\n", e.folder, e.display);
    return true;
}
