/*
 * Records the number of the last SIGINT or SIGTERM in a sig_atomic_t flag, which the program reads
 * and clears later; the handler does nothing else.
 */
#include "platform/stop_signal.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t requested = 0;

extern "C" void note_stop(int signal) { requested = signal; }

} // namespace

void stop_signals_install()
{
    struct sigaction action = {};
    action.sa_handler = note_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int stop_requested() { return int(requested); }

void stop_request_clear() { requested = 0; }
