/*
 * Derives a working-set range from the machine's physical memory and raises the process's
 * scheduling priority. tune_process_memory measures memory through sysconf, gets the range from
 * process_memory_range and logs it, then requests a nice value of -5.
 */
#include "content/process_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include "platform/log.h"

namespace {

constexpr uint64_t range_ceiling = 0x80000000; // 2 GiB
constexpr uint64_t range_margin = 0x2000000;   // 32 MiB left to the system
constexpr uint64_t range_low = 0x40000000;     // 1 GiB
constexpr int high_priority_nice = -5;         // what a "high" priority class is to the scheduler

} // namespace

bool process_memory_range(uint64_t physical, uint32_t& low, uint32_t& top)
{
    if (physical < process_memory_floor)
        return false;
    // Top is physical memory capped at 2 GiB, less 32 MiB; low is 1 GiB, or top if that is
    // smaller. 512 MiB of memory gives 480 MiB for both.
    top = uint32_t((physical < range_ceiling ? physical : range_ceiling) - range_margin);
    low = top < range_low ? top : uint32_t(range_low);
    return true;
}

void tune_process_memory()
{
    long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
    uint64_t physical = pages > 0 && page_size > 0 ? uint64_t(pages) * uint64_t(page_size) : 0;
    uint32_t low, top;
    if (!process_memory_range(physical, low, top)) {
        log_printf("Working set left alone - less than 64 MB physical memory\n");
        return;
    }
    log_printf("Setting working set range to %u - %u\n", low, top);
    // Lowering the nice value usually needs privilege, and a failure here is only logged.
    if (setpriority(PRIO_PROCESS, 0, high_priority_nice) == 0)
        log_printf("Priority successfully set to high\n");
    else
        log_printf("Priority set failed\n");
}
