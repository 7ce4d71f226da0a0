// kstool on the built stock content: every stock model and the pictures the
// bikes, riders and track objects wear load without a word on standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace {

process_result kstool(const std::vector<std::string>& args)
{
    static temp_folder home;
    std::vector<std::string> argv = {game_program("kstool")};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, {"XDG_DATA_HOME=" + home.path, "KS_HOME=" + std::string(KS_GAME_DIR)});
}

TEST(kstool_stock, every_stock_model_prints_without_a_warning)
{
    std::vector<std::string> names = {"front_wheel", "rear_wheel", "rider_body", "rider_body_fp", "rider_head",
                                      "rider_plate", "startgate", "tree"};
    for (const char* c : {"mini", "twostroke", "fourstroke250", "fourstroke450"})
        for (const char* p : {"frame", "fork_upper", "fork_lower", "swingarm", "side_plates", "front_plate"})
            names.push_back(std::string(c) + "_" + p);
    for (const std::string& n : names) {
        process_result r = kstool({"model", n + ".jm"});
        EXPECT_EQ(r.exit_code, 0) << n << ": " << r.err;
        EXPECT_EQ(r.err, "") << n;
        EXPECT_EQ(r.out.rfind("model @" + n + ".jm version ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("\nbounds "), std::string::npos) << n;
    }
    // The frame, with its environment-mapped exhaust last, and its two levels.
    process_result frame = kstool({"model", "fourstroke250_frame.jm"});
    EXPECT_NE(frame.out.find("\nsubmesh 3 env shininess -1 "), std::string::npos) << frame.out;
    EXPECT_NE(frame.out.find("\nlod 32 @fourstroke250_frame_lod5.jm "), std::string::npos) << frame.out;
    EXPECT_NE(frame.out.find("\nlod 128 @fourstroke250_frame_lod7.jm "), std::string::npos) << frame.out;
    process_result rider = kstool({"model", "rider_body.jm"});
    EXPECT_EQ(rider.out.rfind("model @rider_body.jm version 2 bones 9 ", 0), 0u) << rider.out;
}

TEST(kstool_stock, the_skins_and_the_flag_load_as_textures)
{
    struct row {
        const char* name;
        const char* start;
    } rows[] = {
        {"yz250fv2014.png", "texture @yz250fv2014.png format LINK read 512x512 "},
        {"bikes/orange.png", "texture @bikes/orange.png format PNG read 512x512 "},
        {"cr125-black.png", "texture @cr125-black.png format LINK "},
        {"wheels.png", "texture @wheels.png format PNG read 512x512 "},
        {"rider_body-blue.png", "texture @rider_body-blue.png format PNG "},
        {"rider_head.png", "texture @rider_head.png format PNG read 256x256 "},
        {"startgate.ppm", "texture @startgate.ppm format PPM read 128x128 "},
        {"tree.png", "texture @tree.png format PNG read 256x256 "},
        {"sprites/flag.seq", "texture @sprites/flag.seq format ANIM1 read 64x64 upload 64x64 levels 7 "},
    };
    for (const row& r : rows) {
        process_result p = kstool({"texture", r.name});
        EXPECT_EQ(p.exit_code, 0) << r.name << ": " << p.err;
        EXPECT_EQ(p.err, "") << r.name;
        EXPECT_EQ(p.out.rfind(r.start, 0), 0u) << p.out;
    }
}

} // namespace
