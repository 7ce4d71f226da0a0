// Animated sequences of any content after their "ANIM1": the reader must
// refuse them with a message or give frames that all share the first one's
// size and depth and a step table inside the frames, never divide by zero or
// read out of bounds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "content/content_file.h"
#include "fuzz_file.h"
#include "render/texture_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = fuzz_file(".seq", data, size);
    content_file* f = content_open(path.c_str(), "rb");
    if (!f)
        return 0;
    seq_contents s;
    if (seq_read(f, s)) {
        if (s.tics_per_step < 1 || s.steps < 1 || s.frames < 1)
            abort();
        for (int32_t i = 0; i < s.steps; i++)
            if (s.step_table[i] < 0 || s.step_table[i] >= s.frames)
                abort();
        for (int32_t i = 1; i < s.frames; i++)
            if (s.frame_images[i].width != s.frame_images[0].width ||
                s.frame_images[i].channels != s.frame_images[0].channels ||
                int64_t(s.frame_images[i].width) * s.frame_images[i].height > seq_frame_pixel_limit)
                abort();
        seq_free(s);
    }
    content_close(f);
    return 0;
}
