// Showing a message against printing the same line to the log alone: the
// message list adds the spam check, the colour reset and the ring's copy to
// the log's own time stamp and write.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/log.h"
#include "platform/messages.h"

namespace {

// An 80-character line, as a chat line or a reply of some length.
const char line[] = "Stutter in draw - 0.031250 seconds; rider 12 passed gate 7 on lap 3 of the race.";
static_assert(sizeof line - 1 == 80);

// Both write to the same real file, flushed per entry as the game's log is.
void open_log()
{
    static bool opened = false;
    if (opened)
        return;
    opened = true;
    std::string name = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/ks_messages_bench.log";
    unsetenv("VELT_LOGFILE");
    unsetenv("VELT_LOGFILE_FLAGS");
    log_printf("VELT_LOGFILE=%s", name.c_str());
}

void log_print_baseline(benchmark::State& state)
{
    open_log();
    for (auto _ : state)
        log_printf("%s\n", line);
}
BENCHMARK(log_print_baseline);

void message_show_80(benchmark::State& state)
{
    open_log();
    for (auto _ : state)
        message_show("%s", line);
    benchmark::DoNotOptimize(message_line(0));
}
BENCHMARK(message_show_80);

} // namespace
