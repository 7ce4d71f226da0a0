// The message list: every part of the program reports to the player through
// message_show. Lines go to the log and into a ring of 1000 lines that the HUD
// shows; the newest lines stay visible for a while and then hide one by one.
#pragma once

constexpr int message_ring_size = 1000;
constexpr int message_length = 255; // characters kept of a message

struct message_list {
    char lines[message_ring_size][message_length + 1];
    int next = 0;              // ring index the next message goes to
    int visible = 0;           // newest lines shown, at most visible_limit
    int visible_limit = 5;     // the message_lines setting
    double hide_time = 0;      // run clock at which the oldest visible line hides
    double clock = 0;          // the run clock as last told by the main loop
    bool hide_spam = false;    // drop messages holding "[SPAM]"
    // Also called for every message kept, e.g. by tools that print them.
    void (*listener)(const char* text) = nullptr;
};

message_list& messages();

[[gnu::format(printf, 1, 2)]] void message_show(const char* format, ...);
void messages_clear();
// The main loop's step: a new message keeps the lines for 2 s, then one line
// hides every 5 s.
void messages_tick(double run_clock);
// The line `back` messages before the newest (0 the newest), or "".
const char* message_line(int back);
