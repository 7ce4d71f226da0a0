#include "stock/stock.h"

namespace {

// One member, readme.txt. Changing a single byte here changes the digest
// that the program checks (game_data_marker_digest).
constexpr char marker[] =
    "64 readme.txt\n"
    "-\n"
    "Kessrun game data. This archive marks the folder that holds it.\n";

} // namespace

std::span<const uint8_t> stock_marker_archive()
{
    return {reinterpret_cast<const uint8_t*>(marker), sizeof marker - 1};
}
