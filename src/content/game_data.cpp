#include "content/game_data.h"

#include <cstdio>

#include "content/data_roots.h"
#include "platform/log.h"
#include "util/sha1.h"

// The digest of the marker archive that tools/stock writes; a test checks
// that the two agree.
const char game_data_marker_digest[] = "d0c98414b4620ab73d7845ae40e2ff6d16b76f87";

namespace {

constexpr size_t marker_block = 256;

bool marker_matches(const char* root)
{
    char path[data_root_path_size + 16];
    snprintf(path, sizeof path, "%s%s", root, game_data_marker_name);
    FILE* file = fopen(path, "rb");
    if (!file)
        return false;
    sha1_state s;
    sha1_init(s);
    uint8_t block[marker_block];
    size_t hashed = 0;
    while (hashed < size_t(game_data_marker_span)) {
        size_t got = fread(block, 1, sizeof block, file);
        if (got == 0)
            break;
        sha1_update(s, {block, got});
        hashed += got;
    }
    fclose(file);
    char hex[sha1_hex_length + 1];
    sha1_to_hex(sha1_final(s), hex);
    for (size_t i = 0; i <= sha1_hex_length; i++)
        if (hex[i] != game_data_marker_digest[i])
            return false;
    return true;
}

} // namespace

bool find_game_data()
{
    // Root 0 is the home folder, or the shipped content when there is none:
    // the program writes there, its log included.
    if (const char* root = data_root(0)) {
        (void)make_folders(root);
        log_printf("VELT_LOGFILE=%slastlog.txt", root);
    }
    for (int i = 0; const char* root = data_root(i); i++)
        if (marker_matches(root))
            return true;
    return false;
}
