// The message list: every part of the program reports to the player through
// message_show. Lines go to the log and into a ring of 1000 lines that the HUD
// shows; the newest lines stay visible for a while and then hide one by one.
#pragma once

constexpr int message_ring_size = 1000;
constexpr int message_length = 255; // characters kept of a message
constexpr int message_scroll_limit = 950; // lines the list scrolls back at most

struct message_list {
    char lines[message_ring_size][message_length + 1];
    int next = 0;              // ring index the next message goes to
    int visible = 0;           // newest lines shown, at most visible_limit
    int visible_limit = 5;     // the message_lines setting, 0 .. message_ring_size
    int scroll = 0;            // lines scrolled back while the console is open, 0 .. 950
    double hide_time = 0;      // run clock at which the oldest visible line hides
    double clock = 0;          // the run clock as last told by the main loop
    bool hide_spam = false;    // drop messages holding "[SPAM]"
    // Also called for every message kept, e.g. by tools that print them.
    void (*listener)(const char* text) = nullptr;
};

message_list& messages();

[[gnu::format(printf, 1, 2)]] void message_show(const char* format, ...);
void messages_clear();
// The message_lines setting: more lines than the ring holds would show each
// message many times over, so the count is kept to 0 .. 1000. Returns it.
int messages_set_limit(int lines);
// Page up (1) and page down (-1) while the console is open.
void messages_scroll(int lines);
// Inverts flag and shows "%.60s ON" or "%.60s OFF" with the label.
void message_toggle(const char* label, bool& flag);
void message_toggle(const char* label, int& flag); // a 0/1 setting
// The reply of a flag that something else switched.
void message_switched(const char* label, bool on);
// The main loop's step: a new message keeps the lines for 2 s, then one line
// hides every 5 s.
void messages_tick(double run_clock);
// The line `back` messages before the newest (0 the newest), or "".
const char* message_line(int back);
