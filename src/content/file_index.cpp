/*
 * Builds the file index in one shared state object. Each data root is walked recursively, and each
 * loose file becomes an entry whose priority is its root's number. The table is sorted, every
 * '.saf' file found is listed as an archive with the next priority numbers, and the table is
 * sorted again. The file list is then made from the first entry of each run of names that compare
 * equal, so it points into the entries' own text. Lookups binary-search the table, which is empty
 * before file_index_build. file_index_free releases everything so the next build starts over.
 */
#include "content/file_index.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "content/archive.h"
#include "content/data_roots.h"
#include "platform/alloc.h"
#include "platform/log.h"
#include "util/table.h"

namespace {

constexpr size_t walk_path_size = PATH_MAX;
// Sizes the ancestors array in walk_root: a folder at this depth counts as seen and is skipped.
constexpr int walk_depth_limit = 64; // folders deeper than this are not listed

// A folder's identity as stat reports it, so a folder reached again through a symbolic link
// matches whatever path spelled it.
struct folder_id {
    dev_t device;
    ino_t inode;
};

// The index's state, shared by every function here; entries, list and built change only in
// file_index_build and file_index_free.
struct index_state {
    table<file_index_entry> entries;
    const char** list = nullptr; // the file list, nullptr-terminated
    bool built = false;
    void (*refresh)(const file_index_progress&, void*) = nullptr;
    void* refresh_user = nullptr;
    file_index_progress progress = {};
};

index_state state;
// Returned in place of a null list, so callers can always iterate up to nullptr.
const char* empty_list[] = {nullptr}; // the file list when it could not be made

int lower(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

void run_refresh()
{
    // The entry count is filled in just before each callback, so the caller sees current figures.
    state.progress.entries = int32_t(state.entries.count);
    if (state.refresh)
        state.refresh(state.progress, state.refresh_user);
}

bool add_entry(const char* path, const char* name, int32_t offset, int32_t size, int32_t priority)
{
    size_t path_length = strlen(path), name_length = strlen(name);
    // One allocation holds path, NUL, name, NUL, and freeing text frees both strings. For a loose
    // file the name is the tail of the path: root "/data/" (length 6) and path "/data/maps/a.txt"
    // give "maps/a.txt".
    auto* text = static_cast<char*>(alloc(path_length + name_length + 2));
    if (!text)
        return false;
    memcpy(text, path, path_length + 1);
    memcpy(text + path_length + 1, name, name_length + 1);
    file_index_entry e = {text, text, text + path_length + 1, offset, size, priority};
    if (!table_push(state.entries, e)) {
        // No entry owns the text when the push fails, so it is freed here.
        free_tracked(text);
        return false;
    }
    return true;
}

// Lists one folder and everything below it. folder has no trailing '/';
// root_length is where names start in the paths formed here. A folder that is
// already being walked further up (a symbolic link back up the tree) is not
// walked again. False when memory ran out, which ends the walk.
bool walk(char (&folder)[walk_path_size], size_t root_length, int32_t priority, folder_id* ancestors, int depth)
{
    // The folder is counted before it is opened, so an unreadable folder still counts; it is then
    // skipped without ending the walk.
    state.progress.folders++;
    run_refresh();
    DIR* dir = opendir(folder);
    if (!dir)
        return true;
    size_t folder_length = strlen(folder);
    bool ok = true;
    while (ok) {
        const dirent* d = readdir(dir);
        if (!d)
            break;
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0)
            continue;
        // A name that would not fit with its '/' and NUL is skipped rather than cut.
        if (folder_length + 1 + strlen(d->d_name) >= walk_path_size)
            continue;
        // folder is extended in place and cut back after each name, so one buffer serves the whole
        // recursion.
        folder[folder_length] = '/';
        strcpy(folder + folder_length + 1, d->d_name);
        struct stat s;
        // stat follows symbolic links, so a link to a folder is walked like the folder. Entries
        // whose stat fails are skipped.
        if (stat(folder, &s) == 0) {
            if (S_ISDIR(s.st_mode)) {
                // Only folders on the current chain are compared, so one folder linked from two
                // separate branches is listed under both.
                bool seen = depth >= walk_depth_limit;
                for (int i = 0; i < depth && !seen; i++)
                    seen = ancestors[i].device == s.st_dev && ancestors[i].inode == s.st_ino;
                if (!seen) {
                    ancestors[depth] = {s.st_dev, s.st_ino};
                    ok = walk(folder, root_length, priority, ancestors, depth + 1);
                }
            } else {
                // A file larger than INT32_MAX bytes is listed with size INT32_MAX.
                int32_t size = s.st_size > INT32_MAX ? INT32_MAX : int32_t(s.st_size);
                ok = add_entry(folder, folder + root_length, 0, size, priority);
            }
        }
        folder[folder_length] = 0;
    }
    closedir(dir);
    return ok;
}

void walk_root(const char* root, int32_t priority)
{
    char folder[walk_path_size];
    size_t root_length = strlen(root);
    if (root_length >= sizeof folder)
        return;
    memcpy(folder, root, root_length + 1);
    // The trailing '/' is dropped so the walk can append '/name'; a root of just "/" keeps its one
    // character.
    while (root_length > 1 && folder[root_length - 1] == '/')
        folder[--root_length] = 0;
    folder_id ancestors[walk_depth_limit + 1];
    struct stat s;
    if (stat(folder, &s) != 0)
        return;
    // The root seeds ancestors[0], so a link back to the root is not followed; a root that stat
    // cannot reach adds nothing.
    ancestors[0] = {s.st_dev, s.st_ino};
    // Names start after the root's own '/'.
    (void)walk(folder, strlen(root), priority, ancestors, 1);
}

bool before(const file_index_entry& a, const file_index_entry& b)
{
    // Ties on the case-blind name go to priority, so the winner leads each run. Exact bytes and
    // then path fix the rest, e.g. "Map.txt" at priority 1 precedes "map.txt" at priority 2.
    int c = file_index_compare_names(a.name, b.name);
    if (c != 0)
        return c < 0;
    if (a.priority != b.priority)
        return a.priority < b.priority;
    // Same name in one place but for letter case: any fixed order will do.
    c = strcmp(a.name, b.name);
    return c != 0 ? c < 0 : strcmp(a.path, b.path) < 0;
}

void sort_entries() { std::sort(state.entries.begin(), state.entries.end(), before); }

bool is_archive_name(const char* name)
{
    size_t n = strlen(name);
    // A case-blind ".saf" ending with something before it: "a.SAF" counts, ".saf" alone does not.
    return n > 4 && strcasecmp(name + n - 4, ".saf") == 0;
}

// Adds the members of one archive. A bad header adds nothing; the archive
// still used up its number.
void list_archive(const char* path, int32_t priority)
{
    state.progress.archives++;
    run_refresh();
    FILE* file = fopen(path, "rb");
    if (!file)
        return;
    archive_header h;
    bool valid = archive_read_header(file, h);
    fclose(file);
    if (!valid)
        return;
    for (size_t i = 0; i < h.members.count; i++)
        if (!add_entry(path, archive_member_name(h, i), h.members[i].offset, h.members[i].size, priority))
            break;
    // The header is freed after the loop; add_entry has copied each member name by then.
    archive_header_free(h);
}

void list_archives()
{
    // Archive numbers start right after the last root number.
    int32_t priority = data_root_count();
    // Only entries present before the loop are checked, so members appended here are never opened
    // as archives.
    size_t loose = state.entries.count;
    for (size_t i = 0; i < loose; i++) {
        if (!is_archive_name(state.entries[i].name))
            continue;
        // Members are appended to the same table, which may move it.
        char path[walk_path_size];
        snprintf(path, sizeof path, "%s", state.entries[i].path);
        list_archive(path, priority++);
    }
}

bool make_list()
{
    // Two passes over the sorted table: count the runs of equal names, then store the first name
    // of each run. "A.txt"(0), "a.txt"(3), "b.txt"(0) give n = 2 and {"A.txt", "b.txt", nullptr}.
    size_t n = 0;
    for (size_t i = 0; i < state.entries.count; i++)
        if (i == 0 || file_index_compare_names(state.entries[i].name, state.entries[i - 1].name) != 0)
            n++;
    state.list = static_cast<const char**>(alloc((n + 1) * sizeof(const char*)));
    if (!state.list)
        return false;
    n = 0;
    for (size_t i = 0; i < state.entries.count; i++)
        if (i == 0 || file_index_compare_names(state.entries[i].name, state.entries[i - 1].name) != 0)
            state.list[n++] = state.entries[i].name;
    state.list[n] = nullptr;
    return true;
}

} // namespace

