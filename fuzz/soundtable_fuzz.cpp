// Sound tables of any content: the reader must refuse them with a message or
// give cells that the synthesis can index, never divide by zero or read out
// of bounds. A table may name the sample file "/tmp/ksfuzz-samples.raw",
// which is written first (eight samples).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_file.h"
#include "sound/engine_sound.h"
#include "sound/sound_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool written = false;
    if (!written) {
        if (FILE* f = fopen("/tmp/ksfuzz-samples.raw", "wb")) {
            fwrite("\1\2\3\4\5\6\7\10\11\12\13\14\15\16\17\20", 1, 16, f);
            fclose(f);
        }
        written = true;
    }
    std::string path = fuzz_file(".soundtable", data, size);
    if (const sound_table* t = sound_table_load(path.c_str())) {
        if (t->rows < 1 || t->columns < 1 || t->rows * t->columns > sound_table_cell_limit)
            abort();
        for (int i = 0; i < t->rows * t->columns; i++) {
            const sound_cell& c = t->cells[i];
            if (c.periods < 1 || c.count < c.periods || c.count > sound_sample_limit || !c.samples)
                abort();
            for (int32_t r = 0; r < c.remap_count; r++)
                if (c.remap[r] < 0 || c.remap[r] >= c.periods)
                    abort();
        }
    }
    engine_sound_free_banks(); // each input read afresh, not from the cache
    return 0;
}
