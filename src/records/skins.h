// Skin lists: the pictures a rider can choose for the riding gear, the helmet,
// the bike graphics and the wheels, found in the content by file-name prefix.
// Entry 0 is always "default" with no file.
#pragma once

#include "records/config.h"
#include "util/table.h"

struct skin_entry {
    const char* name; // display name, interned
    const char* file; // "@" + the content name, interned; nullptr for "default"
};

struct skin_list {
    table<skin_entry> entries;
    table<const char*> names; // the display names, for the choice setting
};

// Every ".png" (or ".png.scram") of the file list whose base name starts with
// prefix, "_norm" and "_spec" maps left out.
[[nodiscard]] bool skin_list_build(skin_list& list, const char* prefix);
void skin_list_free(skin_list& list);

// The four lists of a setup, built from the content and the chosen bike.
struct setup_skins {
    skin_list lists[int(skin_family::count)];
};

// Builds every list and points the setup's choices at them. The bike's list
// follows the chosen bike; a changed bike starts at "default".
[[nodiscard]] bool setup_skins_build(setup_skins& skins, setup_settings& s);
[[nodiscard]] bool setup_skins_rebuild_bike(setup_skins& skins, setup_settings& s);
void setup_skins_free(setup_skins& skins, setup_settings& s);
// Chooses the names read from a file (kept while the lists did not exist),
// "default" when a name is not in its list; then forgets them.
void setup_skins_resolve(setup_settings& s);

// The file reference of a chosen skin, "" for "default".
const char* setup_skin_file(const setup_skins& skins, const setup_settings& s, skin_family family);

// The rider's identity for a race server: "bike|gear|graphics|wheels|helmet\n
// number\nname", or "bike\nnumber\nname" when that does not fit in size.
void client_info_text(const setup_skins& skins, const setup_settings& s, char* buffer, size_t size);
