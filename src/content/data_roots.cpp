/*
 * Works out, once and on first use, up to two data roots: the user's data folder (XDG_DATA_HOME,
 * or HOME with .local/share) and then the game folder (KS_HOME, or the folder of the running
 * executable). The results stay in one static list until data_roots_free clears it, and the next
 * query works them out again. make_folders creates the folders leading to a path, and
 * open_home_folder creates the user root and shows it with xdg-open.
 */
#include "content/data_roots.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

struct root_list {
    bool known = false;        // worked out since the last data_roots_free
    // Without a user data folder, the game folder becomes roots[0] and this stays false.
    bool home = false;         // roots[0] is the home folder
    int count = 0;
    char roots[data_root_limit][data_root_path_size];
};

root_list list;

// a + b as a root: '\' becomes '/', runs of '/' collapse into one, and the
// result ends in exactly one '/'. False when it does not fit.
bool make_root(char (&out)[data_root_path_size], const char* a, const char* b)
{
    char joined[data_root_path_size];
    // The trailing '/' added here, with the collapsing below, ends the root in exactly one '/':
    // "/home/u" + "/.local/share/Kessrun/" gives "/home/u/.local/share/Kessrun/". The output is
    // never longer than joined, so it fits.
    int n = snprintf(joined, sizeof joined, "%s%s/", a, b);
    if (n <= 0 || size_t(n) >= sizeof joined)
        return false;
    size_t o = 0;
    for (const char* p = joined; *p; p++) {
        char c = *p == '\\' ? '/' : *p;
        if (c == '/' && o > 0 && out[o - 1] == '/')
            continue;
        out[o++] = c;
    }
    out[o] = 0;
    return true;
}

bool home_root(char (&out)[data_root_path_size])
{
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && *xdg)
        return make_root(out, xdg, "/Kessrun/");
    const char* home = getenv("HOME");
    return home && *home && make_root(out, home, "/.local/share/Kessrun/");
}

bool game_root(char (&out)[data_root_path_size])
{
    const char* ks_home = getenv("KS_HOME");
    if (ks_home && *ks_home)
        return make_root(out, ks_home, "");
    char exe[data_root_path_size];
    // readlink adds no NUL, and a result filling the buffer may have been cut, so it is refused.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0 || size_t(n) >= sizeof exe - 1)
        return false;
    exe[n] = 0;
    char* slash = strrchr(exe, '/');
    if (!slash)
        return false;
    // Keeps the slash and drops the executable's own name.
    slash[1] = 0;
    return make_root(out, exe, "");
}

void find_roots()
{
    if (list.known)
        return;
    list = {};
    list.known = true;
    // list.count is 0 here, so the user folder always comes first when present.
    if (home_root(list.roots[list.count])) {
        list.home = true;
        list.count++;
    }
    if (game_root(list.roots[list.count]))
        list.count++;
}

} // namespace

const char* data_root(int i)
{
    find_roots();
    // nullptr past the last root is what ends the callers' loops over roots.
    return i >= 0 && i < list.count ? list.roots[i] : nullptr;
}

int data_root_count()
{
    find_roots();
    return list.count;
}

bool data_root_home_present()
{
    find_roots();
    return list.home;
}

void data_roots_free() { list = {}; }

bool make_folders(const char* path)
{
    char partial[data_root_path_size];
    size_t n = strlen(path);
    if (n >= sizeof partial)
        return false;
    bool made = true;
    // Starting at 1 skips the leading '/' of an absolute path; each prefix ending before a single
    // '/' is made, so "a/b/c.txt" makes "a" and "a/b" but not the file's own name.
    for (size_t i = 1; i < n; i++) {
        if (path[i] != '/' || path[i - 1] == '/')
            continue;
        memcpy(partial, path, i);
        partial[i] = 0;
        // A folder that already exists counts as made.
        made = (mkdir(partial, 0755) == 0 || errno == EEXIST);
    }
    return made;
}

bool open_home_folder()
{
    if (!data_root_home_present())
        return false;
    const char* home = data_root(0);
    (void)make_folders(home);
    // The desktop opens a folder without a trailing '/' just as well; strip it
    // so that the browser's title shows the folder's own name.
    char folder[data_root_path_size];
    snprintf(folder, sizeof folder, "%s", home);
    // The length stays above 1, so the root folder "/" keeps its slash.
    for (size_t n = strlen(folder); n > 1 && folder[n - 1] == '/'; n--)
        folder[n - 1] = 0;
    char* argv[] = {const_cast<char*>("xdg-open"), folder, nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    // Success only when xdg-open exits normally with status 0; the call waits for it to finish.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
