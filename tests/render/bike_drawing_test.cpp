// Building a bike's drawing record: skins choose textures and part model
// variants, fall back to the model's own files, and the bike skin's info
// text gives the number plate colours.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bike/catalogue.h"
#include "content/png_fixture.h"
#include "gl_recorder.h"
#include "render/bike_drawing.h"
#include "render/ksgl.h"
#include "render/model.h"
#include "render/texture.h"
#include "support/content_roots.h"

namespace {

// Model text written to every part file; the tests check only which file each part was loaded
// from.
const std::string one_triangle = "JM1\n32 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";

// Encodes a 2 × 2 picture with every sample 200, enough for a texture load to succeed.
std::string tiny_png()
{
    png_fixture p;
    p.width = p.height = 2;
    p.samples.assign(12, 200);
    return png_fixture_bytes(p);
}

// Each test builds a drawing from a copy of the first catalogue model whose part files and texture
// are renamed to files the fixture writes.
struct bike_drawing_build_test : content_roots_test {
    bike_model m;
    void SetUp() override
    {
        content_roots_test::SetUp();
        recorder = gl_recorder{};
        // GL calls go to the recording table, so models and textures upload without a context.
        ksglInitWithTable(gl_recorder_table());
        m = bike_catalogue()[0];
        // snprintf cuts a long name to the field size and ends it with a null.
        auto set = [this](bike_file f, const char* name) { snprintf(m.files[int(f)], bike_file_name_size, "%s", name); };
        set(bike_file::frame_model, "@t_frame.jm");
        set(bike_file::fork_upper_model, "@t_fork_upper.jm");
        set(bike_file::fork_lower_model, "@t_fork_lower.jm");
        set(bike_file::swingarm_model, "@t_swingarm.jm");
        set(bike_file::side_plates_model, "@t_side_plates.jm");
        set(bike_file::front_plate_model, "@t_front_plate.jm");
        set(bike_file::bike_texture, "@t.png");
        // The renamed parts, plus the wheel and rider models a drawing takes by default; an @ name
        // resolves against the folder put writes to.
        for (const char* n : {"t_frame.jm", "t_fork_upper.jm", "t_fork_lower.jm", "t_swingarm.jm", "t_side_plates.jm",
                              "t_front_plate.jm", "front_wheel.jm", "rear_wheel.jm", "rider_body.jm",
                              "rider_body_fp.jm", "rider_head.jm", "rider_plate.jm"})
            put(n, one_triangle);
        for (const char* n : {"t.png", "wheels.png", "rider_body.png", "rider_head.png"})
            put(n, tiny_png());
        // The bike texture's .info text gives the plate colours: each 0–255 channel becomes 0–1,
        // so 255,0,0 is background 1,0,0; commas and spaces both separate.
        put("t.png.info", "[numberbackground:255,0,0] [numberforeground:0 0 255]");
    }
    void TearDown() override
    {
        // Drawings go first: their parts point at models that the cleanups free.
        bike_drawings_release_all();
        model_cleanup(true);
        texture_cleanup(true);
        ksglShutdown();
        content_roots_test::TearDown();
    }
    void put(const std::string& name, const std::string& text) { write_file_text(game / name, text); }
    const char* part(const bike_drawing& d, bike_drawn_part p)
    {
        // A part that failed to load is null, and "none" lets an expectation state that.
        return d.parts[int(p)] ? d.parts[int(p)]->name : "none";
    }
};

TEST_F(bike_drawing_build_test, the_models_own_files_and_plate_colours)
{
    // With no skins every part comes from the model's files, and the wheels and rider from their
    // default files.
    bike_drawing_build(3, m, "42", bike_skins{});
    const bike_drawing& d = bike_drawing_of(3);
    EXPECT_TRUE(d.built);
    EXPECT_STREQ(part(d, bike_drawn_part::frame), "@t_frame.jm");
    EXPECT_STREQ(part(d, bike_drawn_part::rear_wheel), "@rear_wheel.jm");
    EXPECT_STREQ(part(d, bike_drawn_part::rider_plate), "@rider_plate.jm");
    EXPECT_STREQ(texture_name(d.bike_texture), "@t.png");
    EXPECT_STREQ(texture_name(d.head_texture), "@rider_head.png");
    EXPECT_EQ(d.plate_background[0], 1);
    EXPECT_EQ(d.plate_background[1], 0);
    EXPECT_EQ(d.plate_foreground[2], 1);
    EXPECT_STREQ(d.number, "42");
    // No message at all: every file was found.
    EXPECT_EQ(joined(), "");
    bike_drawing_release(3);
    EXPECT_FALSE(bike_drawing_of(3).built);
}

TEST_F(bike_drawing_build_test, a_skin_with_two_hyphens_selects_part_variants)
{
    put("skins/t-tall-blue.png", tiny_png());
    put("t_frame-tall.jm", one_triangle);             // beside the plain models
    put("skins/t_fork_upper-tall.jm", one_triangle);  // in the skin's folder
    put("skins/wheels-gold.png", tiny_png());         // one hyphen: plain models
    bike_skins skins;
    skins.bike = "@skins/t-tall-blue.png";
    skins.wheel = "@skins/wheels-gold.png";
    skins.rider = "@skins/rider_body-lost.png";       // no such picture
    // Two hyphens in t-tall-blue make tall the variant. Each bike part looks for its name with
    // -tall beside the plain models, then in the skin's folder.
    bike_drawing_build(0, m, "7", skins);
    const bike_drawing& d = bike_drawing_of(0);
    EXPECT_STREQ(part(d, bike_drawn_part::frame), "@t_frame-tall.jm");
    EXPECT_STREQ(part(d, bike_drawn_part::fork_upper), "@skins/t_fork_upper-tall.jm");
    // No tall lower fork exists in either place, so the part stays empty rather than taking the
    // plain model, and the warning names both tries.
    EXPECT_STREQ(part(d, bike_drawn_part::fork_lower), "none");
    EXPECT_STREQ(texture_name(d.bike_texture), "@skins/t-tall-blue.png");
    EXPECT_STREQ(part(d, bike_drawn_part::front_wheel), "@front_wheel.jm");
    EXPECT_STREQ(texture_name(d.wheel_texture), "@skins/wheels-gold.png");
    // The missing rider picture falls back to the default rider texture.
    EXPECT_STREQ(texture_name(d.rider_texture), "@rider_body.png");
    EXPECT_NE(joined().find("Warning: Can't load @t_fork_lower-tall.jm or @skins/t_fork_lower-tall.jm|"),
              std::string::npos)
        << joined();
}

TEST_F(bike_drawing_build_test, a_skin_without_its_first_variant_falls_back_to_the_plain_group)
{
    put("skins/t-wide-red.png", tiny_png());
    remove((game / "rider_plate.jm").c_str());
    bike_skins skins;
    skins.bike = "@skins/t-wide-red.png";
    // No part file has the wide variant, so the bike group drops the skin entirely, its picture
    // included, although skins/t-wide-red.png exists.
    bike_drawing_build(1, m, "1", skins);
    const bike_drawing& d = bike_drawing_of(1);
    EXPECT_STREQ(part(d, bike_drawn_part::frame), "@t_frame.jm");
    EXPECT_STREQ(part(d, bike_drawn_part::swingarm), "@t_swingarm.jm");
    EXPECT_STREQ(texture_name(d.bike_texture), "@t.png");
    // With rider_plate.jm removed, the plate part is empty and its warning names the single file
    // tried.
    EXPECT_STREQ(part(d, bike_drawn_part::rider_plate), "none");
    EXPECT_NE(joined().find("Warning: Can't load @rider_plate.jm|"), std::string::npos) << joined();
}

} // namespace
