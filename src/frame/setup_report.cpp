/*
 * Reports bike-setup changes. The setup is written out through setup_write_lines, one line per
 * key, and each take is compared line by line with the last reported one. game_setup_report_start
 * takes the first snapshot. game_setup_report then, at most once per interval unless leaving,
 * sends the letter string through the console's chat link when connected, or as a message
 * otherwise, and makes the new take the reference.
 */
#include "frame/setup_report.h"

#include <cstdio>
#include <cstring>

#include "platform/messages.h"
#include "records/config.h"

namespace {

// Key i's letter: a ... z, then A ... Z, then 0 ... 9.
char key_letter(int i)
{
    if (i < 26)
        return char('a' + i);
    if (i < 52)
        return char('A' + i - 26);
    // Indexes of 62 and up all show '?'.
    return i < 62 ? char('0' + i - 52) : '?';
}

bool take_line(void* context, const char* line)
{
    setup_lines& l = *static_cast<setup_lines*>(context);
    // Lines beyond setup_report_key_limit are dropped; false tells the writer to stop.
    if (l.count >= setup_report_key_limit)
        return false;
    snprintf(l.line[l.count++], sizeof l.line[0], "%s", line);
    return true;
}

} // namespace

void setup_lines_take(const setup_settings& s, setup_lines& out)
{
    out.count = 0;
    (void)setup_write_lines(s, take_line, &out);
}

bool setup_report_text(const setup_lines& before, const setup_lines& now, char* out, size_t size)
{
    static const char head[] = "[SPAM] Setup change ";
    int written = snprintf(out, size, "%s", head);
    bool changed = false;
    // Stops when the buffer has no room for a character and its terminator, or when snprintf
    // failed (written <= 0). A key changed at i = 0 and unchanged at i = 1 appends "a-". Keys
    // present only in before are not reported.
    for (int i = 0; i < now.count && written > 0 && size_t(written) + 1 < size; i++) {
        bool differs = i >= before.count || strcmp(before.line[i], now.line[i]) != 0;
        changed = changed || differs;
        out[written++] = differs ? key_letter(i) : '-';
        out[written] = 0;
    }
    return changed;
}

void game_setup_report_start(game& g)
{
    setup_lines_take(g.config.setup, g.setup_reported);
    g.setup_report_at = g.clock.run_clock + setup_report_interval;
}

void game_setup_report(game& g, bool leaving)
{
    if (!leaving && g.clock.run_clock < g.setup_report_at)
        return;
    // Rescheduled before the comparison, so an unchanged setup also waits a full interval.
    g.setup_report_at = g.clock.run_clock + setup_report_interval;
    static setup_lines now;
    setup_lines_take(g.config.setup, now);
    char text[setup_report_key_limit + 32];
    if (!setup_report_text(g.setup_reported, now, text, sizeof text))
        return;
    const console_links& l = g.con.links;
    if (l.connected && l.connected(l.user) && l.chat_send)
        l.chat_send(l.user, text);
    else
        message_show("%s", text);
    // Becomes the reference only when a change was reported.
    g.setup_reported = now;
}
