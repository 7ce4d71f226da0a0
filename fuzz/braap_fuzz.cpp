// Engine sound descriptions of any content: the reader must give a record
// whose lists, taps and table the synthesis can use, never read or write out
// of bounds.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_file.h"
#include "sound/engine_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = fuzz_file(".braap", data, size);
    engine_voice_params p = engine_sound_template("250f");
    if (braap_read(path.c_str(), p)) {
        if (p.bias_count < 1 || p.bias_count > engine_cycle_list_limit || p.scale_count < 1 ||
            p.scale_count > engine_cycle_list_limit || !p.table)
            abort();
        for (int k = 0; k < pipe_tap_count; k++)
            if (p.pipe_delay[k] < 1 || p.pipe_delay[k] > engine_ring_size)
                abort();
    }
    engine_sound_free_banks();
    return 0;
}
