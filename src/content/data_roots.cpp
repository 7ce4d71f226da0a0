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

bool format_path(char (&out)[data_root_path_size], const char* a, const char* b)
{
    int n = snprintf(out, sizeof out, "%s%s", a, b);
    return n > 0 && size_t(n) < sizeof out;
}

// mkdir -p, for a path that ends in '/'.
bool make_folders(const char* path)
{
    char partial[data_root_path_size];
    size_t n = strlen(path);
    if (n >= sizeof partial)
        return false;
    for (size_t i = 1; i <= n; i++) {
        if (path[i] != '/' && path[i] != 0)
            continue;
        memcpy(partial, path, i);
        partial[i] = 0;
        if (mkdir(partial, 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool executable_folder(char (&out)[data_root_path_size])
{
    char exe[data_root_path_size];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0 || size_t(n) >= sizeof exe - 1)
        return false;
    exe[n] = 0;
    char* slash = strrchr(exe, '/');
    if (!slash)
        return false;
    slash[1] = 0;
    return format_path(out, exe, "");
}

} // namespace

bool data_roots_find(data_roots& roots)
{
    const char* xdg = getenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    bool named = (xdg && *xdg) ? format_path(roots.home, xdg, "/Kessrun/")
                 : (home && *home) ? format_path(roots.home, home, "/.local/share/Kessrun/")
                                   : false;
    if (!named || !make_folders(roots.home))
        return false;

    const char* ks_home = getenv("KS_HOME");
    if (ks_home && *ks_home) {
        size_t n = strlen(ks_home);
        return format_path(roots.game, ks_home, ks_home[n - 1] == '/' ? "" : "/");
    }
    return executable_folder(roots.game);
}

bool open_home_folder(const data_roots& roots)
{
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(roots.home), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
