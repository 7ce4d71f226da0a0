/*
 * Builds a catalogue of robot riders from four groups of twenty, each with a number, bike model,
 * personality and four skin digits, and answers questions about a robot by its catalogue index.
 * robot_catalogue builds the table once, on its first call, and robot_pace and robot_choose read
 * it through that call. A race first fills an index order with robot_order_draw. It then calls
 * robot_choose for each robot gate with k counting up. robot_choose may swap entries of that same
 * order, so the caller must keep the array between calls. Names and skin file names are derived
 * from the index or entry on demand.
 */
#include "autopilot/robots.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"

// Indexed by int(personality). Row 0, "empty", is never matched by personality_by_name, which
// starts its search at 1.
const personality_traits personality_table[int(personality::count)] = {
    {"empty", 0, 0, 0, 0, 0},
    {"varo", 0, 0, 1, 0.2f, 0.4f},
    {"dentry", 2, 1, 10, 0.2f, 0.4f},
    {"oskel", 1, 0, 10, 0, 0.1f},
    {"tester", 3, 3, 1, 0.2f, 0.4f},
};

namespace {

// The robots as "number model skins", skins per digit (rider body, rider
// head, bike graphics, wheels), '-' for the default, in groups by personality.
struct robot_row {
    int number;
    const char* model;
    const char* skins;
};

constexpr robot_row dentry_small[] = {
    {20, "kx125", "11--"}, {21, "kx125", "22--"}, {22, "kx125", "33--"}, {23, "kx125", "1-11"},
    {24, "kx125", "1---"}, {25, "yz125", "21--"}, {26, "yz125", "32--"}, {27, "yz125", "1211"},
    {28, "yz125", "13--"}, {29, "yz125", "21--"}, {30, "cr125", "3---"}, {31, "cr125", "1111"},
    {32, "cr125", "12--"}, {33, "cr125", "23--"}, {34, "cr125", "31--"}, {35, "rm125", "1-11"},
    {36, "rm125", "11--"}, {37, "rm125", "22--"}, {38, "rm125", "33--"}, {39, "rm125", "-1--"},
};
constexpr robot_row varo_rows[] = {
    {40, "crf250", "11--"}, {41, "crf250", "22--"}, {42, "crf250", "33--"}, {43, "crf250", "----"},
    {44, "crf250", "12--"}, {45, "kx250f", "23--"}, {46, "kx250f", "31--"}, {47, "kx250f", "-1--"},
    {48, "kx250f", "13--"}, {49, "kx250f", "21--"}, {50, "rmz250", "32--"}, {51, "rmz250", "----"},
    {52, "rmz250", "11--"}, {53, "rmz250", "22--"}, {54, "yz250f", "33--"}, {55, "yz250f", "-1--"},
    {56, "yz250f", "12--"}, {57, "yz250f", "23--"}, {58, "yz250f", "31--"}, {59, "yz250f_se(2006)", "----"},
};
constexpr robot_row dentry_large[] = {
    {60, "crf250", "13--"}, {61, "crf250", "21--"}, {62, "crf250", "32--"}, {63, "crf250", "-1--"},
    {64, "crf250", "11--"}, {65, "kx250f", "22--"}, {66, "kx250f", "33--"}, {67, "kx250f", "----"},
    {68, "kx250f", "12--"}, {69, "kx250f", "23--"}, {70, "rmz250", "31--"}, {71, "rmz250", "-1--"},
    {72, "rmz250", "13--"}, {73, "rmz250", "21--"}, {74, "rmz250", "32--"}, {75, "yz250f", "----"},
    {76, "yz250f", "11--"}, {77, "yz250f", "22--"}, {78, "yz250f", "33--"}, {79, "yz250f_se(2006)", "----"},
};
// Oskel's robots wear one set of skins, alternating 1 and 2 within each
// group of five of one model.
constexpr const char* oskel_models[] = {"crf250", "kx250f", "yz250f", "rmz250"};

// Turns a skin string into numbers: '-' becomes 0 and each digit its value. For example "1-11"
// gives {1, 0, 1, 1}. It reads robot_skin_count characters, so every row's string must be at least
// that long.
robot_entry entry_of(const robot_row& row, personality style)
{
    robot_entry e = {};
    snprintf(e.number, sizeof e.number, "%d", row.number);
    e.style = style;
    e.model = row.model;
    for (int k = 0; k < robot_skin_count; k++)
        e.skins[k] = int8_t(row.skins[k] == '-' ? 0 : row.skins[k] - '0');
    return e;
}

struct catalogue_table {
    robot_entry entries[robot_count];
    // Fills entries in a fixed sequence: numbers 20–39 (dentry), 40–59 (varo), 60–79 (dentry),
    // then 80–99 (oskel). A robot's catalogue index is therefore its number minus 20.
    catalogue_table()
    {
        int n = 0;
        for (const robot_row& r : dentry_small)
            entries[n++] = entry_of(r, personality::dentry);
        for (const robot_row& r : varo_rows)
            entries[n++] = entry_of(r, personality::varo);
        for (const robot_row& r : dentry_large)
            entries[n++] = entry_of(r, personality::dentry);
        for (int i = 0; i < 20; i++) {
            // i % 5 is the place within a group of five, so places 0, 2 and 4 get '1' and places 1
            // and 3 get '2'. Model i / 5 changes every five robots, so robots 80–84 ride crf250
            // and 95–99 ride rmz250.
            const char skin = i % 5 % 2 == 0 ? '1' : '2';
            const char skins[] = {skin, skin, skin, skin, 0};
            entries[n++] = entry_of({80 + i, oskel_models[i / 5], skins}, personality::oskel);
        }
    }
};

// Whether catalogue entry i suits a gate's set-up.
bool suits(const robot_entry& e, int setup)
{
    // Matches the class by substring, so "yz250f_se(2006)" also counts as a 250.
    if (setup == int(gate_setup::robot_two_stroke))
        return strstr(e.model, "125") != nullptr;
    if (setup == int(gate_setup::robot_four_stroke))
        return strstr(e.model, "250") != nullptr;
    // Set-ups from gate_setup_named_robot up name one robot number by their offset. For example,
    // gate_setup_named_robot + 42 matches only the entry numbered "42".
    if (setup >= gate_setup_named_robot) {
        char wanted[16];
        snprintf(wanted, sizeof wanted, "%d", setup - gate_setup_named_robot);
        return strcmp(e.number, wanted) == 0;
    }
    return false;
}

} // namespace

