#include "frame/key_script.h"

#include <cctype>
#include <cmath>
#include <utility>
#include <cstring>

#include "platform/host.h"
#include "platform/log.h"

namespace {

constexpr int line_size = 256;

// The line's time and key name, the name's blanks at both ends dropped. False
// for a line that is not "SECONDS KEY".
bool parse_line(const char* line, double& seconds, char name[key_script_name_size])
{
    int used = 0;
    if (sscanf(line, "%lf%n", &seconds, &used) != 1 || !(seconds >= 0) || seconds > 1e9)
        return false;
    const char* from = line + used;
    if (!isspace(static_cast<unsigned char>(*from)))
        return false;
    while (isspace(static_cast<unsigned char>(*from)))
        from++;
    size_t length = strlen(from);
    while (length > 0 && isspace(static_cast<unsigned char>(from[length - 1])))
        length--;
    if (length == 0 || length >= size_t(key_script_name_size))
        return false;
    memcpy(name, from, length);
    name[length] = 0;
    return true;
}

// "type TEXT": the text after the one blank, up to the line's end. True
// when the line is a "type" line; ok tells whether its text is one that
// keys type (printable, not empty).
bool typed_text(const char* line, double& seconds, const char*& text, size_t& length, bool& ok)
{
    int used = 0;
    if (sscanf(line, "%lf %n", &seconds, &used) != 1 || strncmp(line + used, "type ", 5) != 0)
        return false;
    text = line + used + 5;
    length = strcspn(text, "\r\n");
    ok = length > 0 && seconds >= 0 && seconds <= 1e9;
    for (size_t i = 0; i < length; i++)
        if (text[i] < ' ' || text[i] > '~')
            ok = false;
    return true;
}

// "KEY down" / "KEY up": the name without the word, and the action.
key_action hold_action(char name[key_script_name_size])
{
    size_t length = strlen(name);
    for (auto [word, action] : {std::pair{" down", key_action::down}, std::pair{" up", key_action::up}}) {
        size_t n = strlen(word);
        if (length > n && strcmp(name + length - n, word) == 0) {
            name[length - n] = 0;
            return action;
        }
    }
    return key_action::tap;
}

// "cursor X Y": true when the line is a cursor line; ok tells whether its
// numbers are usable.
bool cursor_line(const char* line, double& seconds, float out[2], bool& ok)
{
    int used = 0;
    if (sscanf(line, "%lf %n", &seconds, &used) != 1 || strncmp(line + used, "cursor ", 7) != 0)
        return false;
    double x, y;
    char rest;
    ok = sscanf(line + used + 7, "%lf %lf %c", &x, &y, &rest) == 2 && std::isfinite(x) && std::isfinite(y) &&
         std::fabs(x) < 1e6 && std::fabs(y) < 1e6 && seconds >= 0 && seconds <= 1e9;
    out[0] = float(x);
    out[1] = float(y);
    return true;
}

bool blank_or_comment(const char* line)
{
    while (isspace(static_cast<unsigned char>(*line)))
        line++;
    return *line == 0 || *line == '#';
}

// By time, keeping the file's order among equal times (insertion of one).
bool insert_sorted(table<key_press>& t, const key_press& p)
{
    if (!table_push(t, p))
        return false;
    size_t i = t.count - 1;
    for (; i > 0 && t[i - 1].seconds > p.seconds; i--)
        t[i] = t[i - 1];
    t[i] = p;
    return true;
}

// Each character of a "type" line as a press of its own at the line's time.
bool add_typed(table<key_press>& t, double seconds, const char* text, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        key_press p = {};
        p.seconds = seconds;
        snprintf(p.name, sizeof p.name, "type %c", text[i]);
        p.code = uint32_t(static_cast<unsigned char>(text[i]));
        p.typed = true;
        if (!insert_sorted(t, p))
            return false;
    }
    return true;
}

// The character a keyboard types with the key alone: a letter in lower case,
// a digit or a sign as named, a blank for "Space"; 0 for keys that type none.
int typed_character(const char* name)
{
    if (strcmp(name, "Space") == 0)
        return ' ';
    unsigned char c = static_cast<unsigned char>(name[0]);
    if (name[1] != 0 || c <= ' ' || c > '~')
        return 0;
    return tolower(c);
}

} // namespace

