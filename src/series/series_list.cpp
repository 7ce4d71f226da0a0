#include "series/series_list.h"

#include <cstring>

#include "content/file_index.h"

namespace {

constexpr char ending[] = ".series";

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
    return n > k && file_index_compare_names(name + n - k, ending) == 0;
}

} // namespace

void series_list_load(series_list& l)
{
    series_list_free(l);
    const char* const* names = file_index_build();
    if (!names || !track_catalogue_build(l.tracks, 0))
        return;
    int tried = 0;
    for (const char* const* n = names; *n && tried < series_list_limit; n++) {
        if (!ends_with_series(*n))
            continue;
        tried++;
        series s = {};
        if (series_load(s, *n, installed, &l) && table_push(l.items, s))
            continue;
        series_free(s);
    }
}

void series_list_free(series_list& l)
{
    for (series& s : l.items)
        series_free(s);
    table_free(l.items);
    table_free(l.tracks);
}

series* series_list_find(series_list& l, const char* name)
{
    const char* bare = name[0] == '@' ? name + 1 : name;
    for (series& s : l.items) {
        size_t n = strlen(bare);
        bool same = file_index_compare_names(s.name, bare) == 0 ||
                    (strncmp(s.name, bare, n) == 0 && strcmp(s.name + n, ending) == 0) || strcmp(s.title, bare) == 0;
        if (same)
            return &s;
    }
    return nullptr;
}
