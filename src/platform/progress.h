// Loading-screen progress messages: the start of a step is logged and drawn,
// progress inside it is drawn at most every 1/8 s with 0 to 3 dots, and its
// end is drawn as "<message>...done". The longest time between two drawings is
// remembered with the message that was showing, for the loader's report.
#pragma once

struct progress_state {
    void (*draw)(const char* text) = nullptr; // the loading screen, when there is one
    double last_draw = 0;      // platform clock, seconds
    int dots = 0;
    double longest = 0;        // seconds between two drawings
    char longest_message[96] = "";
    char showing[96] = "";
};

progress_state& progress();
// Forgets the longest delay and what was showing: a new load measures its own.
void progress_reset();

void progress_begin(const char* message);
void progress_step(const char* message);
void progress_done(const char* message);