bool key_script_read(key_script& s, const char* file, char* error, size_t error_size)
{
    key_script_free(s);
    FILE* f = fopen(file, "r");
    if (!f) {
        snprintf(error, error_size, "Can't read the keys file '%s'\n", file);
        return false;
    }
    char line[line_size];
    bool ok = true;
    for (int number = 1; ok && fgets(line, sizeof line, f); number++) {
        if (blank_or_comment(line))
            continue;
        key_press p = {};
        const char* text;
        size_t length;
        bool typable = false, usable = false;
        if (cursor_line(line, p.seconds, p.cursor, usable)) {
            p.action = key_action::cursor;
            snprintf(p.name, sizeof p.name, "cursor");
            if (!usable) {
                snprintf(error, error_size, "Bad line %d in the keys file '%s' (want \"SECONDS cursor X Y\")\n",
                         number, file);
                ok = false;
            } else if (!insert_sorted(s.presses, p)) {
                snprintf(error, error_size, "Out of memory reading the keys file '%s'\n", file);
                ok = false;
            }
        } else if (typed_text(line, p.seconds, text, length, typable)) {
            if (!typable) {
                snprintf(error, error_size, "Bad line %d in the keys file '%s' (want \"SECONDS type TEXT\")\n",
                         number, file);
                ok = false;
            } else if (!add_typed(s.presses, p.seconds, text, length)) {
                snprintf(error, error_size, "Out of memory reading the keys file '%s'\n", file);
                ok = false;
            }
        } else if (!parse_line(line, p.seconds, p.name)) {
            snprintf(error, error_size, "Bad line %d in the keys file '%s' (want \"SECONDS KEY\")\n", number, file);
            ok = false;
        } else if ((p.action = hold_action(p.name)), !key_name_known(p.name)) {
            snprintf(error, error_size, "Unknown key '%s' on line %d of the keys file '%s'\n", p.name, number, file);
            ok = false;
        } else if (!insert_sorted(s.presses, p)) {
            snprintf(error, error_size, "Out of memory reading the keys file '%s'\n", file);
            ok = false;
        }
    }
    fclose(f);
    if (!ok)
        key_script_free(s);
    return ok;
}

void key_script_resolve(key_script& s, host& h)
{
    for (key_press& p : s.presses) {
        if (p.typed || p.action == key_action::cursor)
            continue;
        int64_t code = key_code(h, p.name);
        p.code = code < 0 ? 0 : uint32_t(code);
        if (code < 0)
            log_printf("No key '%s' to press at %g s\n", p.name, p.seconds);
    }
}

void key_script_frame(key_script& s, host& h, double seconds, int64_t now_us)
{
    for (int i = 0; i < s.held_count; i++)
        host_event_push(h, s.held[i], false, now_us);
    s.held_count = 0;
    // The loop's time is a sum of frame steps: a press due at a whole frame's
    // time must not wait a frame for rounding.
    for (; s.next < s.presses.count && s.presses[s.next].seconds <= seconds + 1e-9; s.next++) {
        const key_press& p = s.presses[s.next];
        if (p.typed) {
            host_event_push(h, p.code, true, now_us);
            s.next++;
            break; // one character a frame
        }
        if (p.action == key_action::cursor) {
            s.has_cursor = true;
            s.cursor[0] = p.cursor[0];
            s.cursor[1] = p.cursor[1];
            continue;
        }
        if (p.code == 0)
            continue;
        if (p.action != key_action::tap) {
            host_event_push(h, p.code, p.action == key_action::down, now_us);
            continue;
        }
        host_event_push(h, p.code, true, now_us);
        if (int c = typed_character(p.name))
            host_event_push(h, uint32_t(c), true, now_us);
        if (s.held_count < key_script_held_limit)
            s.held[s.held_count++] = p.code;
    }
}

void key_script_free(key_script& s)
{
    table_free(s.presses);
    s.next = 0;
    s.held_count = 0;
    s.has_cursor = false;
}
