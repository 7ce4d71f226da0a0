// A demo file made of the fuzzer's bytes: opened, played tic by tic into the
// state histories with every rider in a slot, rewound and played again.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz_file.h"
#include "platform/messages.h"
#include "records/demo.h"

namespace {

std::unique_ptr<history_set> histories;
std::unique_ptr<demo_player> player;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    histories = std::make_unique<history_set>();
    player = std::make_unique<demo_player>();
    demo_close_playback(*player);
    messages().listener = [](const char*) {};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = fuzz_file(".ksdemo", data, size);
    history_clear_all(*histories);
    demo_player& p = *player;
    if (demo_open_playback(p, path.c_str())) {
        for (int i = 0; i < p.riders; i++)
            p.slot[i] = i;
        int32_t tic = 0;
        for (int n = 0; n < 400 && !p.exhausted; n++, tic++)
            demo_read_ahead(p, *histories, tic);
        if (demo_seek_file(p, tic / 2)) {
            tic /= 2;
            for (int n = 0; n < 100 && !p.exhausted; n++, tic++)
                demo_read_ahead(p, *histories, tic);
        }
        demo_record_head head;
        (void)demo_seek_file(p, 0);
        while (demo_next_record(p, head) > 0) {
        }
        demo_close_playback(p);
    }
    remove(path.c_str());
    return 0;
}
