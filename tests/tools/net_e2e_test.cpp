// A race on loopback: ksserver on a free port and two kstool clients ridden
// by the auto pilot, one lap of the practice track with erosion, one client
// losing a fifth of what it receives and hearing it late. Both must print the
// same results and ground, take the other's states at about the rate they are
// sent, and see the chat lines once each, in order. Every process is bounded
// in time: the clients by --seconds, the server by the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

extern char** environ;

namespace {

// ksserver in the background, its standard output read line by line.
struct server_process {
    pid_t pid = -1;
    FILE* out = nullptr;

    bool start(const std::vector<std::string>& args, const std::string& home)
    {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, p[1], 1);
        std::vector<std::string> all = {game_program("ksserver")};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {"KS_HOME=" KS_GAME_DIR, "XDG_DATA_HOME=" + home,
                                        "LSAN_OPTIONS=suppressions=" KS_SOURCE_DIR "/scripts/lsan.supp"};
        for (char** e = environ; *e; e++)
            if (strncmp(*e, "KS_HOME=", 8) && strncmp(*e, "XDG_DATA_HOME=", 14) && strncmp(*e, "LSAN_OPTIONS=", 13))
                env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(p[1]);
        if (spawned != 0) {
            close(p[0]);
            pid = -1;
            return false;
        }
        out = fdopen(p[0], "r");
        return out != nullptr;
    }
    std::string line()
    {
        char b[2048];
        if (!out || !fgets(b, sizeof b, out))
            return "";
        return b;
    }
    std::string rest()
    {
        std::string all;
        for (std::string l; !(l = line()).empty();)
            all += l;
        return all;
    }
    // The exit status within the time, else -1 (and the server is stopped).
    int wait(double seconds)
    {
        int status = 0;
        for (int i = 0; pid > 0 && i < int(seconds * 10); i++) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(100000);
        }
        return -1;
    }
    ~server_process()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out)
            fclose(out);
    }
};

std::vector<std::string> lines_starting(const std::string& text, const std::string& head)
{
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l.compare(0, head.size(), head) == 0)
            found.push_back(l);
    return found;
}

struct online_race : ::testing::Test {
    temp_folder home;
    server_process server;
    int port = 0;

    void start_server(std::vector<std::string> more)
    {
        std::vector<std::string> args = {"--port", "0", "--track", "tracks/practice", "--laps", "1",
                                         "--riders", "2", "--drop-seconds", "3", "--races", "1"};
        args.insert(args.end(), more.begin(), more.end());
        ASSERT_TRUE(server.start(args, home / "xdg"));
        std::string first = server.line();
        ASSERT_EQ(sscanf(first.c_str(), "ksserver listening on 127.0.0.1:%d", &port), 1) << first;
    }
    // Both clients at once; their outputs.
    std::vector<process_result> race(std::vector<std::string> a_more, std::vector<std::string> b_more)
    {
        std::vector<process_result> r(2);
        auto run = [&](int i, std::vector<std::string> more) {
            std::vector<std::string> args = {game_program("kstool"), "client", "127.0.0.1:" + std::to_string(port),
                                             "--name", i ? "Bee" : "Ace", "--seconds", "110"};
            args.insert(args.end(), more.begin(), more.end());
            r[size_t(i)] = run_process(args, {"KS_HOME=" KS_GAME_DIR, "XDG_DATA_HOME=" + home / ("c" + std::to_string(i)),
                                              "KS_SEED=" + std::to_string(5 + i)});
        };
        std::thread a(run, 0, a_more), b(run, 1, b_more);
        a.join();
        b.join();
        return r;
    }
};

TEST_F(online_race, two_clients_race_a_lap_and_agree_on_the_results)
{
    start_server({"--erode", "1024"});
    auto r = race({"--chat", "1:hello from Ace", "--chat", "2:second line"}, {"--fake-loss", "20", "--fake-lag", "100"});
    int status = server.wait(15);
    std::string log = server.rest();
    EXPECT_EQ(status, 0) << log;
    for (const process_result& c : r)
        ASSERT_EQ(c.exit_code, 0) << c.out << c.err << log;
    auto results = lines_starting(r[0].out, "result ");
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results, lines_starting(r[1].out, "result "));
    EXPECT_EQ(lines_starting(r[0].out, "heights "), lines_starting(r[1].out, "heights "));
    EXPECT_FALSE(lines_starting(log, "erosion ").empty()) << log;
    EXPECT_FALSE(lines_starting(log, "race 1 tracks/practice laps 1 drop_tic 384 hash ").empty()) << log;
    // Each chat line once, in order, at both ends (the lossy one included).
    for (const process_result& c : r) {
        auto chats = lines_starting(c.out, "Ace: ");
        EXPECT_EQ(chats, std::vector<std::string>({"Ace: hello from Ace", "Ace: second line"})) << c.out;
    }
    // The states of the other rider at about the rate they are sent, with a short ping.
    for (const process_result& c : r) {
        auto remotes = lines_starting(c.out, "remote ");
        ASSERT_GT(remotes.size(), 5u) << c.out;
        double states = 0, ping = 0;
        int counted = 0;
        for (size_t i = 1; i + 1 < remotes.size(); i++) { // the first and last seconds are partial
            int slot, n, p;
            ASSERT_EQ(sscanf(remotes[i].c_str(), "remote %d states %d ping %d", &slot, &n, &p), 3);
            states += n;
            ping += p;
            counted++;
        }
        // Bee loses a fifth of what it receives; Ace's datagrams reach the server at
        // once, so the ping Bee hears of Ace is short, while Bee's own is 100 ms longer.
        // A client that shares the machine with other busy programs may fall a
        // tenth behind real time and send that much less a second.
        bool lossy = &c == &r[1];
        EXPECT_GE(states / counted, 0.8 * 32 * (lossy ? 0.8 : 1)) << c.out;
        if (lossy) {
            EXPECT_LE(ping / counted, 10) << c.out;
        }
    }
}

} // namespace
