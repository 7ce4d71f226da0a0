/*
 * Writes time-stamped entries to a log file that the first entry chooses. log_printf formats the
 * text and passes it to log_entry, which sets up the file on its first call and then hands each
 * entry to log_write for the clock prefix and a flush. The file, the set-up flag and the last
 * error text are shared module state.
 */
#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"

namespace {

constexpr char logfile_key[] = "VELT_LOGFILE=";
constexpr size_t logfile_key_length = sizeof logfile_key - 1; // 13

FILE* log_file = nullptr;
bool set_up = false;
char error_text[1024] = "Unknown";

void log_open(const char* name)
{
    const char* mode = "w";
    // A ">>" prefix appends and a single ">" is dropped; a set VELT_LOGFILE_FLAGS then replaces
    // either mode as a raw fopen mode.
    if (strncmp(name, ">>", 2) == 0) {
        mode = "a";
        name += 2;
    } else if (name[0] == '>') {
        name += 1;
    }
    if (const char* flags = getenv("VELT_LOGFILE_FLAGS"))
        mode = flags;
    log_file = fopen(name, mode);
    if (log_file) {
        log_printf("Logfile \"%s\" opened\n", name);
        log_printf("VELT 0.31\n");
    }
}

void log_write(const char* text)
{
    if (!log_file || text[0] == 0x13)
        return;
    char prefix[log_prefix_size];
    log_format_prefix(platform_clock_us() / 1000, prefix);
    fputs(prefix, log_file);
    fputs(text, log_file);
    fflush(log_file);
}

void log_entry(const char* text)
{
    if (!set_up) {
        set_up = true;
        const char* env_name = getenv("VELT_LOGFILE");
        // The naming entry only opens the file and is not itself written. With no name and no
        // variable, set_up stays true and log_file null, so entries are dropped until log_reset.
        if (strncmp(text, logfile_key, logfile_key_length) == 0) {
            log_open(env_name ? env_name : text + logfile_key_length);
            return;
        }
        if (env_name)
            log_open(env_name);
    }
    log_write(text);
}

} // namespace

void log_format_prefix(long long ms, char out[log_prefix_size])
{
    // For example, 3723456 ms gives "[1:02:03.45] ".
    snprintf(out, log_prefix_size, "[%d:%02d:%02d.%02d] ", int(ms / 3600000), int(ms / 60000 % 60),
             int(ms / 1000 % 60), int(ms / 10 % 100));
}

void log_printf(const char* format, ...)
{
    if (!format) {
        log_close();
        return;
    }
    // Most entries fit the stack buffer; a long one (the GL extension list)
    // is formatted again into a block of its own.
    char buffer[1024];
    char* text = buffer;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf reports the full length it needed; if malloc fails, the truncated stack text is
    // logged instead.
    if (n >= int(sizeof buffer)) {
        if (char* long_text = static_cast<char*>(malloc(size_t(n) + 1))) {
            va_start(args, format);
            vsnprintf(long_text, size_t(n) + 1, format, args);
            va_end(args);
            text = long_text;
        }
    }
    log_entry(text);
    if (text != buffer)
        free(text);
}

void log_close()
{
    if (log_file)
        fclose(log_file);
    log_file = nullptr;
}

void log_error(const char* text)
{
    snprintf(error_text, sizeof error_text, "%s", text);
    log_printf("Error: %s\n", text);
}

const char* last_error() { return error_text; }

void log_reset()
{
    log_close();
    set_up = false;
}
