/*
 * Reads the inputs for kstool's own riders: a controls file becomes time-ordered lines of nine
 * values, and a setup file is laid over the startup defaults. controls_at then replays the lines
 * against the run's clock. The caller keeps a cursor, next, that starts at 0, and passes times
 * that do not decrease, so each line is applied once and in order. Errors are reported through
 * kstool_fail, and reading stops at the first bad line.
 */
#include "kstool/controls_file.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "content/content_file.h"

namespace {

constexpr int line_size = 1024;

} // namespace

int read_controls_file(const kstool_command& c, const char* path, table<control_line>& out)
{
    content_file* f = content_open(path, "rb");
    if (!f)
        return kstool_fail(c, "can't open the controls file '%s'", path);
    char line[line_size];
    int number = 0;
    int status = 0;
    while (!status && content_gets(f, line, sizeof line)) {
        number++;
        // Cutting at '#' first means a comment line, or a line left blank by it, is skipped, but
        // it still counts toward the line numbers in messages.
        if (char* hash = strchr(line, '#'))
            *hash = 0;
        char* at = line;
        while (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n')
            at++;
        if (!*at)
            continue;
        control_line l;
        double values[1 + bike_input_count];
        int k = 0;
        for (; k < 1 + bike_input_count; k++) {
            char* end;
            values[k] = strtod(at, &end);
            // Stops at the first token that is not a number, or is nan or inf. Fewer than ten
            // values, or anything left after them, is an error.
            if (end == at || !std::isfinite(values[k]))
                break;
            at = end;
        }
        while (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n')
            at++;
        if (k < 1 + bike_input_count || *at) {
            status = kstool_fail(c, "%s:%d: a time and nine controls expected", path, number);
            break;
        }
        l.t = values[0];
        for (int i = 0; i < bike_input_count; i++)
            l.v[i] = float(values[1 + i]);
        // Equal times are allowed; the later of two equal lines overrides the earlier one in
        // controls_at.
        if (out.count && l.t < out[out.count - 1].t) {
            status = kstool_fail(c, "%s:%d: the time goes backwards", path, number);
            break;
        }
        if (!table_push(out, l))
            status = kstool_fail(c, "out of memory");
    }
    content_close(f);
    return status;
}

int read_setup_file(const kstool_command& c, const char* path, config_settings& config)
{
    config_startup_defaults(config);
    if (!path)
        return 0;
    content_file* f = content_open(path, "rb");
    if (!f)
        return kstool_fail(c, "can't open the setup file '%s'", path);
    char line[config_line_size];
    while (content_gets(f, line, sizeof line))
        config_read_line(config, line);
    content_close(f);
    return 0;
}

void controls_at(const table<control_line>& lines, double t, size_t& next, float held[bike_input_count])
{
    // Shift is cleared on every call and set again only by a line taken in this call, so a shift
    // request lasts just one call.
    held[int(bike_input::shift)] = 0;
    while (next < lines.count && lines[next].t <= t) {
        for (int k = 0; k < bike_input_count; k++)
            held[k] = lines[next].v[k];
        next++;
    }
}

uint32_t kstool_seed()
{
    const char* s = getenv("KS_SEED");
    return s && *s ? uint32_t(strtoul(s, nullptr, 10)) : uint32_t(time(nullptr));
}
