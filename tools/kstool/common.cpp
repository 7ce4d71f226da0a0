/*
 * Shared helpers for the kstool commands: failure messages, a one-line progress display on
 * standard error, content-name normalizing and the content listing. The progress line is redrawn
 * in place with a carriage return and an erase-line escape, and only when standard error is a
 * terminal. progress_shown records that a line is on screen, so kstool_progress_end and
 * kstool_fail can erase it before other output. Once kstool_progress_mute sets progress_muted, no
 * more progress is drawn.
 */
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "content/file_index.h"
#include "kstool/kstool.h"

namespace {

bool progress_shown = false;
bool progress_muted = false;

void index_progress(const file_index_progress& p, void*)
{
    kstool_progress("Listing content: %d folders, %d archives, %d files", int(p.folders), int(p.archives),
                    int(p.entries));
}

} // namespace

int kstool_fail(const kstool_command& c, const char* format, ...)
{
    kstool_progress_end();
    fprintf(stderr, "kstool %s: ", c.name);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    return 1;
}

void kstool_progress(const char* format, ...)
{
    if (progress_muted || !isatty(STDERR_FILENO))
        return;
    fputs("\r\033[K", stderr);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fflush(stderr);
    progress_shown = true;
}

void kstool_progress_mute()
{
    kstool_progress_end();
    progress_muted = true;
}

void kstool_progress_end()
{
    if (progress_shown)
        fputs("\r\033[K", stderr);
    progress_shown = false;
}

bool kstool_content_name(const char* arg, char* out, size_t size)
{
    // The loader's leading '!' (no forced reduction) stays in front.
    bool forced_off = arg[0] == '!';
    const char* rest = arg + (forced_off ? 1 : 0);
    bool plain = rest[0] == '@' || rest[0] == '/' || rest[0] == '.';
    // Example: "!tracks/x" gives "!@tracks/x", while "@a" or "./a" stay as they are; the result is
    // false on an empty name or when the output would be cut.
    int n = snprintf(out, size, "%s%s%s", forced_off ? "!" : "", plain ? "" : "@", rest);
    return rest[0] && n > 0 && size_t(n) < size;
}

void kstool_list_content()
{
    file_index_set_refresh(index_progress, nullptr);
    (void)file_index_build();
    file_index_set_refresh(nullptr, nullptr);
    kstool_progress_end();
}
