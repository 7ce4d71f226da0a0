// Operations on whole files and names: a file as one string, its digest, and renaming.
#include <sys/stat.h>

#include <cstdio>

#include "content/content_file.h"
#include "content/data_roots.h"
#include "platform/alloc.h"
#include "platform/log.h"
#include "util/sha1.h"

namespace {

// An '@' name as root 0 + the rest; other names as they are. False when the
// result would be longer than content_name_limit (a cut name would rename
// some other file).
bool rename_path(const char* name, char (&out)[content_name_limit + 1])
{
    if (name[0] != '@')
        return size_t(snprintf(out, sizeof out, "%s", name)) < sizeof out;
    const char* root = data_root(0);
    return root && size_t(snprintf(out, sizeof out, "%s%s", root, name + 1)) < sizeof out;
}

} // namespace

char* file_to_string(const char* name)
{
    content_file* f = content_open(name, "rb");
    if (!f)
        return nullptr;
    auto* text = static_cast<char*>(alloc(size_t(file_to_string_limit)));
    if (!text) {
        content_close(f);
        return nullptr;
    }
    int32_t n = content_read(f, text, file_to_string_limit);
    content_close(f);
    if (n >= file_to_string_limit) {
        log_printf("File %s too long for file_to_string\n", name);
        free_tracked(text);
        return nullptr;
    }
    text[n] = 0;
    void* fitted = realloc_tracked(text, size_t(n) + 1);
    return fitted ? static_cast<char*>(fitted) : text;
}

bool content_rename(const char* from, const char* to)
{
    char from_path[content_name_limit + 1], to_path[content_name_limit + 1];
    if (!rename_path(from, from_path) || !rename_path(to, to_path))
        return false;
    // rename() replaces the target in one step, so no moment passes without
    // either copy; a missing source still removes the target, as callers that
    // rotate numbered files expect.
    struct stat s;
    if (stat(from_path, &s) != 0) {
        remove(to_path);
        return false;
    }
    return rename(from_path, to_path) == 0;
}

bool content_remove(const char* name)
{
    if (name[0] != '@')
        return remove(name) == 0;
    for (int i = 0; i < data_root_count(); i++) {
        char path[content_name_limit + 1];
        int n = snprintf(path, sizeof path, "%s%s", data_root(i), name + 1);
        if (n > 0 && size_t(n) < sizeof path && remove(path) == 0)
            return true;
    }
    return false;
}

bool content_digest(const char* name, sha1_state& digest)
{
    content_file* f = content_open(name, "rb");
    if (!f)
        return false;
    uint8_t block[16384];
    for (int32_t n; (n = content_read(f, block, sizeof block)) > 0;)
        sha1_update(digest, std::span<const uint8_t>(block, size_t(n)));
    content_close(f);
    return true;
}
