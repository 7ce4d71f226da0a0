/*
 * Tests the tracked allocator, each case in a forked child through EXPECT_EXIT. The child sets
 * KS_CHECK_ALLOC before its first allocation and reports success only through its exit code, 0 or
 * 2. The death-test pattern checks what the child wrote to standard error. report_text sends
 * descriptor 2 into a temporary file while alloc_report runs, then reads the file back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "platform/alloc.h"

// A reallocation that cannot succeed must come back empty, not end the test.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Tracking is decided once per process, so each case runs in a child of its own.
void with_tracking() { setenv("KS_CHECK_ALLOC", "1", 1); }

// The report as the child wrote it to standard error.
std::string report_text()
{
    // Reads back at most 4096 bytes, and the string is cut to what fread returned.
    FILE* capture = tmpfile();
    int saved = dup(2);
    dup2(fileno(capture), 2);
    alloc_report();
    // Flushed before descriptor 2 is restored, so text still buffered in stderr reaches the
    // capture file and not the real standard error.
    fflush(stderr);
    dup2(saved, 2);
    std::string text(4096, 0);
    rewind(capture);
    text.resize(fread(text.data(), 1, text.size(), capture));
    fclose(capture);
    return text;
}

// The report holds one line for each live block, as address and serial, so freeing the first block
// leaves exactly the second one's line.
TEST(alloc, report_names_the_block_never_freed)
{
    EXPECT_EXIT(
        {
            with_tracking();
            void* first = alloc(10);
            void* kept = alloc_zeroed(4, 8);
            free_tracked(first);
            char expected[64];
            snprintf(expected, sizeof expected, "%p:1\n", kept); // serial 1: the second allocation
            exit(report_text() == expected ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

// The second free of a prints the not-found message matched below and leaves the count alone; the
// null free leaves it alone too, so one block is live until b goes.
TEST(alloc, second_free_is_reported_and_ignored)
{
    EXPECT_EXIT(
        {
            with_tracking();
            void* a = alloc(16);
            void* b = alloc(16);
            free_tracked(a);
            free_tracked(a);
            free_tracked(nullptr);
            size_t live = alloc_live_count();
            free_tracked(b);
            exit(live == 1 && alloc_live_count() == 0 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "Allocation not found for 0x[0-9a-f]+!");
}

// The huge request fails and returns null because of the sanitizer option above; p must still hold
// its bytes and its entry. Growing to 4096 may move the block, but the contents and the single
// entry follow it.
TEST(alloc, failed_reallocation_keeps_the_block_and_its_entry)
{
    EXPECT_EXIT(
        {
            with_tracking();
            char* p = static_cast<char*>(alloc(8));
            memcpy(p, "kessrun", 8);
            void* q = realloc_tracked(p, SIZE_MAX / 2);
            bool kept = q == nullptr && alloc_live_count() == 1 && strcmp(p, "kessrun") == 0;
            char* grown = static_cast<char*>(realloc_tracked(p, 4096));
            bool moved = grown && strcmp(grown, "kessrun") == 0 && alloc_live_count() == 1;
            free_tracked(grown);
            exit(kept && moved && alloc_live_count() == 0 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

// With the variable unset the calls still work, and the report must print nothing at all: the
// pattern matches only an empty standard error.
TEST(alloc, without_tracking_the_plain_functions_run)
{
    EXPECT_EXIT(
        {
            unsetenv("KS_CHECK_ALLOC");
            void* p = alloc(32);
            p = realloc_tracked(p, 64);
            free_tracked(p);
            alloc_report();
            exit(alloc_live_count() == 0 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "^$");
}

} // namespace
