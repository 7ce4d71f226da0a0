/*
 * Tests reading and writing the configuration file and named setup files, the skin lists built
 * from picture files, the replies to setup commands, the mechanic's refusal messages, and kstool's
 * bike report. The config_files fixture resets a config_settings to its startup defaults before
 * each test; the base fixture supplies temporary game and home roots and collects the messages
 * that joined() returns. Setups are held under a setups folder in the home root and must keep
 * their names inside it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "records/config_file.h"
#include "records/setup_commands.h"
#include "records/skins.h"
#include "support/content_roots.h"
#include "support/process.h"

namespace {

struct config_files : content_roots_test {
    config_settings c;
    void SetUp() override
    {
        content_roots_test::SetUp();
        // Startup defaults come first, so a read with no file leaves the defaults in place, such
        // as a fov of 110.
        config_startup_defaults(c);
    }
};

TEST_F(config_files, a_missing_file_changes_nothing_and_a_save_reads_back)
{
    read_config(c);
    EXPECT_EQ(c.fov.value, 110);
    c.fov.value = 72;
    c.setup.stop_wheelies.index = 2;
    ASSERT_TRUE(write_config(c));
    // A successful write leaves no temporary file behind.
    EXPECT_FALSE(std::filesystem::exists(home_file("config.tmp")));
    config_settings d;
    config_startup_defaults(d);
    read_config(d);
    EXPECT_EQ(d.fov.value, 72);
    EXPECT_EQ(d.setup.stop_wheelies.index, 2);
}

TEST_F(config_files, a_failed_save_keeps_the_previous_copy)
{
    write_file_text(home_file("config"), "fov=95\n");
    // The temporary file cannot be made in either root.
    std::filesystem::create_directories(home_file("config.tmp"));
    std::filesystem::create_directories(game / "config.tmp");
    c.fov.value = 20;
    EXPECT_FALSE(write_config(c));
    EXPECT_EQ(read_file_text(home_file("config")), "fov=95\n");
}

TEST_F(config_files, setup_names_stay_inside_the_setups_folder)
{
    struct row {
        const char* argument;
        const char* name; // nullptr: refused
    };
    // Names are trimmed of surrounding blanks. A name that is empty after trimming, contains a
    // path separator of either kind, or is "..", is refused; a dot inside a name is allowed.
    const row rows[] = {
        {"fast", "@setups/fast"},          {"  wet track \t", "@setups/wet track"},
        {"", nullptr},                     {"   ", nullptr},
        {"../config", nullptr},            {"a/b", nullptr},
        {"a\\b", nullptr},                 {"..", nullptr},
        {"v1.2", "@setups/v1.2"},          {"/etc/passwd", nullptr},
    };
    for (const row& r : rows) {
        char name[1100];
        bool ok = setup_file_name(r.argument, name, sizeof name);
        EXPECT_EQ(ok, r.name != nullptr) << r.argument;
        // The name is checked only when the call succeeds.
        if (ok && r.name) {
            EXPECT_STREQ(name, r.name);
        }
    }
    // Both read and write refuse a name that leaves the setups folder, and no config file is
    // created in the home root.
    EXPECT_FALSE(read_setup(c.setup, "../config"));
    EXPECT_FALSE(write_setup(c.setup, "../config"));
    EXPECT_FALSE(std::filesystem::exists(home / "config"));
}

TEST_F(config_files, setups_hold_the_setup_block_only)
{
    c.setup.brake_torque.value = 320;
    c.fov.value = 50;
    ASSERT_TRUE(write_setup(c.setup, "race"));
    std::string text = read_file_text(home_file("setups/race"));
    // A setup file begins with its bike line and holds no configuration keys such as fov.
    EXPECT_EQ(text.rfind("bike=yz250f(2017)\n", 0), 0u);
    EXPECT_EQ(text.find("fov="), std::string::npos);

    config_settings d;
    config_startup_defaults(d);
    // A second bike line added after the first one wins when the file is read.
    write_file_text(home_file("setups/race"), text + "fov=10\nbike=crf450(2018)\n");
    ASSERT_TRUE(read_setup(d.setup, "race"));
    EXPECT_EQ(d.setup.brake_torque.value, 320);
    EXPECT_EQ(d.fov.value, 110); // configuration keys in a setup file are ignored
    EXPECT_STREQ(choice_name(d.setup.bike), "crf450(2018)");
    EXPECT_FALSE(read_setup(d.setup, "missing"));
}

TEST_F(config_files, skin_lists_and_client_info)
{
    // Skin files are named family-skin. The rider list gets "plain" from the .scram file, but a
    // _norm file is not listed as a skin. The wheel's .ppm is not counted, and the two bike
    // pictures match different names.
    for (const char* f : {"skins/rider_body-flames.png", "rider_body-plain.png.scram", "rider_body-x_norm.png",
                          "rider_head-red.png", "bikes/yz250fv2014-blue.png", "crf450v2017-red.png", "wheels-gold.ppm"})
        write_file_text(game / f, "x");
    setup_skins skins;
    ASSERT_TRUE(setup_skins_build(skins, c.setup));
    const choice_setting& gear = c.setup.skins[int(skin_family::rider)];
    ASSERT_EQ(gear.count, 3);
    EXPECT_STREQ(gear.values[0], "default");
    EXPECT_STREQ(gear.values[1], "plain");
    EXPECT_STREQ(gear.values[2], "flames");
    EXPECT_EQ(c.setup.skins[int(skin_family::wheel)].count, 1); // only PNG pictures count
    EXPECT_EQ(c.setup.skins[int(skin_family::bike)].count, 2);

    snprintf(c.setup.pending_skin[int(skin_family::rider)], skin_name_size, "flames");
    snprintf(c.setup.pending_skin[int(skin_family::head)], skin_name_size, "no such helmet");
    // A pending name that matches a skin selects it; an unknown name falls back to index 0,
    // "default".
    setup_skins_resolve(c.setup);
    EXPECT_EQ(gear.index, 2);
    EXPECT_EQ(c.setup.skins[int(skin_family::head)].index, 0);

    char info[512];
    client_info_text(skins, c.setup, info, sizeof info);
    EXPECT_STREQ(info, "yz250f(2017)|@skins/rider_body-flames.png|||\n999\nJoe Motocross");
    // With only 40 bytes the skin fields are left out, but the bike, the number and the name are
    // kept.
    client_info_text(skins, c.setup, info, 40);
    EXPECT_STREQ(info, "yz250f(2017)\n999\nJoe Motocross");

    ASSERT_TRUE(choice_choose(c.setup.bike, "crf450(2018)"));
    c.setup.skins[int(skin_family::bike)].index = 1;
    // After the bike changes, its skin list is rebuilt from that bike's pictures and the choice
    // goes back to "default".
    ASSERT_TRUE(setup_skins_rebuild_bike(skins, c.setup));
    EXPECT_EQ(c.setup.skins[int(skin_family::bike)].index, 0);
    EXPECT_STREQ(c.setup.skins[int(skin_family::bike)].values[1], "red");
    setup_skins_free(skins, c.setup);
}

TEST_F(config_files, setup_commands_reply_and_the_mechanic_waits_for_a_stop)
{
    setup_skins skins;
    ASSERT_TRUE(setup_skins_build(skins, c.setup));
    EXPECT_FALSE(setup_command_read(c.setup, skins, "none"));
    EXPECT_TRUE(setup_command_write(c.setup, "mine"));
    EXPECT_FALSE(setup_command_write(c.setup, "../escape"));
    EXPECT_TRUE(setup_command_read(c.setup, skins, " mine "));
    // Each command adds one message: a failed read, a write, a write refused for its name, and a
    // read that applies the setup.
    EXPECT_EQ(joined(), "Error reading setup|Setup written|Error writing setup|Setup updated|");
    setup_skins_free(skins, c.setup);

    messages_seen.clear();
    mechanic m;
    // The first call is allowed; the later calls are refused, and only the second refusal, five
    // seconds after the first, shows a message.
    EXPECT_TRUE(mechanic_may_apply(m, 0.1, 0));
    EXPECT_FALSE(mechanic_may_apply(m, 5, 100)); // the first refusal: quiet
    EXPECT_FALSE(mechanic_may_apply(m, 5, 105)); // within 10 s: the message
    EXPECT_FALSE(mechanic_may_apply(m, 5, 116)); // 11 s after the last one: quiet again
    EXPECT_EQ(joined(), "Settings not applied.  Mechanic can't keep up error.|");
}

TEST(kstool_bike, models_fallbacks_and_the_list)
{
    process_result quoted = run_process({game_program("kstool"), "bike", "yz250f(2017)"});
    ASSERT_EQ(quoted.exit_code, 0);
    EXPECT_EQ(quoted.err, "");
    for (const char* line :
         {"model yz250f(2017)\n", "\nfork_spring_min 335.98447\nfork_spring_max 873.55963\n",
          "\nshock_spring_min 2217.4978\nshock_spring_max 4905.3735\n", "\nfork_hs_compression 60\n",
          "\nlinkage_slope_end 0.607049\n", "\nrider_offset_min -0.666667\n", "\nprimary_ratio 3.35294\n",
          "\ngear_ratio 2.14286 1.75 1.44444 1.22222 1.04167 -1\n", "\nmax_rpm 13250\n",
          "\nfile00 @fourstroke250_frame.jm\n", "\nroll_damping 60\n", "\nfront_brake Antilock\n",
          "\nstop_wheelies Front Only\n", "\nshock_compression_adjustment 1600\n", "\nrider_zdamping 0.75\n"})
        EXPECT_NE(quoted.out.find(line), std::string::npos) << line;
    // One value per line wherever the catalogue or the setup names the value.
    std::istringstream lines(quoted.out);
    std::string line;
    // Apart from the keys that carry several values, every output line is a key and one value,
    // separated by a single space.
    while (std::getline(lines, line)) {
        std::string key = line.substr(0, line.find(' '));
        bool vector = key.find("position") != std::string::npos || key.find("wheel") != std::string::npos ||
                      key == "frame_box" || key == "swingarm_pivot" || key == "gear_ratio" || key.rfind("torque_", 0) == 0 ||
                      key == "stop_wheelies" || key == "rider_offset_direction";
        if (!vector) {
            EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 1) << line;
        }
    }

    // The game falls back to another bike for a name the catalogue lacks;
    // the tool, asked for that name, says there is none.
    for (const char* missing : {"kx125(1999)", "foo"}) {
        process_result r = run_process({game_program("kstool"), "bike", missing});
        EXPECT_EQ(r.exit_code, 1) << missing;
        EXPECT_EQ(r.out, "") << missing;
        EXPECT_EQ(r.err, std::string("kstool bike: no bike '") + missing +
                             "' in the catalogue (kstool bike --list shows them)\n");
    }

    process_result list = run_process({game_program("kstool"), "bike", "--list"});
    // The list holds one tab-separated line per bike, sorted so that 450sxf(2018) comes first, 80
    // lines in all.
    EXPECT_EQ(list.out.rfind("450sxf(2018)\t450f\n", 0), 0u);
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 80);
    EXPECT_NE(list.out.find("\nrs50cr\t50\n"), std::string::npos);
    // Without a bike name or --list the tool exits with 1.
    EXPECT_EQ(run_process({game_program("kstool"), "bike"}).exit_code, 1);
}

} // namespace
