// The texture loader on the CPU path: the GL is a recorder, the images are
// real files in the test's own data roots, PNGs written by an encoder that
// does not share the reader's code.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "content/image.h"
#include "content/png_fixture.h"
#include "gl_recorder.h"
#include "render/ksgl.h"
#include "render/texture.h"
#include "support/content_roots.h"

namespace {

// One image in memory: w by h pixels of channels bytes each, stored row by row with the channels
// interleaved, so bytes holds w * h * channels entries.
struct pixels {
    int w, h, channels;
    std::vector<uint8_t> bytes;
};

// Every channel of every pixel independent: no level predicts the one above it.
pixels noise(int w, int h, int channels = 3)
{
    // The size is multiplied in size_t so it cannot overflow int. The fixed seed makes every call
    // with the same arguments give the same bytes, so a test's files are the same on each run.
    pixels p{w, h, channels, std::vector<uint8_t>(size_t(w) * size_t(h) * size_t(channels))};
    uint32_t state = 12345;
    for (uint8_t& b : p.bytes) {
        // A 32-bit linear congruential step that wraps modulo 2^32; only the top byte of the new
        // state is kept for each sample.
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    return p;
}

// A smooth three-channel image: red rises with x, green with y, and blue stays 128. For x below w
// the value stays under 256; for example w 1024 and x 1023 give 1023 * 256 / 1024 = 255, so the
// uint8_t cast never wraps.
pixels gradient(int w, int h)
{
    pixels p{w, h, 3, std::vector<uint8_t>(size_t(w) * size_t(h) * 3)};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* q = &p.bytes[(size_t(y) * size_t(w) + size_t(x)) * 3];
            q[0] = uint8_t(x * 256 / w);
            q[1] = uint8_t(y * 256 / h);
            q[2] = 128;
        }
    return p;
}

// Four channels become PNG colour type 6 (RGBA) and anything else colour type 2 (RGB). The key and
// value texts are handed to the encoder, as the compression test does with a Comment tag.
std::string png(const pixels& p, std::vector<std::pair<std::string, std::string>> texts = {})
{
    png_fixture f;
    f.width = uint32_t(p.w);
    f.height = uint32_t(p.h);
    f.colour_type = p.channels == 4 ? 6 : 2;
    f.samples.assign(p.bytes.begin(), p.bytes.end());
    f.texts = std::move(texts);
    return png_fixture_bytes(f);
}

// Each test starts from an empty recorder installed as the GL table, no forced reduction,
// compression mode 1 and no verbose messages. Settings a test changes are set again here, so they
// do not reach the next test.
struct texture_loader : content_roots_test {
    void SetUp() override
    {
        content_roots_test::SetUp();
        recorder = gl_recorder{};
        ksglInitWithTable(gl_recorder_table());
        texture_set_forced_reduction(0);
        texture_set_compression(1);
        texture_set_verbosity(0);
    }
    void TearDown() override
    {
        // Textures are freed while the recorder is still the GL table; only then is the table
        // removed.
        texture_cleanup(true);
        ksglShutdown();
        content_roots_test::TearDown();
    }
    // Files go in the game root, and the tests load them by the same name prefixed with @.
    void put(const std::string& name, const std::string& bytes) { write_file_text(game / name, bytes); }
    void put_predictive(const std::string& name, const pixels& p)
    {
        ASSERT_TRUE(predictive_write((game / name).c_str(), p.bytes.data(), p.w, p.h, p.channels));
    }
    // The first level the GL got for a texture loaded now: width, height, level, internal format.
    std::vector<double> first_upload(const char* name)
    {
        // Clearing the recorder first means only this load's calls are seen. A load that makes no
        // TexImage2D call gives an empty vector.
        recorder.calls.clear();
        EXPECT_NE(texture_load(name), 0u) << name;
        std::vector<gl_call> images = recorded("TexImage2D");
        return images.empty() ? std::vector<double>{} : images.front().args;
    }
    texture_details details(const char* name)
    {
        texture_details d = {};
        gl_uint t = texture_load(name);
        // On failure the collected messages are printed with the name, to show why the load was
        // refused.
        EXPECT_NE(t, 0u) << name << ": " << joined();
        EXPECT_TRUE(texture_details_of(t, d));
        return d;
    }
};

// Each row is one load: the name, the forced reduction in effect, the expected upload size, mip
// level count, flags and message. For example, 300 x 200 goes up as 256 x 128 with a warning and 9
// levels (256 down to 1). Forcing 3 cuts 1024 to 128 but leaves 256 at 128, not 32. A leading !
// keeps 1024 despite the forcing. An 8 x 8 image stays 8 x 8 at forcing 10.
TEST_F(texture_loader, sizes_flags_and_messages_follow_the_name_and_the_pixels)
{
    put("wide.png", png(noise(300, 200)));
    put("smooth.png", png(gradient(1024, 1024)));
    put("big.png", png(noise(1024, 1024)));
    put("mid.png", png(noise(256, 256)));
    put("keep.png", png(noise(1024, 1024)));
    put("tiles-hrepeat.png", png(noise(64, 64)));
    put("wall-repeat.png", png(noise(64, 64)));
    put("small.png", png(noise(8, 8, 4)));
    struct row {
        const char* name;
        int forced;
        int width, height, levels;
        uint32_t flags;
        const char* message; // "" none
    } rows[] = {
        {"@wide.png", 0, 256, 128, 9, 0, "Warning: Non power of 2 texture '@wide.png'"},
        {"@smooth.png", 0, 32, 32, 6, 0, "@smooth.png reduced to 32x32 (originally 1024x1024)"},
        {"@big.png", 3, 128, 128, 8, 0, ""},
        {"@mid.png", 3, 128, 128, 8, 0, ""},
        {"!@keep.png", 3, 1024, 1024, 11, 0, ""},
        {"@tiles-hrepeat.png", 0, 64, 64, 7, texture_repeat_h, ""},
        {"@wall-repeat.png", 0, 64, 64, 7, texture_repeat_h | texture_repeat_v, ""},
        {"@small.png", 10, 8, 8, 4, 0, ""},
    };
    // The flags come from the name: hrepeat gives horizontal repeat only, while a plain repeat
    // gives both directions.
    for (const row& r : rows) {
        // Messages are cleared per row, so joined() holds only this row's messages, each followed
        // by |. An empty expected message means none at all.
        messages_seen.clear();
        texture_set_forced_reduction(r.forced);
        std::vector<double> first = first_upload(r.name);
        // The first TexImage2D carries width, height, level 0 and the internal format. Only
        // small.png has four channels, so only it goes up as RGBA.
        EXPECT_EQ(first, (std::vector<double>{double(r.width), double(r.height), 0,
                                              double(r.name == std::string("@small.png") ? gl_rgba : gl_rgb)}))
            << r.name;
        texture_details d = details(r.name);
        EXPECT_EQ(d.format, texture_format::png) << r.name;
        EXPECT_EQ(d.upload_width, r.width) << r.name;
        EXPECT_EQ(d.upload_height, r.height) << r.name;
        EXPECT_EQ(d.levels, r.levels) << r.name;
        EXPECT_EQ(d.flags, r.flags) << r.name;
        EXPECT_EQ(joined(), r.message[0] ? std::string(r.message) + "|" : "") << r.name;
    }
}

TEST_F(texture_loader, the_first_word_chooses_the_format)
{
    pixels rgba = noise(16, 8, 4);
    // Four channels written this way read back as j7 and three as j6.
    put_predictive("a.j7", rgba);
    put_predictive("b.j6", noise(16, 16));
    ASSERT_TRUE(ppm_write((game / "c.ppm").c_str(), noise(4, 4).bytes.data(), 4, 4));
    put("d.png", png(noise(4, 4)));
    // Neither a J6 word followed by junk nor plain text in a .png file makes an image; both are
    // refused, as is a missing file.
    put("e", "J6 garbage that is no image");
    put("f.png", "not an image at all");
    // A file whose text starts with LINK is an alias; the spaces around the target name are not
    // part of it.
    put("g.png", "LINK  @b.j6 \n");
    EXPECT_EQ(details("@a.j7").format, texture_format::j7);
    EXPECT_EQ(details("@b.j6").format, texture_format::j6);
    EXPECT_EQ(details("@c.ppm").format, texture_format::ppm);
    EXPECT_EQ(details("@d.png").format, texture_format::png);
    EXPECT_EQ(texture_load("@e"), 0u);
    EXPECT_EQ(texture_load("@f.png"), 0u);
    EXPECT_EQ(texture_load("@missing.png"), 0u);
    // An alias has its target's handle, and its target is remembered.
    EXPECT_EQ(texture_load("@g.png"), texture_load("@b.j6"));
    EXPECT_STREQ(texture_alias_target("@g.png"), "@b.j6");
    texture_details d = details("@a.j7");
    EXPECT_EQ(d.read_width, 16);
    EXPECT_EQ(d.read_height, 8);
    // 16 x 8 RGBA with its full mip chain, each side halved but never below 1: 512 + 128 + 32 + 8
    // + 4 = 684 bytes.
    EXPECT_EQ(d.bytes, uint32_t(16 * 8 * 4 + 8 * 4 * 4 + 4 * 2 * 4 + 2 * 1 * 4 + 1 * 4));
}

TEST_F(texture_loader, aliases_that_fail_or_loop_end_at_white)
{
    put("colors/white.png", png(pixels{1, 1, 3, {255, 255, 255}}));
    put("lost.png", "LINK @nowhere.png");
    put("loop_a.png", "LINK @loop_b.png");
    put("loop_b.png", "LINK @loop_a.png");
    // The alias target is missing and white.png is not loaded yet, so this load fails. The failure
    // is not remembered: once white is loaded, the same alias and an alias loop both give white's
    // handle.
    EXPECT_EQ(texture_load("@lost.png"), 0u);
    gl_uint white = texture_load("@colors/white.png");
    EXPECT_EQ(texture_load("@lost.png"), white);
    EXPECT_EQ(texture_load("@loop_a.png"), white);
}

TEST_F(texture_loader, a_name_differing_in_case_finds_the_loaded_texture_with_a_warning)
{
    put("grass.png", png(noise(4, 4)));
    gl_uint t = texture_load("@grass.png");
    ASSERT_NE(t, 0u);
    messages_seen.clear();
    // A name differing only in case gets the same handle plus a warning. The texture keeps the
    // spelling it was first loaded with.
    EXPECT_EQ(texture_load("@Grass.png"), t);
    EXPECT_EQ(joined(), "Warning: case mismatch on '@Grass.png'|");
    EXPECT_STREQ(texture_name(t), "@grass.png");
}

TEST_F(texture_loader, compression_follows_the_mode_and_the_info_tag_but_never_on_es)
{
    // The compress tag comes either from a PNG Comment text or from a name.info file beside the
    // image.
    put("tagged.png", png(noise(4, 4), {{"Comment", "[compress]"}}));
    put("plain.png", png(noise(4, 4)));
    put("shared.png", png(noise(4, 4)));
    put("shared.png.info", "[compress]\n");
    EXPECT_EQ(first_upload("@tagged.png")[3], double(gl_compressed_rgb));
    EXPECT_EQ(details("@tagged.png").flags, texture_compress);
    EXPECT_EQ(details("@shared.png").flags, texture_compress);
    EXPECT_EQ(details("@plain.png").flags, 0u);
    // Mode 1 compresses only tagged images, mode 2 every image, and mode 0 none. The cleanup
    // between modes drops the loaded textures, so the next load reads the image again under the
    // new mode.
    texture_cleanup(true);
    texture_set_compression(2);
    EXPECT_EQ(details("@plain.png").flags, texture_compress);
    texture_cleanup(true);
    texture_set_compression(0);
    EXPECT_EQ(details("@tagged.png").flags, 0u);

    texture_cleanup(true);
    // The GL is reinstalled with the recorder reporting ES. Even mode 2 then uploads plain RGB and
    // sets no compress flag.
    ksglShutdown();
    recorder = gl_recorder{};
    recorder.es = true;
    ksglInitWithTable(gl_recorder_table());
    texture_set_compression(2);
    EXPECT_EQ(first_upload("@plain.png")[3], double(gl_rgb));
    EXPECT_EQ(details("@plain.png").flags, 0u);
}

// An animated sequence: 2 steps, 2 frames, 3 tics a step, looping.
std::string sequence(const std::string& header, const std::vector<std::string>& frames)
{
    // The header follows ANIM1 on one line, then the frames follow, each frame's text supplying
    // its own line ends.
    std::string text = "ANIM1 " + header + "\n";
    for (const std::string& f : frames)
        text += f;
    return text;
}

std::string inline_frame(const pixels& p)
{
    // The frame is written with predictive_write into a temporary folder and read back whole. If
    // the file cannot be opened, the frame is just the newline that separates it from the next
    // one.
    temp_folder t;
    EXPECT_TRUE(predictive_write((t / "f").c_str(), p.bytes.data(), p.w, p.h, p.channels));
    std::string bytes;
    FILE* f = fopen((t / "f").c_str(), "rb");
    for (int c; f && (c = getc(f)) != EOF;)
        bytes += char(c);
    if (f)
        fclose(f);
    return bytes + "\n";
}

TEST_F(texture_loader, broken_sequences_are_refused_with_their_message)
{
    put("frame.png", png(noise(8, 8, 4)));
    std::string f8 = inline_frame(noise(8, 8, 4));
    std::string f8rgb = inline_frame(noise(8, 8, 3));
    std::string f4 = inline_frame(noise(4, 8, 4));
    // Each row overwrites the same file. The expected message need only appear somewhere in the
    // joined messages.
    struct row {
        const char* what;
        std::string text;
        const char* message;
    } rows[] = {
        {"frame sizes differ", sequence("2 2 3 1 0 1", {f8, f4}), "Width/height mismatch reading .seq"},
        {"frame depths differ", sequence("2 2 3 1 0 1", {f8, f8rgb}), "Depth mismatch reading .seq"},
        {"unknown frame word", sequence("2 2 3 1 0 1", {f8, "GIF x\n"}), "Error reading .seq frame 1"},
        {"truncated inline frame", sequence("1 1 3 1 0", {"J7 8 8\n\x01\x02"}), "Error reading .seq frame 0"},
        {"no file name", sequence("2 2 3 1 0 1", {f8, "PNG   \n"}), "EOF while reading .seq"},
        {"frames missing", sequence("2 2 3 1 0 1", {f8}), "EOF while reading .seq"},
        {"unreadable file", sequence("1 1 3 1 0", {"PNG @nothing.png\n"}), "Can't read @nothing.png"},
        {"zero tics a step", sequence("2 2 0 1 0 1", {f8, f8}), "Error reading .seq header"},
        {"no steps", sequence("0 2 3 1", {f8, f8}), "Error reading .seq header"},
        {"negative frames", sequence("2 -2 3 1 0 1", {}), "Error reading .seq header"},
        {"absurd count", sequence("2 100000 3 1 0 1", {}), "Error reading .seq header"},
        {"step past the frames", sequence("2 2 3 1 0 2", {f8, f8}), "Error reading .seq step 1"},
        {"negative step", sequence("2 2 3 1 -1 0", {f8, f8}), "Error reading .seq step 0"},
        {"header cut short", "ANIM1 2 2", "Error reading .seq header"},
    };
    for (const row& r : rows) {
        put("broken.seq", r.text);
        messages_seen.clear();
        EXPECT_EQ(texture_load("@broken.seq"), 0u) << r.what;
        EXPECT_NE(joined().find(r.message), std::string::npos) << r.what << ": " << joined();
    }
    // A good sequence can mix an inline frame with a PNG file named by reference. Its three steps
    // show frames 0, 1, 0 without looping.
    put("good.seq", sequence("3 2 3 0 0 1 0", {f8, "PNG @frame.png \n"}));
    texture_details d = details("@good.seq");
    EXPECT_EQ(d.format, texture_format::anim1);
    EXPECT_EQ(d.upload_width, 8);
}

TEST_F(texture_loader, frames_go_up_level_by_level_with_plain_halving)
{
    // 64 x 32: levels down to 2 x 1 are refreshed; the 1 x 1 level keeps
    // what it held.
    put("wide.seq", sequence("2 2 4 1 0 1", {inline_frame(noise(64, 32, 3)), inline_frame(gradient(64, 32))}));
    gl_uint t = texture_load("@wide.seq");
    ASSERT_NE(t, 0u);
    recorder.calls.clear();
    // At 4 tics a step nothing is uploaded at tic 3. At tic 4 a frame goes up as 64 x 32, 32 x 16,
    // 16 x 8, 8 x 4, 4 x 2 and 2 x 1: six TexSubImage2D calls, the last at level 5.
    texture_update_animations(3);
    EXPECT_TRUE(recorded("TexSubImage2D").empty());
    texture_update_animations(4);
    std::vector<gl_call> levels = recorded("TexSubImage2D");
    ASSERT_EQ(levels.size(), 6u);
    EXPECT_EQ(levels.back().args, (std::vector<double>{2, 1, 5}));
    recorder.calls.clear();
    // A paused animation uploads nothing. After a restart at tic 100, a full set of levels goes up
    // by tic 101.
    texture_pause_animation(t);
    texture_update_animations(8);
    EXPECT_TRUE(recorded("TexSubImage2D").empty());
    texture_restart_animation(t, 100);
    texture_update_animations(101);
    EXPECT_EQ(recorded("TexSubImage2D").size(), 6u);
}

TEST_F(texture_loader, cleanup_frees_what_the_new_track_did_not_ask_for)
{
    for (const char* n : {"early.png", "old.png", "kept.png", "new.png"})
        put(n, png(noise(4, 4)));
    put("old.seq", sequence("1 1 3 1 0", {inline_frame(noise(8, 8, 4))}));
    // Verbosity 1 turns on the deleting messages that the cleanup writes.
    texture_set_verbosity(1);
    gl_uint early = texture_load("@early.png");
    texture_new_generation();
    gl_uint old = texture_load("@old.png");
    gl_uint kept = texture_load("@kept.png");
    gl_uint seq = texture_load("@old.seq");
    // After a new generation the memory count starts from 0 and counts only what is asked for
    // again: kept.png and new.png, each 4 x 4 RGB with levels of 48 + 12 + 3 = 63 bytes.
    texture_new_generation();
    EXPECT_EQ(texture_memory(), 0u);
    EXPECT_EQ(texture_load("@kept.png"), kept);
    gl_uint fresh = texture_load("@new.png");
    uint64_t four_by_four = 4 * 4 * 3 + 2 * 2 * 3 + 3;
    EXPECT_EQ(texture_memory(), 2 * four_by_four);
    messages_seen.clear();
    // A partial cleanup deletes the previous generation's textures that were not asked for again,
    // the sequence and its animation included. early.png, loaded before any generation, stays, as
    // do the textures asked for in the new one.
    texture_cleanup(false);
    EXPECT_EQ(joined(), "deleting tid " + std::to_string(seq) + " (@old.seq)|deleting tid " + std::to_string(old) +
                            " (@old.png)|deleting anim 0 for tid " + std::to_string(seq) + "|");
    EXPECT_STREQ(texture_name(early), "@early.png");
    EXPECT_STREQ(texture_name(kept), "@kept.png");
    EXPECT_STREQ(texture_name(fresh), "@new.png");
    EXPECT_EQ(texture_name(old), nullptr);
}

} // namespace
