/*
 * Keeps a single ring of player messages. message_show formats each message, logs it, copies it to
 * the slot at next, advances next and raises visible. messages_tick, called by the main loop,
 * lowers visible one line at a time once hide_time passes. message_line counts back from next.
 */
#include "platform/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/log.h"

namespace {

message_list the_messages;

constexpr double show_seconds = 2;  // a new message keeps the lines up this long
constexpr double hide_seconds = 5;  // then one line hides this often

} // namespace

message_list& messages() { return the_messages; }

void message_show(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);

    message_list& m = the_messages;
    if (m.hide_spam && strstr(text, "[SPAM]"))
        return;
    size_t n = strlen(text);
    // A message holding an escape character gets the ANSI reset appended in the log, so its
    // colours end with it.
    const char* reset = strchr(text, 27) ? "\033[0m" : "";
    log_printf(n > 0 && text[n - 1] == '\n' ? "%s%s" : "%s%s\n", text, reset);
    // Longer messages are cut to message_length characters in the ring.
    snprintf(m.lines[m.next], sizeof m.lines[m.next], "%s", text);
    m.next = (m.next + 1) % message_ring_size;
    if (m.visible < m.visible_limit)
        m.visible++;
    // Measured from the clock last given to messages_tick, not from the moment of the call.
    m.hide_time = m.clock + show_seconds;
    if (m.listener)
        m.listener(text);
}

void messages_clear()
{
    message_list& m = the_messages;
    for (auto& line : m.lines)
        line[0] = 0;
    m.next = 0;
    m.visible = 0;
    m.scroll = 0;
}

int messages_set_limit(int lines)
{
    message_list& m = the_messages;
    m.visible_limit = lines < 0 ? 0 : lines > message_ring_size ? message_ring_size : lines;
    if (m.visible > m.visible_limit)
        m.visible = m.visible_limit;
    return m.visible_limit;
}

void messages_scroll(int lines)
{
    int& scroll = the_messages.scroll;
    scroll += lines;
    scroll = scroll < 0 ? 0 : scroll > message_scroll_limit ? message_scroll_limit : scroll;
}

void message_switched(const char* label, bool on) { message_show(on ? "%.60s ON" : "%.60s OFF", label); }

void message_toggle(const char* label, bool& flag)
{
    flag = !flag;
    message_switched(label, flag);
}

void message_toggle(const char* label, int& flag)
{
    flag = flag ? 0 : 1;
    message_switched(label, flag != 0);
}

void messages_tick(double run_clock)
{
    message_list& m = the_messages;
    m.clock = run_clock;
    // At most one line hides per tick, and the next one waits a further 5 s.
    if (m.visible > 0 && run_clock > m.hide_time) {
        m.visible--;
        m.hide_time = run_clock + hide_seconds;
    }
}

const char* message_line(int back)
{
    if (back < 0 || back >= message_ring_size)
        return "";
    const message_list& m = the_messages;
    // Adding twice the ring size keeps the operand non-negative. For example, next 0 and back 0
    // give (0 - 1 + 2000) % 1000 = 999.
    return m.lines[(m.next - 1 - back + 2 * message_ring_size) % message_ring_size];
}
