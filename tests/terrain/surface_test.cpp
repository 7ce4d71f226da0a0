/*
 * Tests the parsing of surface descriptions: tileinfo keyword lines read into an array of
 * surfaces, and texturelist lines giving numbers and a texture name. read_tileinfo feeds text one
 * line at a time through tileinfo_begin and tileinfo_line, collects each warning through the
 * message listener, and returns the surfaces together with the count the reader reached. The tests
 * check defaults, clamping, limits and the exact warning text for bad input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "terrain/surface.h"

namespace {

// The listener lambda captures nothing, so it reaches the warnings through this pointer; the
// pointer is only used inside read_tileinfo.
std::vector<std::string>* shown;

struct parsed {
    std::unique_ptr<surface[]> surfaces{new surface[surface_limit]};
    int count = 0;
    std::vector<std::string> warnings;
};

parsed read_tileinfo(const std::string& text)
{
    parsed p;
    shown = &p.warnings;
    // The listener is cleared again before returning, since shown points into the local p.
    messages().listener = [](const char* t) { shown->push_back(t); };
    tileinfo_reader r;
    // The reader must be started on the array before any line is fed to it.
    tileinfo_begin(r, p.surfaces.get());
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        tileinfo_line(r, line.c_str());
    messages().listener = nullptr;
    p.count = r.count;
    return p;
}

TEST(tileinfo, two_bare_tiles_have_every_default)
{
    // Blank and whitespace-only lines are skipped; each addtile completes one surface with every
    // default.
    parsed p = read_tileinfo("addtile\n\n   \naddtile\n");
    ASSERT_EQ(p.count, 2);
    EXPECT_TRUE(p.warnings.empty());
    const surface& s = p.surfaces[1];
    EXPECT_STREQ(s.name, "");
    EXPECT_EQ(s.friction_speed[0], 1048576);
    EXPECT_EQ(s.roost_types[0].mode, 0);
    EXPECT_STREQ(s.roost_types[0].texture, "@roost.png");
    EXPECT_EQ(s.roost_types[0].fade_a, -2);
    EXPECT_EQ(s.erode.limit_count, 1);
    EXPECT_EQ(s.erode.limit_value2[0], 1);
    EXPECT_EQ(s.erode.slip_scale, 1.5f);
    EXPECT_EQ(s.treadmark_types[0].front, -1);
}

TEST(tileinfo, lines_and_their_warnings)
{
    struct row {
        const char* text;
        const char* warnings; // joined
        bool (*check)(const surface& s);
    };
    const row rows[] = {
        {"friction 0.8 20\nfriction 1.2 5\naddtile", "",
         [](const surface& s) {
             // Here the lower speed ends up first; slot 2 keeps the default speed.
             return s.friction_coef[0] == 1.2f && s.friction_speed[0] == 5 && s.friction_coef[1] == 0.8f &&
                    s.friction_speed[1] == 20 && s.friction_speed[2] == 1048576;
         }},
        {"friction 1 1\nfriction 1 2\nfriction 1 3\nfriction 1 4\nfriction 1 5\nfriction 1 6\nfriction 1 7\n"
         "friction 1 8\nfriction 9 9\naddtile",
         "tileinfo warning: too many friction points\n", [](const surface& s) { return s.friction_speed[7] == 8; }},
        {"friction -3 2000000\naddtile", "",
         [](const surface& s) { return s.friction_coef[0] == 0 && s.friction_speed[0] == 1048575; }},
        {"friction 1\naddtile", "tileinfo warning: bad friction parameters\n",
         [](const surface& s) { return s.friction_count == 0; }},
        {"roost texture=\"@mud spray.png\" splash=1 count=3\naddtile", "",
         [](const surface& s) {
             const roost_type& r = s.roost_types[0];
             // A quoted value may hold spaces; splash=1 gives mode 2 and a dig of 1, and the
             // second roost slot is left alone.
             return r.mode == 2 && r.count == 3 && std::string(r.texture) == "@mud spray.png" && r.dig == 1 &&
                    s.roost_types[1].mode == 0;
         }},
        {"roost count=x fade_a=-256 r=300 wobble=2\naddtile",
         "tileinfo warning: bad count\ntileinfo warning: unknown roost parameter 'wobble=2'\n",
         [](const surface& s) {
             const roost_type& r = s.roost_types[0];
             // Out-of-range values are clamped (-256 to -2, 300 to 255), a bad count becomes 0
             // with a warning, and an unknown key is reported while the rest of the line still
             // counts.
             return r.mode == 1 && r.count == 0 && r.fade_a == -2 && r.r == 255;
         }},
        {"roost\nroost\nroost\nroost\nroost\naddtile", "tileinfo warning: too many roost types\n",
         [](const surface& s) { return s.roost_count == 4; }},
        {"treadmark texture=@knobby.png size=4 front=1 aspect=wide\naddtile", "tileinfo warning: bad tread aspect\n",
         [](const surface& s) {
             const treadmark_type& t = s.treadmark_types[0];
             // A bad aspect is warned about and left at 0, while the other fields on the line are
             // kept.
             return t.defined == 1 && t.size == 4 && t.front == 1 && t.aspect == 0 &&
                    std::string(t.texture_name) == "@knobby.png";
         }},
        {"erode_limit 0.5 1 1\nerode_limit 0.5 2 2\nerode_limit 1 3 3\naddtile",
         "tileinfo warning: erode_limit depth <= prev depth\n",
         [](const surface& s) { return s.erode.limit_count == 2 && s.erode.limit_depth[1] == 1; }},
        {"erode_depth 2.5\nerode_radius lots\naddtile", "tileinfo warning: bad erode_radius\n",
         [](const surface& s) { return s.erode.depth == 2.5f && s.erode.radius == 4; }},
        {"slip_function 7\naddtile", "tileinfo warning: bad slip_function\n",
         [](const surface& s) { return s.slip_function == 7; }},
        {"roll_resist 3 -1 0\naddtile", "",
         [](const surface& s) {
             // The negative value becomes 0 and a zero speed is raised to least_roll_speed.
             return s.roll_resist[0][0] == 3 && s.roll_resist[0][1] == 0 && s.roll_speed[0] == least_roll_speed;
         }},
        {"texture @ground/a_long_texture_name_that_runs_past_forty_seven_characters.png\naddtile", "",
         [](const surface& s) { return std::string(s.name).size() == 47; }},
        {"  name\tLoam  \r\ncolour red\naddtile", "tileinfo warning: Unknown identifier 'colour'\n",
         [](const surface& s) { return std::string(s.name) == "Loam  "; }},
    };
    for (const row& r : rows) {
        parsed p = read_tileinfo(r.text);
        // Each text ends in one addtile, so exactly one surface results.
        ASSERT_EQ(p.count, 1) << r.text;
        std::string joined;
        for (const std::string& w : p.warnings)
            joined += w;
        EXPECT_EQ(joined, r.warnings) << r.text;
        EXPECT_TRUE(r.check(p.surfaces[0])) << r.text;
    }
}

TEST(tileinfo, reading_stops_after_256_surfaces)
{
    std::string text;
    for (int i = 0; i < 300; i++)
        text += "name t" + std::to_string(i) + "\naddtile\n";
    text += "bogus\n";
    parsed p = read_tileinfo(text);
    EXPECT_EQ(p.count, 256);
    EXPECT_TRUE(p.warnings.empty());
    EXPECT_STREQ(p.surfaces[255].name, "t255");
}

TEST(texturelist, numbers_or_defaults_and_the_name)
{
    surface s;
    // Three numbers and a name: the first fills every friction coefficient, the third every roll
    // resistance, and the name gains a leading '@'.
    EXPECT_TRUE(texturelist_line(s, "0.7 2 9 ground/dirt.png\r\n"));
    EXPECT_STREQ(s.texture, "@ground/dirt.png");
    EXPECT_EQ(s.friction_coef[7], 0.7f);
    EXPECT_EQ(s.roll_resist[3][1], 9);
    EXPECT_EQ(s.friction_speed[1], 1048576);
    // Texturelist surfaces get roost mode 1, whereas bare tileinfo surfaces get 0.
    EXPECT_EQ(s.roost_types[0].mode, 1);
    EXPECT_EQ(s.erode.limit_count, 1);
    EXPECT_TRUE(texturelist_line(s, "  grass.png"));
    EXPECT_STREQ(s.texture, "@grass.png"); // a last line without its line feed keeps its last character
    // Without numbers the defaults of 1 and 5 apply.
    EXPECT_EQ(s.friction_coef[0], 1);
    EXPECT_EQ(s.roll_resist[0][0], 5);
    // A line holding only whitespace gives no surface.
    EXPECT_FALSE(texturelist_line(s, "  \r\n"));
}

} // namespace
