// kstool on the built stock content: every stock model and the pictures the
// bikes, riders and track objects wear load without a word on standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace {

// Runs the built kstool with the given arguments, with its data home in a folder shared by every
// call and KS_HOME at the built game directory.
process_result kstool(const std::vector<std::string>& args)
{
    // Static, so the folder is made on the first call and every later call in this test program
    // reuses it, along with anything kstool leaves there.
    static temp_folder home;
    std::vector<std::string> argv = {game_program("kstool")};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, {"XDG_DATA_HOME=" + home.path, "KS_HOME=" + std::string(KS_GAME_DIR)});
}

TEST(kstool_stock, every_stock_model_prints_without_a_warning)
{
    std::vector<std::string> names = {"front_wheel", "rear_wheel", "rider_body", "rider_body_fp", "rider_head",
                                      "rider_plate", "startgate", "tree"};
    // Each of the four bikes adds its six parts, such as "mini_frame", so 8 shared models and 24
    // bike parts make 32 runs.
    for (const char* c : {"mini", "twostroke", "fourstroke250", "fourstroke450"})
        for (const char* p : {"frame", "fork_upper", "fork_lower", "swingarm", "side_plates", "front_plate"})
            names.push_back(std::string(c) + "_" + p);
    for (const std::string& n : names) {
        process_result r = kstool({"model", n + ".jm"});
        EXPECT_EQ(r.exit_code, 0) << n << ": " << r.err;
        EXPECT_EQ(r.err, "") << n;
        // rfind with a start of 0 can match only at position 0, so this passes only when the
        // output begins with the prefix.
        EXPECT_EQ(r.out.rfind("model @" + n + ".jm version ", 0), 0u) << r.out;
        // The leading newline means bounds must start a line after the header.
        EXPECT_NE(r.out.find("\nbounds "), std::string::npos) << n;
    }
    // The frame, with its environment-mapped exhaust last, and its two levels.
    process_result frame = kstool({"model", "fourstroke250_frame.jm"});
    // Each expected line starts after a newline and ends at a space, so later fields on the line
    // are not checked.
    EXPECT_NE(frame.out.find("\nsubmesh 3 env shininess -1 "), std::string::npos) << frame.out;
    EXPECT_NE(frame.out.find("\nlod 32 @fourstroke250_frame_lod5.jm "), std::string::npos) << frame.out;
    EXPECT_NE(frame.out.find("\nlod 128 @fourstroke250_frame_lod7.jm "), std::string::npos) << frame.out;
    process_result rider = kstool({"model", "rider_body.jm"});
    EXPECT_EQ(rider.out.rfind("model @rider_body.jm version 2 bones 9 ", 0), 0u) << rider.out;
}

TEST(kstool_stock, the_skins_the_flag_and_the_skies_load_as_textures)
{
    // The prefix is compared up to its last space; rows such as the LINK ones stop after the
    // format and leave the sizes unchecked.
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
        // The skies load at the size they are stored, without a "reduced to" line.
        {"tracks/copper_ridge/sky-u.png", "texture @tracks/copper_ridge/sky-u.png format PNG read 128x128 upload 128x128 "},
        {"tracks/harbor_arena/sky-u.png", "texture @tracks/harbor_arena/sky-u.png format PNG read 128x128 upload 128x128 "},
        {"tracks/practice/sky-u.png", "texture @tracks/practice/sky-u.png format PNG read 512x512 upload 512x512 "},
        {"tracks/copper_ridge/sky-n.png", "texture @tracks/copper_ridge/sky-n.png format PNG read 512x512 upload 512x512 "},
    };
    for (const row& r : rows) {
        process_result p = kstool({"texture", r.name});
        EXPECT_EQ(p.exit_code, 0) << r.name << ": " << p.err;
        EXPECT_EQ(p.err, "") << r.name;
        EXPECT_EQ(p.out.rfind(r.start, 0), 0u) << p.out;
    }
}

TEST(kstool_stock, the_main_font_holds_every_printable_character_in_its_cells)
{
    process_result r = kstool({"font", "font.png"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream lines(r.out);
    std::string head;
    std::getline(lines, head);
    // 94 cells are the printable ASCII characters from '!' (33) to '~' (126).
    EXPECT_EQ(head.rfind("font @font.png 1024x256 bands 4 cells 94", 0), 0u) << head;
    int count = 0;
    // Advanced once per line, so the cells must come in character order with none missing: the
    // 94th line is '!' + 93, which is '~'.
    char expected = '!';
    for (std::string line; std::getline(lines, line); count++, expected++) {
        char c;
        int x0, y0, x1, y1;
        float advance;
        // %c does not skip whitespace, so the character must be the first byte of the line; a line
        // that fails to parse stops the test.
        ASSERT_EQ(sscanf(line.c_str(), "%c %d %d %d %d %f", &c, &x0, &y0, &x1, &y1, &advance), 6) << line;
        EXPECT_EQ(c, expected);
        // Four bands 64 high fill the 256-pixel height.
        EXPECT_EQ(y1 - y0, 64) << line;
        EXPECT_GT(x1, x0) << line;
        EXPECT_GT(advance, 0.15f) << line;
        EXPECT_LT(advance, 1.3f) << line;
    }
    // Must match the 94 cells of the header, so no line may be missing or extra.
    EXPECT_EQ(count, 94);
    // The digits of the plates, each the same width.
    r = kstool({"font", "numbers.png"});
    EXPECT_EQ(r.out.rfind("font @numbers.png ", 0), 0u) << r.out;
    // After the header, the first cell is the digit 0 from x 0 to 56 and y 0 to 104, so a plain
    // digit is 56 wide, the width the plate test expects for "7".
    EXPECT_NE(r.out.find(" bands 1 cells 10\n0 0 0 56 104 "), std::string::npos) << r.out;
}

TEST(kstool_stock, plates_take_the_condensed_digits_when_the_number_is_too_wide)
{
    // Shared by every run of this test, which writes one file per number.
    static temp_folder out;
    struct row {
        const char* number;
        const char* line;
    } rows[] = {
        {"7", "plate 7 font numbers width 56\n"},
        {"42", "plate 42 font numbers width 112\n"},
        {"123", "plate 123 font numbers-condensed width 90\n"},
        {"4444", "plate 4444 font numbers-condensed width 120\n"},
    };
    for (const row& w : rows) {
        std::string file = out / (std::string(w.number) + ".png");
        process_result r = kstool({"plate", w.number, "--out", file, "--bg", "255,210,0", "--fg", "20,20,20"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // Plain digits are 56 wide, so "7" is 56 and "42" is 112; "123" would be 168 in plain
        // digits but takes the condensed font at 30 a digit, giving 90, and "4444" gives 4 × 30 =
        // 120.
        EXPECT_EQ(r.out, w.line);
        // Whatever the width of the number, every plate file reads back as 128 by 128.
        EXPECT_EQ(kstool({"image", file}).out, "128 128 8\n") << w.number;
    }
}

} // namespace
