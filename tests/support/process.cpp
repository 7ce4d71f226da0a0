/*
 * Runs a child with `posix_spawn`, with its stdin, stdout and stderr tied to three pipes. The
 * parent writes `stdin_text` and then closes stdin. It then polls stdout and stderr until both
 * reach end of file, and only then waits for the exit status. The child's environment is the
 * test's own with the caller's changes applied, and an LSAN_OPTIONS entry always last.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

std::vector<std::string> child_environment(const std::vector<std::string>& changes)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; e++)
        env.emplace_back(*e);
    std::vector<std::string> all = changes;
    // This entry comes after the caller's changes, so it replaces any LSAN_OPTIONS the caller
    // passed.
    all.push_back("LSAN_OPTIONS=suppressions=" KS_SOURCE_DIR "/scripts/lsan.supp:print_suppressions=0");
    for (const std::string& c : all) {
        // The name keeps its '=', so "PATH=" removes PATH but not PATHX.
        std::string name = c.substr(0, c.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
        // An entry of just "NAME=" is longer than nothing after the name, so it only removes NAME.
        if (c.size() > name.size())
            env.push_back(c);
    }
    return env;
}

} // namespace

process_result run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           const std::string& stdin_text)
{
    process_result r;
    int out_pipe[2], err_pipe[2], in_pipe[2];
    if (pipe(out_pipe) || pipe(err_pipe) || pipe(in_pipe))
        return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // The child closes all six original descriptors after the dup2 actions, so it holds only 0, 1
    // and 2. If it kept a write end open, the parent's reads would never see end of file.
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]})
        posix_spawn_file_actions_addclose(&actions, fd);

    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_strings = child_environment(env);
    std::vector<char*> envp;
    for (const std::string& e : env_strings)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid;
    // `args[0]` is used as a path; `posix_spawn` does not search PATH.
    int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its copies of the child's pipe ends, so end of file arrives once the child
    // closes its output.
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(in_pipe[0]);
    if (spawned != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(in_pipe[1]);
        r.err = "spawn failed: " + std::string(strerror(spawned));
        return r;
    }
    if (!stdin_text.empty() && write(in_pipe[1], stdin_text.data(), stdin_text.size()) < 0)
        r.err = "stdin write failed\n";
    // Closing the write end gives the child end of file on stdin.
    close(in_pipe[1]);

    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; i++) {
            // POLLHUP is counted as readable so that the read returns 0 and the stream is closed.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[65536];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else {
                close(fds[i].fd);
                // A negative descriptor makes `poll` ignore that entry from here on.
                fds[i].fd = -1;
                open_count--;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string game_program(const char* name) { return std::string(KS_GAME_DIR) + "/" + name; }

std::string read_file_text(const std::string& path)
{
    // Binary mode returns the bytes unchanged.
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
