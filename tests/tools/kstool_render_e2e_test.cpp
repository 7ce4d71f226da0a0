// kstool render as a process: the picture of a track after repainting every
// level every frame matches the one painted step by step; after a flight
// along a path (levels moving, their overlaps copied) it matches a fresh
// picture taken at the path's end; the stock tracks show textured ground
// under the sky.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "content/image.h"
#include "content/png_file.h"
#include "platform/alloc.h"
#include "render/ground_fixture.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

constexpr int width = 96, height = 72;

struct picture {
    int w = 0, h = 0, channels = 0;
    std::vector<uint8_t> pixels; // rows from the top
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * size_t(w) + size_t(x)) * size_t(channels)]; }
};

picture read_picture(const std::string& path)
{
    picture p;
    image_pixels image;
    char* info = nullptr;
    png_result read = png_read_image(path.c_str(), image, &info);
    free_tracked(info);
    if (read != png_result::read)
        return p;
    p.w = image.width;
    p.h = image.height;
    p.channels = image.channels;
    p.pixels.assign(image.pixels, image.pixels + size_t(p.w) * size_t(p.h) * size_t(p.channels));
    image_free(image);
    return p;
}

// The share of pixels whose channels all lie within 2 of the other picture's.
double matching(const picture& a, const picture& b)
{
    if (a.w != b.w || a.h != b.h || a.w == 0)
        return 0;
    int same = 0;
    for (int y = 0; y < a.h; y++)
        for (int x = 0; x < a.w; x++) {
            bool close = true;
            for (int k = 0; k < 3; k++)
                close = close && std::abs(int(a.at(x, y)[k]) - int(b.at(x, y)[k])) <= 2;
            same += close;
        }
    return double(same) / (a.w * a.h);
}

// The plain clear colour of --fugly.
bool sky(const uint8_t* p) { return p[0] == 50 && p[1] == 153 && p[2] == 204; }
// A stock sky box: blue above the horizon, never the clear colour.
bool sky_box(const uint8_t* p) { return !sky(p) && p[2] > 150 && p[2] > p[0] + 30; }

struct kstool_render : ::testing::Test {
    temp_folder game, home, out;
    void SetUp() override
    {
        write_ground_fixture(game.path);
        // Small level textures keep the software renderer quick.
        write_file_text(home / "Kessrun/config", "ground_texture_dim_new=128x128\n");
    }
    process_result render(std::vector<std::string> args, bool torture = false)
    {
        args.insert(args.begin(), {game_program("kstool"), "render"});
        return run_process(args, {"KS_HOME=" + game.path, "XDG_DATA_HOME=" + home.path, "SDL_VIDEODRIVER=offscreen",
                                  std::string("KS_TERRAIN_TEXTURE_TORTURE=") + (torture ? "1" : "")});
    }
    std::vector<std::string> sized(const std::string& file, const std::string& frames)
    {
        // The fixture has no sky pictures: the plain sky colour.
        return {ground_fixture_track, "--out", out / file, "--width", std::to_string(width), "--height",
                std::to_string(height), "--frames", frames, "--fugly"};
    }
    static std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& more)
    {
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    static std::string point(float x, float y, float z)
    {
        char text[96];
        snprintf(text, sizeof text, "%.4f,%.4f,%.4f", double(x), double(y), double(z));
        return text;
    }
};

TEST_F(kstool_render, torture_and_stepwise_painting_give_the_same_picture)
{
    std::vector<std::string> camera = {"--at", "30,28,110", "--look", "70,4,50"};
    process_result normal = render(with(sized("normal.png", "60"), camera));
    ASSERT_EQ(normal.exit_code, 0) << normal.err;
    EXPECT_TRUE(std::regex_match(normal.out, std::regex("render tracks/g 96x72 frames 60 ground_triangles [1-9][0-9]* "
                                                        "model_triangles 0 ms_per_frame [0-9]+\\.[0-9]{3}\n")))
        << normal.out;
    process_result torture = render(with(sized("torture.png", "3"), camera), true);
    ASSERT_EQ(torture.exit_code, 0) << torture.err;
    EXPECT_NE(torture.err.find("Terrain texture torture test enabled!"), std::string::npos) << torture.err;
    picture a = read_picture(out / "normal.png"), b = read_picture(out / "torture.png");
    ASSERT_EQ(a.w, width);
    EXPECT_GE(matching(a, b), 0.995);
    // The ground fills the lower part, the sky the top.
    EXPECT_TRUE(sky(a.at(width / 2, 0)));
    EXPECT_FALSE(sky(a.at(width / 2, height - 1)));
}

