// Datagrams from the race server as the client takes them, in the middle of
// a race: the input is cut into datagrams (a length byte, then that many
// bytes), each handled as the pump would, a tic of the race after each.
#include <cstdint>
#include <cstdlib>

#include "net/rig.h"
#include "platform/messages.h"

namespace {

void quiet(const char*) {}

net_rig& rig()
{
    static net_rig r;
    static bool started = false;
    if (!started) {
        messages().listener = quiet;
        if (!net_rig_start(r, 2))
            abort();
        started = true;
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    net_rig& r = rig();
    net_client& c = r.riders[0].c;
    for (size_t at = 0; at < size;) {
        size_t n = data[at++];
        if (n > size - at)
            n = size - at;
        net_client_handle(c, data + at, n);
        at += n;
        net_rig_tic(r);
        if (!net_connected(c) && !c.pending[0])
            net_connect(c, "127.0.0.1");
    }
    return 0;
}
