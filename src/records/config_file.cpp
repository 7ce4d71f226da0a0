/*
 * Loads and saves the configuration file and bike setup files line by line. read_config passes
 * each raw line to config_read_line, while read_setup first splits it with config_split_line and
 * hands only key and value to parse_setup_line. Both saves go through write_whole: a captureless
 * lambda turns the untyped record back into settings and streams its lines through write_line into
 * the temporary file. home_file_name trims and checks a user-typed name before any file is opened.
 */
#include "records/config_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "content/content_file.h"
#include "platform/log.h"

namespace {

// With the folder "@setups/" (8 characters) a name cut to 1015 characters gives at most 1023
// characters plus the terminator.
constexpr size_t setup_name_limit = 1015;

// Adapts content_puts to the config_line_sink shape; the sink's context is the open content_file.
bool write_line(void* file, const char* line) { return content_puts(static_cast<content_file*>(file), line); }

} // namespace

bool write_whole(const char* name, bool (*write)(const void* record, content_file* f), const void* record)
{
    // A name too long for this buffer together with ".tmp" makes the save fail here rather than
    // write under a truncated name.
    char temporary[1100];
    if (snprintf(temporary, sizeof temporary, "%s.tmp", name) >= int(sizeof temporary))
        return false;
    content_file* f = content_open(temporary, "wb");
    if (!f)
        return false;
    // The file is closed whether or not writing succeeded, and only a fully written and flushed
    // file is renamed over the target.
    bool ok = write(record, f) && content_flush(f);
    content_close(f);
    if (ok && content_rename(temporary, name))
        return true;
    content_remove(temporary); // a half-written temporary file must not stay behind
    return false;
}

void read_config(config_settings& c)
{
    content_file* f = content_open("@config", "rb");
    if (!f)
        return;
    char line[config_line_size];
    while (content_gets(f, line, sizeof line))
        config_read_line(c, line);
    content_close(f);
}

bool write_config(const config_settings& c)
{
    // A lambda without captures converts to the plain function pointer write_whole takes; the
    // settings travel through the record pointer.
    bool ok = write_whole("@config", [](const void* record, content_file* f) {
        return config_write_lines(*static_cast<const config_settings*>(record), write_line, f);
    }, &c);
    if (!ok)
        log_printf("Can't write the configuration\n");
    return ok;
}

bool home_file_name(const char* folder, const char* argument, char* out, size_t size)
{
    // Trimming happens before the length cut, so "  my bike \n" becomes "my bike" (n = 7) and a
    // name of only white space gives n = 0 and false.
    while (isspace(static_cast<unsigned char>(*argument)))
        argument++;
    size_t n = strlen(argument);
    while (n > 0 && isspace(static_cast<unsigned char>(argument[n - 1])))
        n--;
    if (n > setup_name_limit)
        n = setup_name_limit;
    if (n == 0)
        return false;
    // Only the first n characters are checked; a single dot such as "a.b" passes, but any pair
    // "..", '/' or '\' rejects the name.
    for (size_t i = 0; i < n; i++)
        if (argument[i] == '/' || argument[i] == '\\' || (argument[i] == '.' && i + 1 < n && argument[i + 1] == '.'))
            return false;
    int written = snprintf(out, size, "%s%.*s", folder, int(n), argument);
    // False both on an output error (negative result) and when the name was cut short to fit size.
    return written > 0 && size_t(written) < size;
}

bool setup_file_name(const char* argument, char* out, size_t size)
{
    return home_file_name("@setups/", argument, out, size);
}

bool read_setup(setup_settings& s, const char* argument)
{
    char name[1100];
    if (!setup_file_name(argument, name, sizeof name))
        return false;
    content_file* f = content_open(name, "rb");
    if (!f)
        return false;
    char line[config_line_size];
    char key[config_line_size], value[config_line_size];
    // Lines without '=' are skipped, and keys parse_setup_line does not know are ignored, so a
    // file with no usable lines still returns true.
    while (content_gets(f, line, sizeof line))
        if (config_split_line(line, key, value))
            (void)parse_setup_line(s, key, value);
    content_close(f);
    return true;
}

bool write_setup(const setup_settings& s, const char* argument)
{
    char name[1100];
    if (!setup_file_name(argument, name, sizeof name))
        return false;
    return write_whole(name, [](const void* record, content_file* f) {
        return setup_write_lines(*static_cast<const setup_settings*>(record), write_line, f);
    }, &s);
}