TEST_F(kstool_render, a_flight_ends_as_a_fresh_picture_at_its_end)
{
    // Along x at z = 64 the finest level moves four times by a quarter,
    // copying what it keeps, and ends clamped at the ground's edge.
    process_result flight = render(with(sized("flight.png", "300"), {"--path", "10,64:110,64"}));
    ASSERT_EQ(flight.exit_code, 0) << flight.err;
    float y = ground_fixture_height(110, 64) + 20, ahead = ground_fixture_height(128, 64);
    process_result fresh = render(with(sized("fresh.png", "60"), {"--at", point(110, y, 64), "--look", point(210, ahead, 64)}));
    ASSERT_EQ(fresh.exit_code, 0) << fresh.err;
    EXPECT_GE(matching(read_picture(out / "flight.png"), read_picture(out / "fresh.png")), 0.995);
}

TEST_F(kstool_render, the_wireframe_darkens_the_ground_and_bad_requests_are_refused)
{
    std::vector<std::string> camera = {"--at", "64,40,100", "--look", "64,0,60"};
    ASSERT_EQ(render(with(sized("plain.png", "2"), camera)).exit_code, 0);
    ASSERT_EQ(render(with(sized("wire.png", "2"), with(camera, {"--wireframe"}))).exit_code, 0);
    picture plain = read_picture(out / "plain.png"), wire = read_picture(out / "wire.png");
    int darker = 0;
    for (int y = height / 2; y < height; y++)
        for (int x = 0; x < width; x++)
            darker += wire.at(x, y)[0] + 30 < plain.at(x, y)[0];
    EXPECT_GT(darker, width * height / 20);

    struct row {
        std::vector<std::string> args;
        const char* message;
    };
    const row rows[] = {
        {{"tracks/g"}, "no --out"},
        {{"--out", out / "x.png"}, "no track"},
        {{"tracks/none", "--out", out / "x.png"}, "can't load the track 'tracks/none'"},
        {{"tracks/g", "--out", out / "x.png", "--at", "1,2"}, "bad value '1,2' for --at"},
        {{"tracks/g", "--out", out / "x.png", "--path", "1,2,3,4"}, "bad value"},
        {{"tracks/g", "--out", out / "x.png", "--frames", "0"}, "bad value '0' for --frames"},
        {{"tracks/g", "--out", out / "x.png", "--width"}, "--width needs a value"},
        {{"tracks/g", "--out", out / "taken.png", "--frames", "1"}, "can't write"},
    };
    write_file_text(out / "taken.png/inside", "a folder where the picture would go");
    for (const row& r : rows) {
        process_result p = render(r.args);
        EXPECT_EQ(p.exit_code, 1) << r.message;
        EXPECT_NE(p.err.find(r.message), std::string::npos) << p.err;
        EXPECT_EQ(p.out, "") << r.message;
    }
}

// The stock tracks from the default camera: sky above, textured ground below,
// once the first frames have painted the finer levels.
TEST(kstool_render_stock, every_stock_track_shows_textured_ground_under_the_sky)
{
    temp_folder home, out;
    write_file_text(home / "Kessrun/config", "ground_texture_dim_new=256x256\n");
    for (const char* track : {"tracks/practice", "tracks/copper_ridge", "tracks/harbor_arena"}) {
        std::string file = out / "stock.png";
        process_result r = run_process({game_program("kstool"), "render", track, "--out", file, "--width", "160",
                                        "--height", "120", "--frames", "12"},
                                       {"XDG_DATA_HOME=" + home.path, "SDL_VIDEODRIVER=offscreen"});
        ASSERT_EQ(r.exit_code, 0) << track << ": " << r.err;
        picture p = read_picture(file);
        ASSERT_EQ(p.w, 160) << track;
        EXPECT_TRUE(sky_box(p.at(80, 2))) << track;
        // The lower third is ground of more than one colour.
        int lowest = 255, highest = 0;
        for (int y = 80; y < 120; y++)
            for (int x = 0; x < 160; x++) {
                const uint8_t* px = p.at(x, y);
                EXPECT_FALSE(sky_box(px)) << track << " " << x << "," << y;
                lowest = std::min(lowest, int(px[0]));
                highest = std::max(highest, int(px[0]));
            }
        EXPECT_GT(highest - lowest, 40) << track;
    }
}

