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
    const char* reset = strchr(text, 27) ? "\033[0m" : "";
    log_printf(n > 0 && text[n - 1] == '\n' ? "%s%s" : "%s%s\n", text, reset);
    snprintf(m.lines[m.next], sizeof m.lines[m.next], "%s", text);
    m.next = (m.next + 1) % message_ring_size;
    if (m.visible < m.visible_limit)
        m.visible++;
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
}

void messages_tick(double run_clock)
{
    message_list& m = the_messages;
    m.clock = run_clock;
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
    return m.lines[(m.next - 1 - back + 2 * message_ring_size) % message_ring_size];
}
