// Which model and picture files the stock content holds and where each
// goes: the bike parts per class in "bikes.saf" with the skins and each
// catalogue family's alias to its maker's colours; the riders in
// "riders.saf"; wheels, gate, tree and the flag loose. The coarsest level of
// every model is stored gzip-compressed.
#include <algorithm>
#include <cstring>
#include <string>

#include "autopilot/robots.h"
#include "bike/catalogue.h"
#include "stock/stock_internal.h"
#include "stock/stock_meshes.h"
#include "stock/stock_skins.h"

namespace {

// The order must match stock_bike_part_kind, because add_bikes indexes this table by the enum's
// int value. The static_assert checks only that the counts agree, not the order.
constexpr const char* part_names[] = {"frame", "fork_upper", "fork_lower", "swingarm", "side_plates", "front_plate"};
static_assert(sizeof(part_names) / sizeof(part_names[0]) == size_t(stock_bike_part_kind::count));

// This is the folder prefix passed to the flag sequence. The frames themselves are written below
// as "sprites/flag/4.png" to "sprites/flag/7.png".
constexpr const char* flag_frames = "@sprites/flag/";

// The maker's colours a catalogue model wears, from its name.
int scheme_of(const char* model)
{
    // A name that starts with "rs50" is matched on the characters after those four, so the maker
    // prefixes below still apply to it.
    const char* name = strncmp(model, "rs50", 4) == 0 ? model + 4 : model;
    struct prefix {
        const char* text;
        const char* scheme;
    };
    const prefix prefixes[] = {{"cr", "red"}, {"kx", "green"}, {"rm", "yellow"}, {"yz", "blue"}, {"fc", "white"}};
    // This stays "orange" when no prefix matches. The prefixes are distinct two-letter strings, so
    // at most one of them can overwrite it.
    const char* chosen = "orange"; // the numbered models
    for (const prefix& p : prefixes)
        if (strncmp(name, p.text, strlen(p.text)) == 0)
            chosen = p.scheme;
    // Turns the chosen scheme name into its index by a linear search. A name the scheme table
    // lacks falls back to scheme 0.
    for (int i = 0; i < stock_scheme_count; i++)
        if (strcmp(stock_scheme_name(i), chosen) == 0)
            return i;
    return 0;
}

std::string level_name(const std::string& stem, int detail, const int exponents[])
{
    // Detail 0 is always "<stem>.jm". For example, stem "tree" at detail 1 with the tree exponents
    // {0, 6, 8} gives "tree_lod6.jm", and exponents[0] is never read.
    return detail == 0 ? stem + ".jm" : stem + "_lod" + std::to_string(exponents[detail]) + ".jm";
}

// A model at each detail level.
template <typename Build>
void add_levels(std::vector<stock_item>& items, const std::string& stem, const char* archive, Build build,
                const int exponents[] = stock_level_exponents)
{
    // Each level's lambda captures build and d by value, so a model is built only when its item is
    // written. The fourth field is true only for the last, coarsest level.
    for (int d = 0; d < stock_detail_levels; d++)
        items.push_back({level_name(stem, d, exponents),
                         [build, d](const char* path) { return kit_write_jm(path, build(d)); }, archive,
                         d == stock_detail_levels - 1, false});
}

void add_bikes(std::vector<stock_item>& items)
{
    // This gives 4 classes × 6 parts × 3 levels = 72 model items, named like "mini_frame.jm",
    // "mini_frame_lod5.jm" and "mini_frame_lod7.jm".
    for (int c = 0; c < stock_bike_class_count; c++)
        for (int p = 0; p < int(stock_bike_part_kind::count); p++)
            add_levels(items, std::string(stock_bike_classes[c]) + "_" + part_names[p], "bikes.saf",
                       [c, p](int d) { return stock_bike_part(c, stock_bike_part_kind(p), d); });
    // Each colour scheme gets its skin picture and a matching ".info" file, both in "bikes.saf".
    for (int s = 0; s < stock_scheme_count; s++) {
        std::string skin = std::string("bikes/") + stock_scheme_name(s) + ".png";
        items.push_back({skin, [s](const char* path) { return stock_make_bike_skin(path, s); }, "bikes.saf", false,
                         false});
        items.push_back({skin + ".info", [s](const char* path) { return stock_make_bike_skin_info(path, s); },
                         "bikes.saf", false, false});
    }
    // Each family's own picture is an alias of its maker's colours, and
    // every family may also wear black.
    const bike_model* models = bike_catalogue();
    std::vector<std::string> done;
    for (int i = 0; i < bike_model_count; i++) {
        // Drops the first character of the texture file name. The resize below then cuts a
        // four-character extension, so "yz250fv2014.png" becomes the family "yz250fv2014".
        std::string family = models[i].files[int(bike_file::bike_texture)] + 1; // "yz250fv2014.png"
        family.resize(family.size() - 4);
        // A linear search through the families already handled. Models sharing a texture yield a
        // single pair of links, and the first such model in catalogue order decides the colours.
        bool seen = false;
        for (const std::string& f : done)
            seen = seen || f == family;
        if (seen)
            continue;
        done.push_back(family);
        // The scheme comes from the model's name, not from its family's file name.
        std::string target = std::string("@bikes/") + stock_scheme_name(scheme_of(models[i].name)) + ".png";
        items.push_back({family + ".png", [target](const char* path) { return stock_make_link(path, target.c_str()); },
                         "bikes.saf", false, false});
        items.push_back({family + "-black.png",
                         [](const char* path) { return stock_make_link(path, "@bikes/black.png"); }, "bikes.saf",
                         false, false});
    }
    // The robots' own graphics, "<model>-alt1.png" to "-alt3.png" of every
    // model the robots ride: black, white, and the colours after the maker's.
    std::vector<std::string> robot_models;
    // Collects each distinct robot model once, in the order the robot catalogue first lists it.
    for (int k = 0; k < robot_count; k++) {
        std::string model = robot_catalogue()[k].model;
        if (std::find(robot_models.begin(), robot_models.end(), model) == robot_models.end())
            robot_models.push_back(model);
    }
    for (const std::string& model : robot_models) {
        int maker = scheme_of(model.c_str());
        // The third alternative is the scheme after the maker's, wrapped modulo stock_scheme_count
        // - 2. It therefore always lies in 0 to stock_scheme_count - 3, and the maker at index
        // stock_scheme_count - 3 wraps to scheme 0.
        const char* alts[3] = {"black", "white", stock_scheme_name((maker + 1) % (stock_scheme_count - 2))};
        for (int a = 0; a < 3; a++) {
            std::string target = std::string("@bikes/") + alts[a] + ".png";
            items.push_back({model + "-alt" + std::to_string(a + 1) + ".png",
                             [target](const char* path) { return stock_make_link(path, target.c_str()); }, "bikes.saf",
                             false, false});
        }
    }
}

void add_riders(std::vector<stock_item>& items)
{
    add_levels(items, "rider_body", "riders.saf", [](int d) { return stock_rider_body(false, d); });
    // The first-person body exists only at full detail, as a single file with no coarser levels.
    items.push_back({"rider_body_fp.jm", [](const char* path) { return kit_write_jm(path, stock_rider_body(true, 0)); },
                     "riders.saf", false, false});
    add_levels(items, "rider_head", "riders.saf", [](int d) { return stock_rider_head(d); });
    items.push_back({"rider_plate.jm", [](const char* path) { return kit_write_jm(path, stock_rider_plate()); },
                     "riders.saf", false, false});
    for (int s = 0; s < stock_rider_scheme_count; s++) {
        // Scheme 0 gets the plain names "rider_body.png" and "rider_head.png". Every other scheme
        // appends "-<name>".
        std::string suffix = s == 0 ? "" : std::string("-") + stock_rider_scheme_name(s);
        items.push_back({"rider_body" + suffix + ".png", [s](const char* path) { return stock_make_rider_gear(path, s); },
                         "riders.saf", false, false});
        items.push_back({"rider_head" + suffix + ".png", [s](const char* path) { return stock_make_helmet(path, s); },
                         "riders.saf", false, false});
    }
}

void add_objects(std::vector<stock_item>& items)
{
    // A null archive keeps these files loose rather than in a ".saf".
    add_levels(items, "front_wheel", nullptr, [](int d) { return stock_wheel(true, d); });
    add_levels(items, "rear_wheel", nullptr, [](int d) { return stock_wheel(false, d); });
    // Spokes, teeth and holes are cut out by alpha: their smaller levels keep
    // the largest alpha, so that a far wheel keeps its spokes.
    for (const char* wheels : {"wheels", "wheels-gold"}) {
        // Index 6 is the character right after "wheels": '-' in "wheels-gold" and the terminating
        // '\0' in "wheels".
        bool gold = wheels[6] == '-';
        items.push_back({std::string(wheels) + ".png", [gold](const char* path) { return stock_make_wheels(path, gold); },
                         nullptr, false, false});
        items.push_back({std::string(wheels) + ".png.info", [](const char* path) { return stock_make_info(path, "[mip_max_alpha]"); },
                         nullptr, false, false});
    }
    // Each alternative wheel picture gets the same alpha-preserving mip setting as the standard
    // wheels.
    for (int a = 1; a <= stock_wheel_alt_count; a++) {
        std::string name = "wheels-alt" + std::to_string(a) + ".png";
        items.push_back({name, [a](const char* path) { return stock_make_alt_wheels(path, a); }, nullptr, false, false});
        items.push_back({name + ".info", [](const char* path) { return stock_make_info(path, "[mip_max_alpha]"); },
                         nullptr, false, false});
    }
    items.push_back({"startgate.jm", [](const char* path) { return kit_write_jm(path, stock_start_gate()); }, nullptr,
                     false, false});
    items.push_back({"startgate.ppm", stock_make_start_gate_picture, nullptr, false, false});
    // The tree switches to its coarser levels later than the stock exponents, so its files are
    // "tree_lod6.jm" and "tree_lod8.jm".
    static const int tree_exponents[stock_detail_levels] = {0, 6, 8};
    add_levels(items, "tree", nullptr, [](int d) { return stock_tree(d); }, tree_exponents);
    items.push_back({"tree.png", stock_make_tree_picture, nullptr, false, false});
    items.push_back({"tree.png.info", [](const char* path) { return stock_make_info(path, "[mip_max_alpha]"); },
                     nullptr, false, false});
    items.push_back({"sprites/flag.seq", [](const char* path) { return stock_make_flag_sequence(path, flag_frames); },
                     nullptr, false, false});
    // Only frames 4 to 7 are written.
    for (int f = 4; f < 8; f++)
        items.push_back({"sprites/flag/" + std::to_string(f) + ".png",
                         [f](const char* path) { return stock_make_flag_frame(path, f); }, nullptr, false, false});
    struct flat {
        const char* name;
        int r, g, b;
    };
    const flat flats[] = {{"colors/red.png", 200, 24, 30},   {"colors/yellow.png", 240, 200, 20},
                          {"colors/green.png", 60, 160, 50}, {"colors/blue.png", 30, 70, 190},
                          {"colors/orange.png", 245, 110, 10}};
    // Each flat colour is captured by value, so its lambda stays valid after this function
    // returns. All of them go into "colors.saf".
    for (const flat& c : flats)
        items.push_back({c.name, [c](const char* path) { return stock_make_colour(path, c.r, c.g, c.b); }, "colors.saf",
                         false, false});
}

} // namespace

// Appends to whatever items already holds, in the order bikes, riders, objects; nothing is cleared
// or deduplicated across calls.
void stock_add_model_items(std::vector<stock_item>& items)
{
    add_bikes(items);
    add_riders(items);
    add_objects(items);
}