const char* robot_name(int k)
{
    // Twenty first names and twenty family names: robot k takes first name
    // k mod 20 and family name (3k + 7 (k / 20)) mod 20, a different pair for
    // each of the eighty.
    static const char* const first[20] = {"Dale", "Rita", "Sam", "Nico", "Tess", "Ivan", "Lou", "Mara", "Otto", "Jade",
                                          "Rex", "Nell", "Cody", "Faye", "Gus", "Kira", "Mo", "Bea", "Hank", "Zoe"};
    static const char* const family[20] = {"Kerr", "Vance", "Ruiz", "Moss", "Hale", "Dunn", "Pike", "Lund", "Cole", "Ortz",
                                           "Baird", "Voss", "Nash", "Ames", "Roth", "Quinn", "Webb", "Sato", "Finch", "Gray"};
    static char names[robot_count][16];
    // Names are built lazily in a static buffer and kept for later calls. An out-of-range k gets
    // robot_rider_name instead.
    if (k < 0 || k >= robot_count)
        return robot_rider_name;
    if (!names[k][0])
        snprintf(names[k], sizeof names[k], "%s %s", first[k % 20], family[(3 * k + 7 * (k / 20)) % 20]);
    return names[k];
}

const robot_entry* robot_catalogue()
{
    // A function-local static, so the table is built once, on the first call.
    static const catalogue_table table;
    return table.entries;
}

float robot_pace(int k, const char* engine_class)
{
    if (k < 0 || k >= robot_count)
        return 1;
    const robot_entry& e = robot_catalogue()[k];
    // Multiplies three factors: personality, engine class and a per-rider spread. An out-of-range
    // k returns 1.
    double style = e.style == personality::oskel ? 1.015 : e.style == personality::dentry ? 0.985 : 1;
    struct engine_pace {
        const char* engine;
        double pace;
    };
    static const engine_pace engines[] = {{"50", 0.85}, {"125", 0.97}, {"250", 1.01}, {"250f", 1}, {"450f", 1.04}};
    double bike = 1;
    // Needs an exact match, and a null or unknown class leaves the bike factor at 1.
    for (const engine_pace& p : engines)
        if (engine_class && strcmp(engine_class, p.engine) == 0)
            bike = p.pace;
    // The rider's own: nine steps from 2 % slower to 2 % faster.
    double own = 1 + 0.005 * double((k * 37 + 11) % 9 - 4);
    return float(style * bike * own);
}

personality personality_by_name(const char* name)
{
    for (int p = 1; p < int(personality::count); p++)
        if (strcmp(personality_table[p].name, name) == 0)
            return personality(p);
    // An unknown name is logged and falls back to varo rather than failing.
    log_printf("auto pilot personality '%s' not found\n", name);
    return personality::varo;
}

void robot_order_draw(mt19937& random, int order[robot_count])
{
    for (int i = 0; i < robot_count; i++)
        order[i] = i;
    for (int i = robot_count - 1; i >= 1; i--) {
        // Uses the draw's upper 16 bits reduced modulo i, so j lies in 0..i-1.
        int j = int((mt19937_next(random) / 65536) % uint32_t(i));
        int kept = order[i];
        order[i] = order[j];
        order[j] = kept;
    }
}

int robot_choose(int order[robot_count], int k, int setup)
{
    // More robot gates than robots: the order starts again.
    k %= robot_count;
    bool picky = setup == int(gate_setup::robot_two_stroke) || setup == int(gate_setup::robot_four_stroke) ||
                 setup >= gate_setup_named_robot;
    // Searches from the end down to k, so slots before k, already handed out, are never disturbed.
    // The first suitable robot found is swapped into slot k. If none suits, or k is the last slot,
    // order[k] is returned unchanged.
    if (picky && k <= robot_count - 2) {
        const robot_entry* catalogue = robot_catalogue();
        for (int i = robot_count - 1; i >= k; i--)
            if (suits(catalogue[order[i]], setup)) {
                int kept = order[k];
                order[k] = order[i];
                order[i] = kept;
                break;
            }
    }
    return order[k];
}

void robot_skin_names(const robot_entry& r, char out[robot_skin_count][robot_skin_name_size])
{
    // The bike skins carry the model's name before "-alt".
    const char* prefixes[robot_skin_count] = {"rider_body", "rider_head", r.model, "wheels"};
    for (int k = 0; k < robot_skin_count; k++) {
        // A skin of 0 gives an empty name, meaning the default. Otherwise model "kx125" with skin
        // 3 gives "@kx125-alt3.png".
        if (r.skins[k] == 0)
            out[k][0] = 0;
        else
            snprintf(out[k], robot_skin_name_size, "@%s-alt%d.png", prefixes[k], int(r.skins[k]));
    }
}
