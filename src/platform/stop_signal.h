// SIGINT and SIGTERM ask the program to stop. The handler only notes the
// request; the main loop and every wait that can last look at it between
// their steps and end the run the normal way (configuration written, exit 0).
#pragma once

// Catches SIGINT and SIGTERM from now on.
void stop_signals_install();
// The signal that asked to stop, 0 when none did.
int stop_requested();
// Forgets a request (tests, and a program that stopped and starts again).
void stop_request_clear();
