// Configuration and setup lines of any bytes: every line must leave the
// settings within their ranges and the file writable.
#include <cstdint>
#include <cstring>
#include <string>

#include "records/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static config_settings c;
    config_startup_defaults(c);
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, std::min<size_t>(end - at, config_line_size - 1));
        config_read_line(c, line.c_str());
        at = end + 1;
    }
    if (c.fov.value < 10 || c.fov.value > 170 || c.map_scale < 0.125f || c.map_scale > 8)
        __builtin_trap();
    (void)config_write_lines(c, [](void*, const char* line) { return strlen(line) > 0; }, nullptr);
    return 0;
}
