// Command lines made of arbitrary arguments: the parser must answer every one
// with settings or an error text, never read past an argument.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/cmdline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Arguments are separated by zero bytes.
    std::vector<std::string> args = {"kessrun"};
    std::string current;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += char(data[i]);
        }
    }
    args.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    frame_settings s;
    char error[512];
    (void)cmdline_parse(int(argv.size()), argv.data(), s, error, sizeof error, nullptr);
    return 0;
}
