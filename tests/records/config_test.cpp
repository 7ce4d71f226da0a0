/*
 * Checks the text form of the settings record: single key=value lines are read into a
 * config_settings and clamped or ignored, and the whole record is written back as lines and
 * compared as one string. Every test starts from fresh(), which resets one shared static record to
 * its start-up defaults, so a row never sees another row's values. config_text gathers the
 * writer's output through a callback, and that string is how whole records are compared. Further
 * tests cover the setup block written alone, graphics presets, binding names and the mapping of
 * raw axis readings to 0..1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "records/config.h"

namespace {

// config_write_lines hands each line to the callback along with the string as its opaque out
// pointer. The lambda appends the line and returns true so that writing goes on. The searches in
// written_and_read_back_unchanged expect a '\n' after each line, so the lines carry their own
// ends.
std::string config_text(const config_settings& c)
{
    std::string text;
    bool ok = config_write_lines(
        c, [](void* out, const char* line) { static_cast<std::string*>(out)->append(line); return true; }, &text);
    EXPECT_TRUE(ok);
    return text;
}

// Returns the same static record on every call, reset to defaults. A second call wipes whatever
// the first caller still holds, so one result must be finished with before fresh() is called
// again.
config_settings* fresh()
{
    static config_settings c;
    config_startup_defaults(c);
    return &c;
}

// One table case: text fed through read_lines, then a predicate over the record that results. The
// rows' auto& lambdas convert to the std::function.
struct line_row {
    const char* lines; // read one after another, separated by '\n'
    std::function<bool(const config_settings&)> check;
};

// Passes each '\n'-separated piece to config_read_line in order, so a later line overrides an
// earlier one. The <= bound also feeds the empty piece after a trailing '\n': "a\n" gives "a",
// then at=2, end=2 gives "", then at=3 stops. A '\r' before '\n' stays on its piece, and the xres
// row shows the reader accepts it.
void read_lines(config_settings& c, const char* lines)
{
    std::string all = lines;
    size_t at = 0;
    while (at <= all.size()) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos)
            end = all.size();
        config_read_line(c, all.substr(at, end - at).c_str());
        at = end + 1;
    }
}

TEST(config, lines_as_read)
{
    // Numbers are clamped to their ranges: laps 99 becomes 50, fov 5 becomes 10, and map_scale
    // lies in 0.125..8. A bike name matches without its year in parentheses, and an unknown name
    // keeps the last good choice.
    const line_row rows[] = {
        {"laps=99", [](auto& c) { return c.laps.value == 50; }},
        {"fov=5", [](auto& c) { return c.fov.value == 10; }},
        {"map_scale=100", [](auto& c) { return c.map_scale == 8; }},
        {"map_scale=0.01", [](auto& c) { return c.map_scale == 0.125f; }},
        {"bike=yz250f", [](auto& c) { return strcmp(choice_name(c.setup.bike), "yz250f(2008)") == 0; }},
        {"bike=crf450(2018)\nbike=not a bike", [](auto& c) { return strcmp(choice_name(c.setup.bike), "crf450(2018)") == 0; }},
        {"stability=0",
         [](auto& c) {
             // Stability 0 sets roll limit 90, restricted lock 45 and direct steering on together;
             // the next rows show that 50 gives damping 65 and lock 7.5, and that an explicit
             // roll_damping line afterwards wins.
             return c.setup.roll_limit_angle.value == 90 && c.setup.restricted_lock.value == 45 &&
                    c.setup.direct_steering.value == 1;
         }},
        {"stability=50", [](auto& c) { return c.setup.roll_damping.value == 65 && c.setup.restricted_lock.value == 7.5; }},
        {"stability=50\nroll_damping=12", [](auto& c) { return c.setup.roll_damping.value == 12; }},
        {"name=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQR",
         [](auto& c) { return strlen(c.setup.name.text) == 63 && c.setup.name.text[62] == 'A'; }},
        {"number=1234", [](auto& c) { return strcmp(c.setup.number.text, "123") == 0; }},
        {"throttle_key=(0.062500,0.937500)XInputGamepad0 axis 5",
         [](auto& c) {
             // keys is indexed by the binding enum. An axis binding leaves key_name null and keeps
             // lo and hi exactly, since 0.0625 and 0.9375 are exact in float. A bare name or "(k)"
             // makes a key binding, leading blanks are skipped, and an empty value clears both
             // names.
             const key_binding& b = c.keys[int(binding::throttle)];
             return !b.key_name && strcmp(b.axis_name, "XInputGamepad0 axis 5") == 0 && b.lo == 0.0625f && b.hi == 0.9375f;
         }},
        {"throttle_key=(k)q", [](auto& c) { return strcmp(c.keys[0].key_name, "q") == 0 && !c.keys[0].axis_name; }},
        {"throttle_key=q", [](auto& c) { return strcmp(c.keys[0].key_name, "q") == 0; }},
        {"throttle_key=  \tq", [](auto& c) { return strcmp(c.keys[0].key_name, "q") == 0; }},
        {"throttle_key=", [](auto& c) { return !c.keys[0].key_name && !c.keys[0].axis_name; }},
        {"xresolution=1\nxres=800\r\n", [](auto& c) { return c.xres == 800; }},
        {"slot17=Robot\nslot19=Robot",
         [](auto& c) { return c.slots[17].index == 2 && c.slots[19].index == 2 && c.slots[18].index == 2; }},
        {"use_fbo=No", [](auto& c) { return strcmp(choice_name(c.render_texture), "Hardware/Copy") == 0; }},
        {"render_texture=Software\nuse_fbo=Yes", [](auto& c) { return strcmp(choice_name(c.render_texture), "Hardware/Direct") == 0; }},
        {"server_name_hist03=short\nserver_name_hist04=0123456789012345678901234567890123456789012345678901234567890123"
         "456789012345678901234567890123456789012345678901234567890123456789",
         [](auto& c) { return strcmp(c.server_name_hist[3].text, "short") == 0 && c.server_name_hist[4].text[0] == 0; }},
        {"track=tracks/practice", [](auto& c) { return strcmp(c.pending_track, "tracks/practice") == 0; }},
        {"rider_texture=flames", [](auto& c) { return strcmp(c.setup.pending_skin[0], "flames") == 0; }},
        {"max_dab_speed=200\nfront_sprocket_adjustment=-7",
         [](auto& c) { return c.setup.max_dab_speed.value == 60 && c.setup.front_sprocket_adjustment.value == -2; }},
        {"rider_mass_distribution=0.25", [](auto& c) { return c.setup.rider_mass_distribution.value == 0.33; }},
    };
    // fresh() per row resets the shared record, and streaming r.lines names the row that failed.
    for (const line_row& r : rows) {
        config_settings& c = *fresh();
        read_lines(c, r.lines);
        EXPECT_TRUE(r.check(c)) << r.lines;
    }
}

TEST(config, garbage_changes_nothing)
{
    // Every line must leave the written text identical to the defaults. The lines cover a missing
    // '=', an empty key or value, unparsable numbers, choices the reader doesn't know, a key in a
    // different case or with a leading blank, and slots it won't take.
    const char* garbage[] = {
        "", "no equals sign", "=5", "=", "laps=abc", "skill=Master", "xres=", "fov=", "minutes=nan",
        "arcade=yes", "video_mode=13x7", "ground_texture_distance=3", "Laps=3", " laps=3", "bike=",
        "\x01\x02=\x03", "slot40=Robot", "slot00=robot", "draw_fps=x12",
    };
    // Taken once before the loop, because each fresh() inside the loop reuses the same record.
    std::string before = config_text(*fresh());
    for (const char* line : garbage) {
        config_settings& c = *fresh();
        config_read_line(c, line);
        EXPECT_EQ(config_text(c), before) << line;
    }
}

TEST(config, written_and_read_back_unchanged)
{
    // Reads a mixed set of lines and writes them. That text is then read into a freshly reset
    // record and written again, and the two results must match byte for byte.
    config_settings& c = *fresh();
    read_lines(c, "xres=1024\nyres=768\ndraw_fps=1\ntrack=tracks/practice\nrecord=Yes\nskill=Expert\nminutes=7\n"
                  "slot05=Robot (2 stroke)\nbike=kx450f(2016)\nname=Jo Rider\nnumber=42\nstability=37\n"
                  "restricted_lock=3.125\narcade=No\nstop_wheelies=Front Only\nfork_oil_level_adjustment=12\n"
                  "video_mode=Windowed\nserver_name=race.example\nserver_name_hist02=old.example\n"
                  "ground_texture_levels=ExtraLow+Mid\nfov=95\nmap_scale=2.5\n"
                  "throttle_key=(0.062500,0.937500)XInputGamepad0 axis 5\nclutch_key=left shift\n"
                  "rider_mass_distribution=0.41\nfirst_person_height=0.40625\nrear_brake_key=");
    std::string first = config_text(c);
    EXPECT_NE(first.find("\nrear_brake_key=\n"), std::string::npos) << "a cleared binding stays cleared";
    EXPECT_NE(first.find("throttle_key=(0.062500,0.937500)XInputGamepad0 axis 5\n"), std::string::npos);
    // A binding given as a bare key name is written back with the (k) marker. The setup block
    // follows bike with name, number and the default rider_texture, and xres and yres open the
    // file.
    EXPECT_NE(first.find("clutch_key=(k)left shift\n"), std::string::npos);
    EXPECT_NE(first.find("\nbike=kx450f(2016)\nname=Jo Rider\nnumber=42\nrider_texture=default\n"), std::string::npos);
    EXPECT_EQ(first.find("xres=1024\nyres=768\n"), 0u);

    // d is the same static object as c, so c's values are gone from here on; only the string
    // `first` still carries them.
    config_settings& d = *fresh();
    read_lines(d, first.c_str());
    EXPECT_EQ(config_text(d), first);
}

// setup_write_lines writes only the setup keys, starting at bike with its default yz250f(2017),
// with floats in %f form (0.330000). parse_setup_line takes the key and value already split and
// refuses keys outside the setup block, such as xres.
TEST(config, setup_block_alone)
{
    config_settings& c = *fresh();
    std::string text;
    ASSERT_TRUE(setup_write_lines(
        c.setup, [](void* out, const char* line) { static_cast<std::string*>(out)->append(line); return true; },
        &text));
    EXPECT_EQ(text.find("bike=yz250f(2017)\n"), 0u);
    EXPECT_NE(text.find("\nrider_mass_distribution=0.330000\n"), std::string::npos);
    EXPECT_EQ(text.find("xres"), std::string::npos);
    EXPECT_TRUE(parse_setup_line(c.setup, "auto_shift", "No"));
    EXPECT_FALSE(parse_setup_line(c.setup, "xres", "800"));
    EXPECT_FALSE(setup_bike_values(c.setup).auto_shift);
}

// Start-up values match preset 0. After a preset is applied, current_graphics_preset reports it
// until a compared key such as model_detail leaves every preset, and then it returns -1. fov is
// not among the compared keys.
TEST(config, start_up_defaults_and_presets)
{
    config_settings& c = *fresh();
    EXPECT_EQ(c.setup.roll_damping.value, 80);
    EXPECT_EQ(c.setup.restricted_lock.value, 1);
    EXPECT_EQ(c.ground_detail.value, 70);
    EXPECT_EQ(current_graphics_preset(c), 0);
    apply_graphics_preset(c, 3);
    EXPECT_EQ(current_graphics_preset(c), 3);
    EXPECT_EQ(strcmp(choice_name(c.ground_texture_dim_new), "4096x4096"), 0);
    apply_graphics_preset(c, 2);
    EXPECT_EQ(current_graphics_preset(c), 2);
    c.fov.value = 90; // not a preset key
    EXPECT_EQ(current_graphics_preset(c), 2);
    c.model_detail.value = 51;
    EXPECT_EQ(current_graphics_preset(c), -1);
    EXPECT_STREQ(binding_default_key_name(binding::dab), "right ctrl");
    EXPECT_STREQ(binding_key(binding::screenshot), "screenshot_key");
}

// The reading maps linearly from lo..hi onto 0..1 and is clamped, with 32767 reading as full.
// 16384 is about 0.5, and (0.5 - 0.0625) / 0.875 gives 0.5; 0 lies below lo, so it reads 0.
TEST(key_binding, axis_values)
{
    key_binding b;
    key_binding_clear(b);
    b.lo = 0.0625f;
    b.hi = 0.9375f;
    EXPECT_EQ(key_binding_axis_value(b, 0), 0);
    EXPECT_NEAR(key_binding_axis_value(b, 16384), (0.5f - 0.0625f) / 0.875f, 1e-6);
    EXPECT_EQ(key_binding_axis_value(b, 32767), 1);
    // Equal ends read 0 rather than dividing by a zero span.
    b.hi = b.lo; // a binding with equal ends reads as released
    EXPECT_EQ(key_binding_axis_value(b, 32767), 0);
    b.lo = 0.5f;
    // With lo above hi the span is negative. -32768 gives (-1 - 0.5) / -1 = 1.5, which is clamped
    // to 1.
    b.hi = -0.5f; // a negative axis
    EXPECT_EQ(key_binding_axis_value(b, -32768), 1);
}

} // namespace
