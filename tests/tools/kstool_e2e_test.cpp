// kstool as a process on trees that other programs made: archives written by
// the shell, gzip members by the system's gzip, PNGs by an encoder that does
// not use libpng. Every bad input gets one line on standard error and exit 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "content/content_roots.h"
#include "content/png_fixture.h"
#include "content/scramble.h"
#include "support/process.h"

namespace {

// dir, game and home come from content_roots. Every run points the data home at xdg and the game
// home at game, both under dir.
struct kstool_run : content_roots {
    process_result run(std::vector<std::string> args, const std::string& cwd = "")
    {
        std::vector<std::string> env = {"XDG_DATA_HOME=" + dir / "xdg", "KS_HOME=" + dir / "game"};
        // Given a folder, the tool is started through the shell so it runs inside that folder.
        // Member names are then taken relative to it.
        if (!cwd.empty()) {
            // Members are named relative to the current folder.
            std::string line = "cd '" + cwd + "' && exec \"$0\" \"$@\"";
            args.insert(args.begin(), {"/bin/sh", "-c", line, game_program("kstool")});
        } else {
            // Without a folder, kstool runs directly in the test's own working folder.
            args.insert(args.begin(), game_program("kstool"));
        }
        return run_process(args, env);
    }
    // Exit 1, nothing on standard output, one line on standard error that
    // contains the text.
    void expect_refused(const process_result& r, const std::string& text, const char* what)
    {
        EXPECT_EQ(r.exit_code, 1) << what;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
        EXPECT_NE(r.err.find(text), std::string::npos) << what << ": " << r.err;
    }
};

// The string is taken by value and the key is a local copy of scramble_seed. So each call
// scrambles from the same starting key, whatever scramble_bytes does to it.
std::string scrambled(std::string bytes)
{
    uint32_t key = scramble_seed;
    scramble_bytes(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), key);
    return bytes;
}

