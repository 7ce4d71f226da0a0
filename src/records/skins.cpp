/*
 * Builds each skin family's list from the content file index by name prefix, and points the
 * setup's choice settings at the lists' name tables. Those choices hold a pointer into a table, so
 * point_choice follows every build. setup_skins_free swaps in a static one-name list before the
 * tables go. Names read from a setup wait in pending_skin until setup_skins_resolve matches them
 * against the built lists.
 */
#include "records/skins.h"

#include <cstdio>
#include <cstring>

#include "bike/catalogue.h"
#include "content/file_index.h"
#include "platform/intern.h"

namespace {

// setup_skins_build replaces the null prefix with the chosen bike's graphics prefix.
constexpr const char* family_prefixes[] = {"rider_body-", "rider_head-", nullptr, "wheels-"};

bool ends_with(const char* text, const char* end)
{
    size_t n = strlen(text), m = strlen(end);
    return n >= m && strcmp(text + n - m, end) == 0;
}

bool add(skin_list& list, const char* name, const char* file)
{
    skin_entry e = {intern_string(name), file ? intern_string(file) : nullptr};
    // Fails when interning either string or pushing to either table fails.
    return e.name && (!file || e.file) && table_push(list.entries, e) && table_push(list.names, e.name);
}

void point_choice(choice_setting& c, const skin_list& list)
{
    c.values = list.names.items;
    c.count = int(list.names.count);
    // A shorter list puts an index that is now past its end back to 0, "default".
    if (c.index >= c.count)
        c.index = 0;
}

void bike_prefix(const setup_settings& s, char out[bike_file_name_size])
{
    int model = bike_model_find_exact(choice_name(s.bike));
    // A bike name not found in the catalogue uses catalogue entry 0.
    bike_graphics_prefix(bike_catalogue()[model < 0 ? 0 : model], out);
}

} // namespace

bool skin_list_build(skin_list& list, const char* prefix)
{
    skin_list_free(list);
    if (!add(list, "default", nullptr))
        return false;
    const char* const* names = file_index_build();
    size_t prefix_length = strlen(prefix);
    for (; names && *names; names++) {
        const char* name = *names;
        bool png = ends_with(name, ".png") && !ends_with(name, "_norm.png") && !ends_with(name, "_spec.png");
        bool scrambled = ends_with(name, ".png.scram") && !ends_with(name, "_norm.png.scram") &&
                         !ends_with(name, "_spec.png.scram");
        if (!png && !scrambled)
            continue;
        const char* slash = strrchr(name, '/');
        const char* base = slash ? slash + 1 : name;
        if (strncmp(base, prefix, prefix_length) != 0)
            continue;
        char file[1024], display[1024];
        // With prefix "wheels-", "bikes/wheels-chrome.png.scram" gives file
        // "@bikes/wheels-chrome.png" and display name "chrome". The reference drops only ".scram",
        // while the display name also drops the prefix and ".png".
        size_t name_length = strlen(name) - (scrambled ? strlen(".scram") : 0);
        snprintf(file, sizeof file, "@%.*s", int(name_length), name);
        size_t base_length = strlen(base) - prefix_length - (scrambled ? strlen(".png.scram") : strlen(".png"));
        snprintf(display, sizeof display, "%.*s", int(base_length), base + prefix_length);
        if (!add(list, display, file))
            return false;
    }
    return true;
}

void skin_list_free(skin_list& list)
{
    table_free(list.entries);
    table_free(list.names);
}

bool setup_skins_build(setup_skins& skins, setup_settings& s)
{
    char prefix[bike_file_name_size];
    bike_prefix(s, prefix);
    for (int i = 0; i < int(skin_family::count); i++) {
        if (!skin_list_build(skins.lists[i], family_prefixes[i] ? family_prefixes[i] : prefix))
            return false;
        point_choice(s.skins[i], skins.lists[i]);
    }
    return true;
}

bool setup_skins_rebuild_bike(setup_skins& skins, setup_settings& s)
{
    char prefix[bike_file_name_size];
    bike_prefix(s, prefix);
    int bike = int(skin_family::bike);
    bool ok = skin_list_build(skins.lists[bike], prefix);
    point_choice(s.skins[bike], skins.lists[bike]);
    // Forced to 0 even when the old index fits, since the old entries belonged to the list built
    // for the previous bike.
    s.skins[bike].index = 0;
    return ok;
}

void setup_skins_free(setup_skins& skins, setup_settings& s)
{
    static const char* const just_default[] = {"default"};
    for (int i = 0; i < int(skin_family::count); i++) {
        skin_list_free(skins.lists[i]);
        s.skins[i].values = just_default;
        s.skins[i].count = 1;
        s.skins[i].index = 0;
    }
}

void setup_skins_resolve(setup_settings& s)
{
    for (int i = 0; i < int(skin_family::count); i++) {
        if (!s.pending_skin[i][0])
            continue;
        if (!choice_choose(s.skins[i], s.pending_skin[i]))
            s.skins[i].index = 0;
        // Cleared, so a later resolve leaves this choice alone.
        s.pending_skin[i][0] = 0;
    }
}

const char* setup_skin_file(const setup_skins& skins, const setup_settings& s, skin_family family)
{
    const skin_list& list = skins.lists[int(family)];
    int i = s.skins[int(family)].index;
    // An index outside the list also gives "".
    if (i < 0 || size_t(i) >= list.entries.count || !list.entries[size_t(i)].file)
        return "";
    return list.entries[size_t(i)].file;
}

void client_info_text(const setup_skins& skins, const setup_settings& s, char* buffer, size_t size)
{
    int n = snprintf(buffer, size, "%s|%s|%s|%s|%s\n%s\n%s", choice_name(s.bike),
                     setup_skin_file(skins, s, skin_family::rider), setup_skin_file(skins, s, skin_family::bike),
                     setup_skin_file(skins, s, skin_family::wheel), setup_skin_file(skins, s, skin_family::head),
                     s.number.text, s.name.text);
    // On truncation or an encoding error, the shorter form without skins is written instead.
    if (n < 0 || size_t(n) >= size)
        snprintf(buffer, size, "%s\n%s\n%s", choice_name(s.bike), s.number.text, s.name.text);
}
