/*
 * Checks the log in two parts: the time prefix that stamps each entry, and how the log file is
 * chosen and written. The first entry decides the file. It is a "VELT_LOGFILE=" line unless the
 * environment already names one, and it is not itself written. The file then opens with an
 * "opened" line and a version line before the entries. Each case runs against a freshly reset log
 * and a clean environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "platform/log.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

// Each case sets the environment, starts the log afresh and leaves nothing behind.
struct log_case : ::testing::Test {
    // A folder for the files each case writes; joining with / gives a path inside it.
    temp_folder dir;
    void SetUp() override
    {
        // The environment name wins over the first entry's, so a leftover VELT_LOGFILE would send
        // every case's entries elsewhere.
        unsetenv("VELT_LOGFILE");
        unsetenv("VELT_LOGFILE_FLAGS");
        log_reset();
    }
    void TearDown() override
    {
        // The log is reset while the variables are still set, then they are cleared, so the next
        // case starts from neither.
        log_reset();
        unsetenv("VELT_LOGFILE");
        unsetenv("VELT_LOGFILE_FLAGS");
    }
};

// The prefix truncates rather than rounds: 1234 ms gives 1.23 s and 59999 gives 59.99, not
// 1:00.00. 3661050 ms splits into 1 h, 1 min, 1 s and 5 hundredths, and hours have no upper limit.
TEST(log_prefix, hours_minutes_seconds_hundredths)
{
    struct row {
        long long ms;
        const char* prefix;
    };
    const row rows[] = {
        {0, "[0:00:00.00] "},
        {1234, "[0:00:01.23] "},
        {59999, "[0:00:59.99] "},
        {3600000 + 61 * 1000 + 50, "[1:01:01.05] "},
        {100LL * 3600000, "[100:00:00.00] "},
    };
    for (const row& r : rows) {
        char out[log_prefix_size];
        log_format_prefix(r.ms, out);
        EXPECT_STREQ(out, r.prefix);
    }
}

TEST_F(log_case, first_entry_names_the_file_and_every_entry_is_stamped)
{
    std::string name = dir / "lastlog.txt";
    // The naming entry has no newline and never reaches the file; it only picks the name.
    log_printf("VELT_LOGFILE=%s", name.c_str());
    log_printf("Kessrun version %s\n", "test");
    log_printf("\x13hidden\n");
    log_close();
    std::string text = read_file_text(name);
    // regex_match must cover the whole text, so any extra line, such as the entry starting with
    // byte 0x13, fails the match.
    std::regex expected("\\[\\d+:\\d\\d:\\d\\d\\.\\d\\d\\] Logfile \"" + name +
                        "\" opened\n"
                        "\\[\\d+:\\d\\d:\\d\\d\\.\\d\\d\\] VELT 0\\.31\n"
                        "\\[\\d+:\\d\\d:\\d\\d\\.\\d\\d\\] Kessrun version test\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(log_case, environment_name_wins_and_its_prefix_picks_the_mode)
{
    std::string name = dir / "env.txt";
    write_file_text(name, "old line\n");
    // A ">>" before the name opens the file for appending, so the old line must still start it.
    setenv("VELT_LOGFILE", (">>" + name).c_str(), 1);
    log_printf("VELT_LOGFILE=%s", (dir / "ignored.txt").c_str());
    log_printf("appended\n");
    log_close();
    std::string text = read_file_text(name);
    EXPECT_EQ(text.rfind("old line\n", 0), 0u) << text;
    EXPECT_NE(text.find("] appended\n"), std::string::npos);
    EXPECT_EQ(read_file_text(dir / "ignored.txt"), "");

    // The environment still names ">>name", but the flags "w" make this run truncate instead.
    log_reset();
    setenv("VELT_LOGFILE_FLAGS", "w", 1);
    log_printf("truncated\n"); // not a log-file line: it becomes the first entry
    log_close();
    text = read_file_text(name);
    EXPECT_EQ(text.find("old line"), std::string::npos) << text;
    EXPECT_NE(text.find("] truncated\n"), std::string::npos);
}

// The first entry is not a naming line, so no file is chosen and later naming lines are ignored.
TEST_F(log_case, without_a_name_nothing_is_ever_written)
{
    log_printf("first entry is not a log-file line\n");
    log_printf("VELT_LOGFILE=%s", (dir / "late.txt").c_str());
    log_printf("more\n");
    log_close();
    EXPECT_EQ(read_file_text(dir / "late.txt"), "");
}

TEST_F(log_case, long_entries_are_written_whole)
{
    std::string name = dir / "long.txt";
    log_printf("VELT_LOGFILE=%s", name.c_str());
    // At 20000 characters, the entry would be cut by any fixed-size format buffer.
    std::string long_text(20000, 'e');
    log_printf("GL_EXTENSIONS: %s\n", long_text.c_str());
    log_close();
    EXPECT_NE(read_file_text(name).find("GL_EXTENSIONS: " + long_text + "\n"), std::string::npos);
}

// log_error writes an "Error: " entry and keeps its text, which last_error still returns after
// log_close.
TEST_F(log_case, errors_are_logged_and_remembered)
{
    std::string name = dir / "err.txt";
    log_printf("VELT_LOGFILE=%s", name.c_str());
    log_error("disk on fire");
    log_close();
    EXPECT_STREQ(last_error(), "disk on fire");
    EXPECT_NE(read_file_text(name).find("] Error: disk on fire\n"), std::string::npos);
}

} // namespace