TEST_F(kstool_run, every_command_explains_itself)
{
    // Every command's help exits 0, and its usage line begins with "usage: kstool" plus the
    // command's own name.
    for (const char* command :
         {"ls", "cat", "pack", "unpack", "stock", "image", "scramble", "texture", "model", "font", "plate"}) {
        process_result r = run({command, "--help"});
        EXPECT_EQ(r.exit_code, 0) << command;
        EXPECT_EQ(r.out.rfind(std::string("usage: kstool ") + command, 0), 0u) << r.out;
    }
    process_result r = run({"--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("kstool image NAME"), std::string::npos);
    expect_refused(run({}), "no command", "no command");
    expect_refused(run({"lsx"}), "unknown command 'lsx'", "unknown command");
    expect_refused(run({"ls", "a", "b"}), "too many arguments", "ls with two filters");
    expect_refused(run({"cat"}), "expects one NAME", "cat without a name");
    expect_refused(run({"image", "x", "--level"}), "expects NAME", "image option without its value");
    expect_refused(run({"bike", "nosuchbike"}), "no bike 'nosuchbike' in the catalogue", "a bike the catalogue lacks");
    // The bike command prints a model line for a catalogue name, and it succeeds.
    process_result legacy = run({"bike", "yz250f"});
    EXPECT_EQ(legacy.exit_code, 0) << legacy.err;
    EXPECT_EQ(legacy.out.rfind("model yz250f(2008)\n", 0), 0u) << legacy.out;
}

TEST_F(kstool_run, ls_shows_every_copy_with_the_winner_first)
{
    put_file(home + "Tracks/T1/desc", "home copy");
    put_file(game + "a.saf", archive_bytes({{"tracks/t1/desc", "archived"}, {"tracks/t1/terrain.png.gz", "z"}}));
    // b.saf has an unreadable header line. In the listing below it shows up only as a file, and
    // none of its members are listed.
    put_file(game + "b.saf", "4 tracks/t1/lost\nbad line\n-\nlost");
    put_file(game + "c.saf", archive_bytes({{"zebra", "z"}}));
    process_result r = run({"ls"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Entries come in byte order, so the capitalised home copy sorts before the archived lowercase
    // one. Each archive file itself is listed too.
    EXPECT_EQ(r.out, "a.saf -> " + game + "a.saf\n" + "b.saf -> " + game + "b.saf\n" + "c.saf -> " + game + "c.saf\n" +
                         "Tracks/T1/desc -> " + home + "Tracks/T1/desc\n" + "tracks/t1/desc -> " + game + "a.saf\n" +
                         "tracks/t1/terrain.png.gz -> " + game + "a.saf\n" + "zebra -> " + game + "c.saf\n");
    // The filter is upper case, yet it matches both lowercase and capitalised paths, so matching
    // ignores case.
    r = run({"ls", "T1/DESC"});
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Tracks/T1/desc -> " + home + "Tracks/T1/desc\n" + "tracks/t1/desc -> " + game + "a.saf\n");
    // Even with the broken b.saf present, nothing is written to standard error.
    EXPECT_EQ(r.err, "");
}

TEST_F(kstool_run, cat_reads_as_the_game_does)
{
    put_file(game + "notes.txt", "plain notes");
    std::string named = dir / "named.txt";
    put_file(named, "gzip with a name in its header");
    // gzip given a file stores its name: the header's name field is used.
    process_result gz = run_process({"/bin/gzip", "-c", named});
    ASSERT_EQ(gz.exit_code, 0);
    put_file(game + "pack.saf", archive_bytes({{"docs/named.txt.gz", gz.out},
                                               {"docs/hidden.txt.scram", scrambled("hidden")},
                                               {"docs/broken.txt.gz", gzip_bytes(std::string(100000, 'q')).substr(0, 30)}}));
    struct row {
        const char* name;
        std::string out;
    };
    // Each row is a name the game would ask for. A leading '@' is allowed, case is ignored, and
    // the .gz or .scram member is found and decoded without its suffix.
    const row rows[] = {
        {"notes.txt", "plain notes"},
        {"@notes.txt", "plain notes"},
        {"Docs/Named.txt", "gzip with a name in its header"},
        {"docs/hidden.txt", "hidden"},
    };
    for (const row& r : rows) {
        process_result p = run({"cat", r.name});
        EXPECT_EQ(p.exit_code, 0) << r.name << p.err;
        EXPECT_EQ(p.out, r.out) << r.name;
    }
    // The error shows the name with the '@' added in front.
    expect_refused(run({"cat", "missing.txt"}), "can't open '@missing.txt'", "missing");
    process_result broken = run({"cat", "docs/broken.txt"});
    expect_refused(broken, "truncated or corrupt", "broken gzip member");
    // Whatever did come out must be all 'q's, and empty output also passes.
    EXPECT_EQ(broken.out, std::string(broken.out.size(), 'q')) << "what inflated cleanly still comes out";
    // A name starting with "./" is treated as a host path and gets no '@' in the error.
    expect_refused(run({"cat", "./not-here"}), "can't open './not-here'", "host path");
}

TEST_F(kstool_run, pack_and_unpack_round_trip)
{
    std::string src = dir / "src";
    put_file(src + "/tracks/t1/desc", "Track one\n");
    put_file(src + "/tracks/t1/terrain.png", std::string("\x89PNG\0\1\2", 7));
    put_file(src + "/tracks/t1/empty", "");
    put_file(src + "/readme.txt", "hello");
    // Run from src, so "tracks" and "./readme.txt" are member names relative to it. The archive
    // goes straight into the game folder.
    process_result r = run({"pack", game + "new.saf", "tracks", "./readme.txt"}, src);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Folder members are sorted (desc, empty, terrain.png) before readme.txt. A "-" line then ends
    // the header, and the data follows. The header lines add up to 18 + 18 + 24 + 13 + 2 = 75
    // bytes, plus 10 bytes of "Track one\n", which is 85.
    EXPECT_EQ(read_file_text(game + "new.saf").substr(0, 85),
              "10 tracks/t1/desc\n0 tracks/t1/empty\n7 tracks/t1/terrain.png\n5 readme.txt\n-\n"
              "Track one\n");
    // Because the archive sits in the game folder, cat finds its member at once.
    r = run({"cat", "tracks/t1/desc"});
    EXPECT_EQ(r.out, "Track one\n");

    std::string out = dir / "out";
    r = run({"unpack", game + "new.saf", out});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* f : {"tracks/t1/desc", "tracks/t1/terrain.png", "tracks/t1/empty", "readme.txt"})
        EXPECT_EQ(read_file_text(out + "/" + f), read_file_text(src + "/" + f)) << f;

    // Packing over an archive inside the packed folder leaves it out.
    r = run({"pack", "all.saf", "."}, src);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The second pack runs while all.saf already sits in src. That is the run that could have
    // swallowed it.
    r = run({"pack", "all.saf", "."}, src);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file_text(src + "/all.saf").find("all.saf"), std::string::npos);

    put_file(dir / "outside", "not below src");
    expect_refused(run({"pack", "x.saf", "../outside"}, src), "not a path below the current folder", "climbing out");
    expect_refused(run({"pack", "x.saf", src + "/readme.txt"}, src), "not a path below", "absolute");
    expect_refused(run({"pack", "x.saf", "nothing"}, src), "can't find 'nothing'", "missing file");
    expect_refused(run({"pack", "x.saf"}, src), "expects ARCHIVE", "no files");
    // None of the refused packs may leave an archive behind.
    EXPECT_FALSE(std::filesystem::exists(src + "/x.saf"));
}

TEST_F(kstool_run, unpack_refuses_bad_archives_before_writing_anything)
{
    struct row {
        const char* what;
        std::string archive;
        std::string error;
    };
    // In the past-the-end row, ok.txt takes one byte, leaving "yz". That is 2 bytes, short of the
    // 9 that long.txt claims.
    const row rows[] = {
        {"a member that climbs out", archive_bytes({{"ok.txt", "1"}, {"a/../../evil", "2"}}), "refusing member 'a/../../evil'"},
        {"an absolute member", archive_bytes({{"ok.txt", "1"}, {"/tmp/evil", "2"}}), "refusing member '/tmp/evil'"},
        {"a bad header line", "1 ok.txt\nnot a size\n-\nx", "not a valid archive"},
        {"a member past the end", "1 ok.txt\n9 long.txt\n-\nxyz", "member 'long.txt' runs past the end"},
        {"an empty file", "", "not a valid archive"},
    };
    for (const row& r : rows) {
        put_file(dir / "bad.saf", r.archive);
        std::string out = dir / "out";
        expect_refused(run({"unpack", dir / "bad.saf", out}), r.error, r.what);
        // Even rows whose first member is fine must not create the output folder, so every member
        // is checked before anything is written.
        EXPECT_FALSE(std::filesystem::exists(out)) << r.what;
    }
    expect_refused(run({"unpack", dir / "none.saf", dir / "out"}), "can't open", "missing archive");
}

TEST_F(kstool_run, image_shows_what_the_game_reads)
{
    // A palette PNG with one transparent entry: RGBA with the palette's alpha.
    png_fixture palette = {2, 2, 2, 3, false, {0, 1, 1, 2}, {255, 0, 0, 0, 255, 0, 0, 0, 255}, {0}, {}};
    put_file(game + "pics/p.png", png_fixture_bytes(palette));
    std::string rgb = dir / "level.ppm", alpha = dir / "level.pgm";
    process_result r = run({"image", "pics/p.png", "--rgb", rgb, "--alpha=" + alpha});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "2 2 2\n");
    // The colours come through the palette for each pixel. The alpha file shows 0 for the first
    // pixel, the one using the transparent palette entry.
    EXPECT_EQ(read_file_text(rgb), std::string("P6\n2 2\n255\n") +
                                       std::string("\xff\0\0\0\xff\0\0\xff\0\0\0\xff", 12));
    EXPECT_EQ(read_file_text(alpha), std::string("P5\n2 2\n255\n") + std::string("\0\xff\xff\xff", 4));
    // Level 1 weighs colours by alpha: the transparent red drops out.
    r = run({"image", "@pics/p.png", "--level", "1", "--rgb", rgb, "--alpha", alpha});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Level 1 halves 2x2 to 1x1. Weighing by alpha drops the red pixel. The two greens and one
    // blue remain: green 2 × 255 / 3 = 170 (0xaa), and blue 255 / 3 = 85 (0x55).
    EXPECT_EQ(read_file_text(rgb), std::string("P6\n1 1\n255\n") + std::string("\0\xaa\x55", 3));
    // Alpha is the plain mean: (0 + 255 + 255 + 255) / 4 = 191.25, kept as 191 (0xbf).
    EXPECT_EQ(read_file_text(alpha), std::string("P5\n1 1\n255\n") + "\xbf");

    png_fixture heights = {2, 1, 16, 0, false, {0x0102, 0xfffe}, {}, {}, {}};
    put_file(game + "pics/h.png", png_fixture_bytes(heights));
    std::string grey = dir / "h.pgm";
    r = run({"image", "pics/h.png", "--grey16", grey});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "2 1 2\n");
    // 16-bit samples are written with a maxval of 65535, two bytes each, high byte first.
    EXPECT_EQ(read_file_text(grey), std::string("P5\n2 1\n65535\n") + std::string("\x01\x02\xff\xfe", 4));

    put_file(game + "pics/s.pgm", "P2 2 1 15 15 7\n");
    r = run({"image", "pics/s.pgm", "--rgb", rgb});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "2 1 1\n");
    // A plain-text PGM with maxval 15 is scaled to 255 and copied into all three channels. 15
    // becomes 255, and 7 becomes 7 × 255 / 15 = 119 (0x77).
    EXPECT_EQ(read_file_text(rgb), std::string("P6\n2 1\n255\n") + std::string("\xff\xff\xff\x77\x77\x77", 6));

    put_file(game + "pics/bad.ppm", "P6 2 2 0\n");
    expect_refused(run({"image", "pics/bad.ppm"}), "Can't get PPM dimensions", "bad PPM");
    // A 2x2 image has levels 0 and 1 only.
    expect_refused(run({"image", "pics/p.png", "--level", "2"}), "has levels 0 to 1", "level out of range");
    expect_refused(run({"image", "pics/s.pgm", "--grey16", grey}), "16-bit grey", "grey16 of a PGM");
    expect_refused(run({"image", "pics/none.png"}), "can't open", "missing");
}

