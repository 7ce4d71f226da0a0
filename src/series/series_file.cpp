// Series files and standings files.
//
// A series file, read with any white space between its parts, where a text
// is a string in double quotes (up to 1023 characters) or a single word:
//   TITLE
//   ROBOTS SKILL                      (skill "Novice", "Amateur", else expert)
//   ROBOTS robot numbers
//   EVENTS
//   per event: TITLE TRACK MINUTES LAPS, 40 moto points, 40 round points
// A standings file holds one line per recorded event: n + 1 finishing
// positions (1-based; the robots' then the human's), each followed by a
// space.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "autopilot/robots.h"
#include "content/content_file.h"
#include "series/series.h"

namespace {

void skip_space(content_file* f)
{
    while (content_peekc(f) >= 0 && isspace(content_peekc(f)))
        content_getc(f);
}

// A quoted string or a single word; false at the end or for an unclosed or
// overlong quote.
bool read_text(content_file* f, char (&out)[series_text_size])
{
    skip_space(f);
    int c = content_peekc(f);
    if (c < 0)
        return false;
    size_t n = 0;
    if (c == '"') {
        content_getc(f);
        while ((c = content_getc(f)) != '"') {
            if (c < 0 || n + 1 >= sizeof out)
                return false;
            out[n++] = char(c);
        }
    } else {
        while ((c = content_peekc(f)) >= 0 && !isspace(c)) {
            if (n + 1 >= sizeof out)
                return false;
            out[n++] = char(content_getc(f));
        }
    }
    out[n] = 0;
    return true;
}

bool read_int(content_file* f, int& out) { return content_scanf(f, " %d", &out) == 1; }

robot_skill skill_of(const char* word)
{
    if (strcmp(word, "Novice") == 0)
        return robot_skill::novice;
    if (strcmp(word, "Amateur") == 0)
        return robot_skill::amateur;
    return robot_skill::expert;
}

// Why a series file is not offered, for the list and the tools.
[[gnu::format(printf, 3, 4)]] void say(char* why, size_t size, const char* format, ...)
{
    if (!why || size == 0)
        return;
    va_list args;
    va_start(args, format);
    vsnprintf(why, size, format, args);
    va_end(args);
}

bool in_catalogue(int number)
{
    const robot_entry* robots = robot_catalogue();
    for (int i = 0; i < robot_count; i++)
        if (atoi(robots[i].number) == number)
            return true;
    return false;
}

bool read_event(content_file* f, series_event& e, series_track_check installed, void* user, int index, char* why,
                size_t why_size)
{
    bool whole = read_text(f, e.title) && read_text(f, e.track) && read_int(f, e.minutes) && read_int(f, e.laps);
    for (int& p : e.moto_points)
        whole = whole && read_int(f, p);
    for (int& p : e.round_points)
        whole = whole && read_int(f, p);
    if (!whole) {
        say(why, why_size, "event %d is cut short or malformed", index + 1);
        return false;
    }
    if (!installed(e.track, user)) {
        say(why, why_size, "event %d is on '%.200s', which is not installed", index + 1, e.track);
        return false;
    }
    return true;
}

} // namespace

bool series_read(series& s, content_file* f, series_track_check installed, void* user, char* why, size_t why_size)
{
    table_free(s.events);
    s.completed = 0;
    s.entered = -1;
    char skill[series_text_size];
    int events = 0;
    if (!read_text(f, s.title) || !read_int(f, s.robot_count) || content_scanf(f, " %1023s", skill) != 1) {
        say(why, why_size, "the title or the robots' line is missing or malformed");
        return false;
    }
    if (s.robot_count < 0 || s.robot_count > series_robot_limit) {
        say(why, why_size, "%d robots (0 to %d can race)", s.robot_count, series_robot_limit);
        return false;
    }
    s.skill = skill_of(skill);
    for (int i = 0; i < s.robot_count; i++) {
        if (!read_int(f, s.robots[i])) {
            say(why, why_size, "the robot numbers are cut short or malformed");
            return false;
        }
        // Numbers reach the gates as 1000 + number: only the catalogue's own
        // may, and a robot that cannot ride would be scored while absent.
        if (!in_catalogue(s.robots[i])) {
            say(why, why_size, "robot number %d is not in the robot catalogue", s.robots[i]);
            return false;
        }
    }
    if (!read_int(f, events) || events < 0) {
        say(why, why_size, "the event count is missing or malformed");
        return false;
    }
    if (events > series_event_limit) {
        say(why, why_size, "%d events (at most %d)", events, series_event_limit);
        return false;
    }
    // Events are read one at a time: the count in the file allocates nothing.
    for (int i = 0; i < events; i++) {
        series_event e = {};
        for (int r = 0; r <= series_robot_limit; r++)
            e.positions[r] = e.round_positions[r] = -1;
        if (!read_event(f, e, installed, user, i, why, why_size) || !table_push(s.events, e)) {
            table_free(s.events);
            return false;
        }
    }
    return true;
}

void series_read_standings(series& s, content_file* f)
{
    s.completed = 0;
    int n = s.robot_count;
    // n + 1 positions of at most three digits and a space, with room for
    // stray spaces and a "\r"; a longer line is not one the program wrote.
    char line[(series_robot_limit + 1) * 8 + 64];
    for (series_event& e : s.events) {
        if (!content_gets(f, line, sizeof line) || (!strchr(line, '\n') && content_peekc(f) >= 0))
            break; // the end, or a line longer than any the program writes
        int read[series_robot_limit + 1];
        const char* at = line;
        bool whole = true;
        for (int r = 0; r <= n && whole; r++) {
            char* end;
            long p = strtol(at, &end, 10);
            // A line cut short, or a position no event could give, ends the standings.
            whole = end != at && p >= 1 && p <= n + 1;
            read[r] = int(p) - 1;
            at = end;
        }
        while (*at == ' ' || *at == '\t' || *at == '\r')
            at++;
        if (!whole || (*at != '\n' && *at != 0))
            break; // short, or more positions than riders
        for (int r = 0; r <= n; r++)
            e.positions[r] = read[r];
        s.completed++;
    }
    series_round_positions(s);
}

bool series_load(series& s, const char* name, series_track_check installed, void* user, char* why, size_t why_size)
{
    const char* bare = name[0] == '@' ? name + 1 : name;
    if (strlen(bare) >= sizeof s.name) {
        say(why, why_size, "its name is too long");
        return false;
    }
    snprintf(s.name, sizeof s.name, "%s", bare);
    snprintf(s.standings, sizeof s.standings, "@%s_standings", bare);
    char path[series_text_size + 2];
    snprintf(path, sizeof path, "@%s", bare);
    content_file* f = content_open(path, "rb");
    if (!f) {
        say(why, why_size, "can't be opened");
        return false;
    }
    bool ok = series_read(s, f, installed, user, why, why_size);
    content_close(f);
    if (!ok)
        return false;
    if (content_file* standings = content_open(s.standings, "rb")) {
        series_read_standings(s, standings);
        content_close(standings);
    } else {
        series_round_positions(s);
    }
    return true;
}

void series_free(series& s) { table_free(s.events); }
