// Loading-screen progress messages: the start of a step is logged and drawn,
// progress inside it is drawn at most every 1/8 s with 0 to 3 dots, and its
// end is drawn as "<message>...done". The screen shows the steps of the load
// one under another, the newest last; progress and end rewrite the newest
// line. The longest time between two drawings is remembered with the message
// that was showing, for the loader's report.
#pragma once

constexpr int progress_screen_lines = 16; // the newest lines kept on the screen
constexpr int progress_line_size = 80;

struct progress_state {
    void (*draw)(const char* text) = nullptr; // the loading screen, when there is one: the lines, '\n' between
    double last_draw = 0;      // platform clock, seconds
    int dots = 0;
    double longest = 0;        // seconds between two drawings
    char longest_message[96] = "";
    char showing[96] = "";
    char lines[progress_screen_lines][progress_line_size] = {};
    int line_count = 0;
};

progress_state& progress();
// Forgets the longest delay, what was showing and the screen's lines: a new
// load measures its own.
void progress_reset();

void progress_begin(const char* message);
void progress_step(const char* message);
void progress_done(const char* message);
// The screen's lines joined with '\n'.
void progress_screen_text(char* out, int size);