int file_index_compare_names(const char* a, const char* b)
{
    for (;; a++, b++) {
        // Only A-Z are folded, and bytes compare as unsigned. A prefix sorts first: "ab" against
        // "abc" gives 0 - 'c'.
        int ca = lower(uint8_t(*a)), cb = lower(uint8_t(*b));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

const char* const* file_index_build()
{
    // Later calls return the cached result without rereading the roots.
    if (state.built)
        return state.list ? state.list : empty_list;
    state.progress = {};
    log_printf("Listing directories\n");
    for (int i = 0; const char* root = data_root(i); i++)
        walk_root(root, i);
    // The first sort puts archive files in index order, so list_archives numbers them that way;
    // the second sort merges their members in.
    sort_entries();
    log_printf("Listing archives\n");
    list_archives();
    sort_entries();
    log_printf("Creating file list\n");
    // A failed list still marks the index built; callers then get empty_list while entries stay
    // findable.
    if (!make_list())
        state.list = nullptr;
    state.built = true;
    log_printf("File index complete\n");
    return state.list ? state.list : empty_list;
}

bool file_index_built() { return state.built; }

int32_t file_index_find(const char* name)
{
    const file_index_entry* begin = state.entries.begin();
    const file_index_entry* end = state.entries.end();
    // The first entry not below name leads its run, and ties sort by priority, so this is the
    // winning copy.
    const file_index_entry* at = std::lower_bound(begin, end, name, [](const file_index_entry& e, const char* n) {
        return file_index_compare_names(e.name, n) < 0;
    });
    if (at == end || file_index_compare_names(at->name, name) != 0)
        return -1;
    return int32_t(at - begin);
}

bool file_index_contains(const char* name) { return file_index_find(name) >= 0; }

int32_t file_index_count() { return int32_t(state.entries.count); }

const file_index_entry* file_index_at(int32_t i)
{
    return i >= 0 && size_t(i) < state.entries.count ? &state.entries[size_t(i)] : nullptr;
}

bool file_index_describe(int32_t i, char* buffer, size_t size)
{
    const file_index_entry* e = state.built ? file_index_at(i) : nullptr;
    if (!e || size == 0)
        return false;
    snprintf(buffer, size, "%s -> %s", e->name, e->path);
    return true;
}

void file_index_free()
{
    for (file_index_entry& e : state.entries)
        free_tracked(e.text);
    table_free(state.entries);
    free_tracked(state.list);
    state.list = nullptr;
    state.built = false;
    // The refresh callback stays set; the next data_root call reads the environment again.
    data_roots_free();
}

void file_index_set_refresh(void (*refresh)(const file_index_progress&, void*), void* user)
{
    state.refresh = refresh;
    state.refresh_user = user;
}