// kstool ride --render after wheelspin on the practice ground's loam: the
// spray of roost shows in the middle of the picture, against the same spin
// with the roost density set to nothing.
TEST(kstool_ride_render, the_roost_of_a_spinning_wheel_shows_in_the_picture)
{
    temp_folder home, out;
    write_file_text(home / "Kessrun/config", "ground_texture_dim_new=256x256\n");
    write_file_text(out / "C", "0 0 1 1 0 0 0 0 0 0\n");
    write_file_text(out / "S", "roost_density=0\n");
    auto ride = [&](const std::string& file, std::vector<std::string> more) {
        std::vector<std::string> args = {game_program("kstool"), "ride", "tracks/practice", "--x", "850", "--z",
                                         "500", "--seconds", "2", "--controls", out / "C", "--every", "10000",
                                         "--marks", "--render", out / file};
        args.insert(args.end(), more.begin(), more.end());
        return run_process(args, {"XDG_DATA_HOME=" + home.path, "SDL_VIDEODRIVER=offscreen", "KS_SEED=3"});
    };
    process_result thrown = ride("roost.png", {}), none = ride("none.png", {"--setup", out / "S"});
    ASSERT_EQ(thrown.exit_code, 0) << thrown.err;
    ASSERT_EQ(none.exit_code, 0) << none.err;
    EXPECT_NE(none.out.find("roost_emitted 0 "), std::string::npos) << none.out;
    picture a = read_picture(out / "roost.png"), b = read_picture(out / "none.png");
    ASSERT_EQ(a.w, 960);
    ASSERT_EQ(b.w, 960);
    // The bike stands in the middle; its roost rises around and above it.
    int changed = 0;
    for (int y = 200; y < 440; y++)
        for (int x = 300; x < 660; x++)
            for (int k = 0; k < 3; k++)
                if (std::abs(int(a.at(x, y)[k]) - int(b.at(x, y)[k])) > 12) {
                    changed++;
                    break;
                }
    EXPECT_GT(changed, 2000) << "pixels the roost covers";
}

// A bike on the gate: the chase view differs from the same view without it
// round the bike, and each of a track's cameras finds it.
TEST(kstool_render_stock, the_bike_camera_views_show_the_bike)
{
    temp_folder home, out;
    write_file_text(home / "Kessrun/config", "ground_texture_dim_new=128x128\nlens_flare=No\n");
    auto render = [&](const char* track, std::vector<std::string> extra) {
        std::string file = out / "view.png";
        std::vector<std::string> args = {game_program("kstool"), "render", track, "--out", file, "--width", "160",
                                         "--height", "120", "--frames", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        process_result r = run_process(args, {"XDG_DATA_HOME=" + home.path, "SDL_VIDEODRIVER=offscreen"});
        EXPECT_EQ(r.exit_code, 0) << track << ": " << r.err;
        return read_picture(file);
    };
    auto differing = [](const picture& a, const picture& b, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const uint8_t *p = a.at(x, y), *q = b.at(x, y);
                n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
            }
        return n;
    };
    struct row {
        const char* track;
        int cameras;
    } rows[] = {{"tracks/practice", 0}, {"tracks/copper_ridge", 6}, {"tracks/harbor_arena", 2}};
    for (const row& r : rows) {
        picture with_bike = render(r.track, {"--chase"}), without = render(r.track, {"--chase", "--bikes", "0"});
        ASSERT_EQ(with_bike.w, 160) << r.track;
        // In a picture this small the bike draws one of its coarser levels.
        EXPECT_GT(differing(with_bike, without, 50, 30, 110, 110), 200) << r.track;
        EXPECT_EQ(differing(with_bike, without, 0, 0, 30, 30), 0) << r.track << ": only round the bike";
        for (int c = 1; c <= r.cameras; c++) {
            std::string n = std::to_string(c);
            picture seen = render(r.track, {"--camera", n}), empty = render(r.track, {"--camera", n, "--bikes", "0"});
            EXPECT_GT(differing(seen, empty, 0, 0, 160, 120), 4) << r.track << " camera " << n;
        }
    }
    process_result bad = run_process({game_program("kstool"), "render", "tracks/practice", "--out", out / "x.png",
                                      "--camera", "1"},
                                     {"XDG_DATA_HOME=" + home.path, "SDL_VIDEODRIVER=offscreen"});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.err.find("the track has 0 cameras"), std::string::npos) << bad.err;
}

} // namespace
