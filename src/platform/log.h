// The time-stamped log. Every entry gets the prefix "[h:mm:ss.hh] " from the
// platform clock; the caller supplies the newline. The first entry decides the
// log file: "VELT_LOGFILE=<name>" names it (VELT_LOGFILE in the environment wins),
// anything else opens VELT_LOGFILE or, without it, discards the log for good.
#pragma once

[[gnu::format(printf, 1, 2)]] void log_printf(const char* format, ...);
void log_close(); // the same as a format of nothing

// Logs "Error: %s\n" and remembers the text for last_error().
void log_error(const char* text);
const char* last_error(); // "Unknown" until the first log_error

// Forgets the log's set-up, so that the next entry decides the file anew.
void log_reset();

constexpr int log_prefix_size = 32;
// The "[%d:%02d:%02d.%02d] " prefix of a clock reading in milliseconds.
void log_format_prefix(long long milliseconds, char out[log_prefix_size]);
