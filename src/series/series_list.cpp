/*
 * Builds the list of points series from every content name ending in ".series". Each file that
 * loads goes into items, and each that fails goes into broken with its reason. Event tracks are
 * checked against a track catalogue built before any file is read. Lookups accept the content name
 * with or without '@', the folder and the ending; loaded series can also be found by title.
 */
#include "series/series_list.h"

#include <cstdio>
#include <cstring>

#include "content/file_index.h"

namespace {

constexpr char ending[] = ".series";

// This is the loader's track check: a folder counts as installed when it matches a catalogue entry
// under file_index_compare_names, with a leading '@' ignored.
bool installed(const char* folder, void* user)
{
    const series_list& l = *static_cast<const series_list*>(user);
    const char* bare = folder[0] == '@' ? folder + 1 : folder;
    for (const track_entry& e : l.tracks)
        if (file_index_compare_names(e.folder, bare) == 0)
            return true;
    return false;
}

bool ends_with_series(const char* name)
{
    size_t n = strlen(name), k = sizeof ending - 1;
    // The name must be longer than the ending, so ".series" alone does not count.
    return n > k && file_index_compare_names(name + n - k, ending) == 0;
}

// A content name as a person may type it: whole, without '@', without the
// ".series" ending, or without its folder as well ("harbor_supercross").
bool names_file(const char* file, const char* typed)
{
    const char* bare = typed[0] == '@' ? typed + 1 : typed;
    if (file_index_compare_names(file, bare) == 0)
        return true;
    const char* slash = strrchr(file, '/');
    // Tries the full name and then its last path part, each with the ending removed, so
    // "folder/harbor_supercross.series" matches "harbor_supercross".
    for (const char* start : {file, slash ? slash + 1 : file}) {
        char stem[series_text_size];
        snprintf(stem, sizeof stem, "%s", start);
        if (ends_with_series(stem))
            stem[strlen(stem) - (sizeof ending - 1)] = 0;
        if (file_index_compare_names(stem, bare) == 0)
            return true;
    }
    return false;
}

} // namespace

void series_list_load(series_list& l)
{
    series_list_free(l);
    const char* const* names = file_index_build();
    // Without an index or a track catalogue the list stays empty.
    if (!names || !track_catalogue_build(l.tracks, 0))
        return;
    for (const char* const* n = names; *n; n++) {
        if (!ends_with_series(*n))
            continue;
        series s = {};
        series_broken b = {};
        if (series_load(s, *n, installed, &l, b.reason, sizeof b.reason)) {
            // A series that loads but cannot be pushed is recorded as broken with an out-of-memory
            // reason.
            if (table_push(l.items, s))
                continue;
            snprintf(b.reason, sizeof b.reason, "out of memory");
        }
        series_free(s);
        snprintf(b.name, sizeof b.name, "%s", *n);
        snprintf(b.line, sizeof b.line, "%s: %s", b.name, b.reason);
        // Scanning stops once broken entries can no longer be stored.
        if (!table_push(l.broken, b))
            break;
    }
}

void series_list_free(series_list& l)
{
    for (series& s : l.items)
        series_free(s);
    table_free(l.items);
    table_free(l.broken);
    table_free(l.tracks);
}

series* series_list_find(series_list& l, const char* name)
{
    for (series& s : l.items)
        if (names_file(s.name, name) || strcmp(s.title, name) == 0)
            return &s;
    return nullptr;
}

const series_broken* series_list_find_broken(const series_list& l, const char* name)
{
    for (const series_broken& b : l.broken)
        if (names_file(b.name, name))
            return &b;
    return nullptr;
}
