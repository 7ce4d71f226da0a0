// The tracking allocator: every allocation of the program's own goes through
// here. With KS_CHECK_ALLOC set to a number above 0 (decided on the first call)
// each live block is recorded with a serial number and its size, so that the
// shutdown report names what was never freed and a bad free is caught.
#pragma once

#include <cstddef>

constexpr size_t alloc_table_limit = 0x100000; // entries tracked before tracking gives up

void* alloc(size_t size);
void* alloc_zeroed(size_t count, size_t size);
// On failure returns nullptr and leaves the old block valid and still tracked.
void* realloc_tracked(void* block, size_t size);
void free_tracked(void* block);

// Out of memory here is the orderly stop: the fatal handler (audio and window
// closing), the "Out of virtual memory" message box, exit status 1.
void* alloc_or_die(size_t size);
char* strdup_or_die(const char* text);

// Called before the message box of an out-of-memory stop.
void alloc_set_fatal_handler(void (*handler)());

// Every block still tracked, as "%p:%d\n" (pointer, serial) on standard error.
void alloc_report();
// Number of blocks tracked now (0 with tracking off).
size_t alloc_live_count();
