/*
 * Wraps malloc, calloc, realloc and free so that, when KS_CHECK_ALLOC asks for it, each live block
 * sits in a fixed table with its size and a serial number. tracking_on decides once, on the first
 * call, and every entry point consults it. The table grows by appending and shrinks by shifting
 * entries down, so it stays in allocation order. Freeing zero-fills a tracked block before
 * release, and the report lists whatever remains in the table.
 */
#include "platform/alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"

namespace {

struct alloc_entry {
    void* block;
    unsigned serial; // counts every tracked allocation, from 0
    size_t size;     // bytes, for the zero fill on release
};

enum class tracking : unsigned char { undecided, on, off };

tracking tracking_state = tracking::undecided;
alloc_entry* entries = nullptr; // alloc_table_limit entries once tracking is on
size_t entry_count = 0;
unsigned next_serial = 0;
void (*fatal_handler)() = nullptr;

bool tracking_on()
{
    if (tracking_state == tracking::undecided) {
        const char* v = getenv("KS_CHECK_ALLOC");
        // A value of 0, a negative number or non-numeric text leaves tracking off; a failed table
        // allocation turns it off too.
        tracking_state = (v && atoi(v) > 0) ? tracking::on : tracking::off;
        if (tracking_state == tracking::on) {
            entries = static_cast<alloc_entry*>(calloc(alloc_table_limit, sizeof(alloc_entry)));
            if (!entries)
                tracking_state = tracking::off;
        }
    }
    return tracking_state == tracking::on;
}

void record(void* block, size_t size)
{
    if (entry_count >= alloc_table_limit) {
        fputs("Too many allocations to check!\n", stderr);
        // Once the table is full, tracking is switched off for good, and from then on every call
        // goes straight to the C library.
        tracking_state = tracking::off;
        return;
    }
    entries[entry_count++] = {block, next_serial++, size};
}

// Newest first: a block is most often freed soon after it was made.
ptrdiff_t find(void* block)
{
    for (ptrdiff_t i = ptrdiff_t(entry_count) - 1; i >= 0; i--)
        if (entries[i].block == block)
            return i;
    return -1;
}

void remove_at(ptrdiff_t i)
{
    // Shifting rather than moving the last entry into the gap keeps the table in serial order, so
    // the report lists blocks oldest first.
    memmove(entries + i, entries + i + 1, (entry_count - size_t(i) - 1) * sizeof(alloc_entry));
    entry_count--;
}

[[noreturn]] void out_of_memory()
{
    if (fatal_handler)
        fatal_handler();
    log_printf("Out of virtual memory\n");
    fputs("Error: Out of virtual memory\n", stderr);
    exit(1);
}

} // namespace

void* alloc(size_t size)
{
    void* p = malloc(size);
    if (p && tracking_on())
        record(p, size);
    return p;
}

void* alloc_zeroed(size_t count, size_t size)
{
    void* p = calloc(count, size);
    if (p && tracking_on())
        record(p, count * size);
    return p;
}

void* realloc_tracked(void* block, size_t size)
{
    if (!block)
        return alloc(size);
    if (!tracking_on())
        return realloc(block, size);
    // The old entry goes only once the new block exists: a failed reallocation
    // leaves the caller's block valid, and it must stay tracked with it.
    ptrdiff_t i = find(block);
    void* p = realloc(block, size);
    if (!p)
        return nullptr;
    if (i >= 0)
        remove_at(i);
    record(p, size);
    return p;
}

void free_tracked(void* block)
{
    if (!block)
        return;
    if (!tracking_on()) {
        free(block);
        return;
    }
    ptrdiff_t i = find(block);
    // A block the table does not hold is reported and left unfreed.
    if (i < 0) {
        fprintf(stderr, "Allocation not found for %p!\n", block);
        return;
    }
    // Uses the size recorded at allocation or reallocation, so the fill covers exactly the bytes
    // last asked for.
    memset(block, 0, entries[i].size);
    remove_at(i);
    free(block);
}

void* alloc_or_die(size_t size)
{
    void* p = alloc(size);
    if (!p)
        out_of_memory();
    return p;
}

char* strdup_or_die(const char* text)
{
    size_t n = strlen(text) + 1;
    char* p = static_cast<char*>(alloc_or_die(n));
    memcpy(p, text, n);
    return p;
}

void alloc_set_fatal_handler(void (*handler)()) { fatal_handler = handler; }

void alloc_report()
{
    if (tracking_state != tracking::on)
        return;
    for (size_t i = 0; i < entry_count; i++)
        fprintf(stderr, "%p:%d\n", entries[i].block, int(entries[i].serial));
}

// Gives 0 both with tracking off and after tracking gave up on a full table.
size_t alloc_live_count() { return tracking_state == tracking::on ? entry_count : 0; }