TEST_F(kstool_run, texture_shows_what_the_loader_made_and_refuses_broken_files_in_one_line)
{
    png_fixture wall = {48, 32, 8, 2, false, std::vector<uint16_t>(48 * 32 * 3, 90), {}, {}, {}};
    put_file(game + "pics/wall-hrepeat.png", png_fixture_bytes(wall));
    // A LINK file whose next line names another texture, the one it stands for.
    put_file(game + "pics/alias.png", "LINK\n  @pics/wall-hrepeat.png\n");
    process_result r = run({"texture", "pics/wall-hrepeat.png"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "texture @pics/wall-hrepeat.png format PNG read 48x32 upload 32x32 levels 6 bytes 4095 flags "
                     "hrepeat\n");
    // A 48x32 picture still loads and exits 0. The only sign of the size problem is this one
    // warning.
    EXPECT_EQ(r.err, "kstool texture: Warning: Non power of 2 texture '@pics/wall-hrepeat.png'\n");
    r = run({"texture", "pics/alias.png", "--detail", "3"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("texture @pics/alias.png format LINK read 48x32 upload 32x32", 0), 0u) << r.out;

    // The loader's '!' turns the forced reduction off, with or without the '@'.
    png_fixture noise = {256, 256, 8, 2, false, std::vector<uint16_t>(256 * 256 * 3), {}, {}, {}};
    // Each sample is a fixed function of its index, so the file is identical on every run.
    for (size_t i = 0; i < noise.samples.size(); i++)
        noise.samples[i] = uint16_t((i * 2654435761u >> 13) & 255);
    put_file(game + "pics/noise.png", png_fixture_bytes(noise));
    struct row {
        const char* name;
        const char* out;
    } rows[] = {
        {"pics/noise.png", "texture @pics/noise.png format PNG read 256x256 upload 128x128"},
        {"!@pics/noise.png", "texture !@pics/noise.png format PNG read 256x256 upload 256x256"},
        {"!pics/noise.png", "texture !@pics/noise.png format PNG read 256x256 upload 256x256"},
    };
    // At detail 0 the plain name uploads at half size. A leading '!' keeps 256x256, and the echoed
    // name always shows up as "!@".
    for (const row& x : rows) {
        r = run({"texture", x.name, "--detail", "0"});
        ASSERT_EQ(r.exit_code, 0) << x.name << ": " << r.err;
        EXPECT_EQ(r.out.rfind(x.out, 0), 0u) << r.out;
    }

    // The first 60 bytes of a valid PNG, cut off mid-file.
    put_file(game + "pics/cut.png", png_fixture_bytes(wall).substr(0, 60));
    put_file(game + "pics/zero.seq", "ANIM1 4 3 0 1\n0 1 2 1\n");
    put_file(game + "pics/far.seq", "ANIM1 2 1 5 1\n0 7\n");
    put_file(game + "pics/odd.seq", "ANIM1 2 2 5 1\n0 1\nJ6 1 1\n\x01\x02\x03\nJ7 1 1\n\x01\x02\x03\x04\n");
    expect_refused(run({"texture", "pics/cut.png"}), "can't load '@pics/cut.png'", "truncated PNG");
    expect_refused(run({"texture", "pics/zero.seq"}), "Error reading .seq header", "no tics a step");
    expect_refused(run({"texture", "pics/far.seq"}), "Error reading .seq step 1", "step past the frames");
    expect_refused(run({"texture", "pics/odd.seq"}), "Depth mismatch reading .seq", "RGB and RGBA frames");
    expect_refused(run({"texture", "pics/none.png"}), "Can't open texture \"@pics/none.png\"", "missing");
    // --detail accepts 0 to 10, so 11 is refused.
    expect_refused(run({"texture", "pics/wall-hrepeat.png", "--detail", "11"}), "--detail takes 0 to 10", "detail");
}

TEST_F(kstool_run, font_lists_a_picture_s_cells_and_refuses_one_without_cells)
{
    // Two bands: markers at columns 3 and 5 of row 0, a band from row 2 with a
    // marker at column 4; RGBA, magenta markers on transparent black.
    png_fixture f = {6, 4, 8, 6, false, std::vector<uint16_t>(6 * 4 * 4, 0), {}, {}, {}};
    for (auto [x, y] : {std::pair{0, 0}, {3, 0}, {5, 0}, {0, 2}, {4, 2}}) {
        // Four samples per pixel and six pixels per row. For example, the marker at (4, 2) starts
        // at sample (2 × 6 + 4) × 4 = 64.
        size_t at = (size_t(y) * 6 + size_t(x)) * 4;
        // Red, blue and alpha at 255 with green left at 0 makes an opaque magenta marker.
        f.samples[at] = f.samples[at + 2] = f.samples[at + 3] = 255;
    }
    put_file(game + "pics/font.png", png_fixture_bytes(f));
    process_result r = run({"font", "pics/font.png"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "font @pics/font.png 6x4 bands 2 cells 3");
    // With only three cells, the fourth character '$' gets the same box as the first one, '!'.
    EXPECT_NE(r.out.find("\n! 0 0 3 2 1.500000\n\" 3 0 5 2 1.000000\n# 0 2 4 4 2.000000\n$ 0 0 3 2 1.500000\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 95);

    png_fixture lone = {4, 4, 8, 6, false, std::vector<uint16_t>(4 * 4 * 4, 0), {}, {}, {}};
    lone.samples[0] = lone.samples[3] = 255;
    put_file(game + "pics/lone.png", png_fixture_bytes(lone));
    // A marker only at the first pixel gives no cells, and that is refused the same way as a
    // missing file.
    expect_refused(run({"font", "pics/lone.png"}), "Can't open font '@pics/lone.png'", "no cells");
    expect_refused(run({"font", "pics/none.png"}), "Can't open font '@pics/none.png'", "missing");
    // Without the numbers fonts a plate is the plain background.
    r = run({"plate", "12", "--out", dir / "plate.png", "--bg", "10,20,30"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The report shows font none and width 0 for a plate made without the numbers fonts.
    EXPECT_EQ(r.out, "plate 12 font none width 0\n");
    expect_refused(run({"plate", "12345678", "--out", dir / "p.png"}), "at most 7 characters", "long number");
    expect_refused(run({"plate", "12"}), "no --out", "no file");
    expect_refused(run({"plate", "12", "--out", dir / "p.png", "--fg", "1,2"}), "--fg takes R,G,B", "bad colour");
    expect_refused(run({"plate", "12", "--out", dir / "p.png", "--size", "0"}), "--size takes 1 to 4096", "size");
}

TEST_F(kstool_run, model_shows_submeshes_levels_and_vertices_and_refuses_broken_files_in_one_line)
{
    const std::string body = "JM2 2 skeleton\n8 1 1 0.5 0 3 2\n0 0 0 0 0 1 0 0 1 0\n2 0 0 0 0 1 1 0 0 3\n"
                             "0 1 0 0 0 1 0 1 0 0\n0 1 2\n0 1 5\n-1 0.5 1 1 1 3 1\n0 0 0 0 0 1 0 0 1 0\n"
                             "1 0 0 0 0 1 1 0 1 0\n0 1 0 0 0 1 0 1 1 0\n0 1 2\n";
    put_file(game + "things/post.jm", body);
    // The _lod4 file beside the model shows up as its lod line in the report.
    put_file(game + "things/post_lod4.jm", "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n");
    process_result r = run({"model", "things/post.jm"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "model @things/post.jm version 2 bones 2 submeshes 2\n"
                     "submesh 0 lit shininess 8 reflect 1 rgb 1 0.5 0 vertices 3 triangles 1\n"
                     "submesh 1 env shininess -1 reflect 0.5 rgb 1 1 1 vertices 3 triangles 1\n"
                     "lod 16 @things/post_lod4.jm triangles 1\n"
                     "bounds 0.000000 0.000000 0.000000 2.000000 1.000000 0.000000\n");
    // The degenerate triangle is deleted with a note on standard error, and the load still exits
    // 0.
    EXPECT_EQ(r.err, "kstool model: 1 degenerate triangles deleted in @things/post.jm\n");
    r = run({"model", "things/post.jm", "--vertices"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("\nv 2.000000 0.000000 0.000000 0.000000 0.000000 1.000000 1.000000 0.000000 0.000000 "
                         "1.000000 1.000000 1.000000 0.000000 0.000000 0.000000 1 0 0 0\n"),
              std::string::npos)
        << r.out;
    r = run({"model", "things/post_lod4.jm", "--pov"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // --pov output starts with a mesh2 block for the three vertices.
    EXPECT_EQ(r.out.rfind("mesh2 {\n\tvertex_vectors {\n\t\t3\n", 0), 0u) << r.out;

    put_file(game + "things/bones.jm", "JM2 99 skeleton\n");
    put_file(game + "things/cut.jm", body.substr(0, 60));
    put_file(game + "things/count.jm", "JM1\n8 1 1 1 1 -4 1\n");
    expect_refused(run({"model", "things/bones.jm"}), "99 bones", "too many bones");
    expect_refused(run({"model", "things/cut.jm"}), "can't load '@things/cut.jm'", "cut short");
    expect_refused(run({"model", "things/count.jm"}), "Bad vertex or triangle count", "negative count");
    expect_refused(run({"model", "things/none.jm"}), "Can't open '@things/none.jm'", "missing");
    // model takes exactly one name.
    expect_refused(run({"model", "a", "b"}), "one model only", "two names");
}

TEST_F(kstool_run, scramble_is_its_own_inverse_and_the_game_reads_the_result)
{
    put_file(dir / "plain.txt", "secret lap times");
    // The scrambled output goes into the game folder under .scram, so cat can read it by the plain
    // name.
    process_result r = run({"scramble", dir / "plain.txt", game + "laps.txt.scram"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(read_file_text(game + "laps.txt.scram"), "secret lap times");
    EXPECT_EQ(run({"cat", "laps.txt"}).out, "secret lap times");
    // Scrambling the scrambled file again gives back the original text.
    r = run({"scramble", game + "laps.txt.scram", dir / "back.txt"});
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file_text(dir / "back.txt"), "secret lap times");
    expect_refused(run({"scramble", dir / "none", dir / "x"}), "can't open", "missing input");
}

// The robots' races that teach the stock lanes are part of the writing:
// a fresh folder holds the same bytes as the build's, lines files included.
TEST_F(kstool_run, stock_writes_a_game_folder)
{
    // A fresh game folder is written with no warnings on standard error.
    process_result r = run({"stock", dir / "fresh"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::exists(dir / "fresh/zzzz.saf"));
    EXPECT_TRUE(std::filesystem::exists(dir / "fresh/colors.saf"));
    EXPECT_TRUE(std::filesystem::exists(dir / "fresh/tracks/practice/lines_expert"));
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "fresh"))
        if (e.is_regular_file()) {
            std::string name = std::filesystem::relative(e.path(), dir / "fresh").string();
            // Every file written must match, byte for byte, the file of the same relative name in
            // the build's game folder.
            EXPECT_EQ(read_file_text(e.path().string()), read_file_text(std::string(KS_GAME_DIR) + "/" + name))
                << name;
            files++;
        }
    // Checking that the count is over 100 stops an empty or near-empty folder from passing the
    // loop trivially.
    EXPECT_GT(files, 100);
}

} // namespace
