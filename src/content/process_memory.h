// After a track has loaded, the program asks the system to keep it in
// memory and to run it ahead of background work.
#pragma once

#include <cstdint>

constexpr uint64_t process_memory_floor = 0x4000000; // 64 MiB: below it nothing is asked

// The working-set range logged for a machine with `physical` bytes of
// memory: top = min(physical, 2 GiB) - 32 MiB, low = min(top, 1 GiB). False
// below process_memory_floor.
bool process_memory_range(uint64_t physical, uint32_t& low, uint32_t& top);

// Logs the range computed from the machine's memory and raises the process's
// scheduling priority. Linux has no working-set request, so the range is
// only logged; raising the priority needs the right to do so and is logged
// as failed without it.
void tune_process_memory();
