// Content streams over trees built by the test: which copy of a name wins,
// the gzip and scrambled variants, archive members, writing and backups.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "content/content_file.h"
#include "content/content_roots.h"
#include "content/data_roots.h"
#include "content/file_index.h"
#include "content/process_memory.h"
#include "content/scramble.h"
#include "platform/alloc.h"
#include "support/process.h"

namespace {

// Each call starts a new key from scramble_seed, so every file is scrambled from its first byte.
std::string scrambled(std::string bytes)
{
    uint32_t key = scramble_seed;
    scramble_bytes(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), key);
    return bytes;
}

// Raw deflate data that is not finished: a sync flush ends it on a byte boundary.
std::string raw_deflate_flushed(const std::string& text)
{
    z_stream z = {};
    // Negative window bits make zlib write raw deflate data with no zlib header or trailer.
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound plus a margin, so the flush marker fits.
    std::string out(deflateBound(&z, uLong(text.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // A sync flush ends the output on a byte boundary without a final block, so more blocks may
    // follow.
    deflate(&z, Z_SYNC_FLUSH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

using content_open_test = content_roots;

TEST_F(content_open_test, roots_are_normalised_and_home_comes_first)
{
    // Doubled slashes and the backslash pair collapse to single '/', and the root keeps a trailing
    // '/'.
    setenv("KS_HOME", (dir.path + "//game\\\\sub//").c_str(), 1);
    // Each change of environment is followed by file_index_free, and the next count reflects the
    // new variables.
    file_index_free();
    ASSERT_EQ(data_root_count(), 2);
    EXPECT_EQ(std::string(data_root(0)), home);
    EXPECT_EQ(std::string(data_root(1)), dir.path + "/game/sub/");
    // Asking past the last root gives nullptr.
    EXPECT_EQ(data_root(2), nullptr);
    // Without a home folder the shipped content is root 0.
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    file_index_free();
    ASSERT_EQ(data_root_count(), 1);
    EXPECT_EQ(std::string(data_root(0)), dir.path + "/game/sub/");
}

// Which copy of a name is read, with the tree each case builds.
TEST_F(content_open_test, the_winning_copy_of_a_name)
{
    struct row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // path under dir, bytes
        const char* name;
        std::string expected;
    };
    const std::string a_archive = archive_bytes({{"textures/x.png", "from a"}});
    const std::string b_archive = archive_bytes({{"textures/x.png", "from b"}});
    // Loose files in any root beat every archive, and home comes first among loose files. Archives
    // are ranked by name with letter case ignored, and for one archive name home's copy is used.
    // Lookups ignore case and collapse slashes. A member that is itself a .saf is not searched. A
    // name without '@' is a host path, so a bare "a.txt" does not reach the roots.
    const row rows[] = {
        {"home loose beats archive",
         {{"xdg/Kessrun/tracks/x/terrain.hf", "home"}, {"game/pack.saf", archive_bytes({{"tracks/x/terrain.hf", "member"}})}},
         "@tracks/x/terrain.hf", "home"},
        {"second-root loose still beats every archive",
         {{"game/tracks/x/terrain.hf", "loose"}, {"xdg/Kessrun/pack.saf", archive_bytes({{"tracks/x/terrain.hf", "member"}})}},
         "@tracks/x/terrain.hf", "loose"},
        {"home loose beats second-root loose", {{"xdg/Kessrun/a.txt", "home"}, {"game/a.txt", "game"}}, "@a.txt", "home"},
        {"the archive that sorts first wins", {{"game/b.saf", b_archive}, {"game/a.saf", a_archive}}, "@textures/x.png", "from a"},
        {"archive order ignores letter case", {{"game/B.saf", b_archive}, {"game/a.saf", a_archive}}, "@textures/x.png", "from a"},
        {"the same archive name: home wins", {{"game/a.saf", b_archive}, {"xdg/Kessrun/a.saf", a_archive}}, "@textures/x.png", "from a"},
        {"lookups ignore letter case", {{"game/p.saf", archive_bytes({{"tracks/x", "lower"}})}}, "@Tracks/X", "lower"},
        {"collapsed member names", {{"game/p.saf", archive_bytes({{"tracks//t1///terrain.hf", "t1"}})}}, "@tracks/t1/terrain.hf", "t1"},
        {"the marker's members lose to other archives",
         {{"game/zzzz.saf", archive_bytes({{"m.txt", "marker"}})}, {"game/other.saf", archive_bytes({{"m.txt", "other"}})}},
         "@m.txt", "other"},
        {"a .saf member is not opened as an archive",
         {{"game/outer.saf", archive_bytes({{"inner.saf", archive_bytes({{"deep.txt", "no"}})}})}}, "@deep.txt", "<none>"},
        {"plain names are host paths", {{"game/a.txt", "game"}}, "a.txt", "<none>"},
    };
    for (const row& r : rows) {
        // Each row starts from empty folders and a rebuilt index, so no row sees another's files.
        std::filesystem::remove_all(dir / "game");
        std::filesystem::remove_all(dir / "xdg");
        std::filesystem::create_directories(game);
        for (const auto& [path, bytes] : r.files)
            put_file(dir / path, bytes);
        file_index_free();
        (void)file_index_build();
        EXPECT_EQ(content_text(r.name), r.expected) << r.what;
    }
}

TEST_F(content_open_test, variants_in_the_index_by_priority_then_form)
{
    // foo.png in the third archive, foo.png.gz in the second: the lower number wins.
    put_file(game + "a.saf", archive_bytes({{"other", "x"}}));
    // At equal numbers (bar.png) the plain name wins over its variants.
    put_file(game + "b.saf", archive_bytes({{"foo.png.gz", gzip_bytes("gz copy")}, {"bar.png.gz", gzip_bytes("gz bar")},
                                            {"bar.png", "plain bar"}}));
    put_file(game + "c.saf", archive_bytes({{"foo.png", "plain copy"}, {"baz.png.scram", scrambled("scram baz")}}));
    put_file(game + "d.saf", archive_bytes({{"qux.png.gz.scram", scrambled(gzip_bytes("gz scram qux"))}}));
    put_file(game + "e.saf", archive_bytes({{"bar.png.scram", scrambled("late")}}));
    (void)file_index_build();
    // The .gz copy in b.saf beats the plain copy in c.saf: archive rank decides before form.
    EXPECT_EQ(content_text("@foo.png"), "gz copy");
    // Within b.saf the plain bar.png beats its .gz copy, and e.saf's .scram copy ranks lower
    // still.
    EXPECT_EQ(content_text("@bar.png"), "plain bar");
    EXPECT_EQ(content_text("@baz.png"), "scram baz");
    // .gz.scram is unscrambled first, then inflated.
    EXPECT_EQ(content_text("@qux.png"), "gz scram qux");
}

TEST_F(content_open_test, loose_variants_of_a_path)
{
    put_file(game + "a.txt.gz", gzip_bytes("from gzip"));
    put_file(game + "b.txt.scram", scrambled("from scram"));
    put_file(game + "c.txt.gz.scram", scrambled(gzip_bytes("from both")));
    put_file(game + "d.txt", "plain");
    // With both d.txt and d.txt.gz present, the plain file is read.
    put_file(game + "d.txt.gz", gzip_bytes("not this"));
    EXPECT_EQ(content_text((game + "a.txt").c_str()), "from gzip");
    EXPECT_EQ(content_text((game + "b.txt").c_str()), "from scram");
    EXPECT_EQ(content_text((game + "c.txt").c_str()), "from both");
    EXPECT_EQ(content_text((game + "d.txt").c_str()), "plain");
    content_file* f = content_open((game + "b.txt").c_str(), "rb");
    ASSERT_TRUE(f);
    // The stream reports that its bytes come from a .scram file.
    EXPECT_TRUE(content_is_scrambled(f));
    content_close(f);
    // '@' names reach loose files before the index exists, and only those.
    put_file(game + "p.saf", archive_bytes({{"member.txt", "m"}}));
    // Before any index is built, '@' still reaches a loose file through the roots, but no archive
    // member.
    EXPECT_EQ(content_text("@a.txt"), "from gzip");
    EXPECT_EQ(content_text("@member.txt"), "<none>");
}

TEST_F(content_open_test, a_bad_gzip_header_ends_the_path_but_not_the_roots)
{
    put_file(home + "x.txt.gz", "not gzip at all");
    put_file(home + "x.txt.scram", scrambled("never tried"));
    put_file(game + "x.txt", "second root");
    // The bad .gz in home ends the search in home, so its .scram is not opened, and the second
    // root's plain copy is read.
    EXPECT_EQ(content_text("@x.txt"), "second root");
    // A host path has no other roots, so it fails outright.
    EXPECT_EQ(content_text((home + "x.txt").c_str()), "<none>");
}

TEST_F(content_open_test, gzip_headers_with_every_optional_field)
{
    std::string member = gzip_bytes("payload");
    // The 10-byte header and the 8-byte trailer (CRC-32 and length) are cut away, leaving raw
    // deflate data to put behind each row's own header.
    std::string deflate = member.substr(10, member.size() - 18);
    std::string trailer = member.substr(member.size() - 8);
    struct row {
        const char* what;
        int flags;
        std::string fields;
        bool opens;
    };
    // Flag bits follow RFC 1952: 2 header CRC, 4 extra field, 8 name, 16 comment. 30 sets all four
    // and 32 is a reserved bit. The extra field starts with a little-endian length, 3 for "abc".
    const row rows[] = {
        {"extra field", 4, std::string("\x03\x00", 2) + "abc", true},
        {"name", 8, std::string("name.txt\0", 9), true},
        {"comment", 16, std::string("a comment\0", 10), true},
        {"header checksum", 2, "\x12\x34", true},
        {"all four", 30, std::string("\x01\x00", 2) + "z" + std::string("n\0c\0", 4) + "\x01\x02", true},
        {"reserved flag bit", 32, "", false},
        {"name without its end", 8, "unterminated", false},
        {"extra field longer than the block", 4, "\xff\xff", false},
    };
    for (const row& r : rows) {
        // Magic 1f 8b, method 8, the row's flags, then six zero bytes for time, extra flags and
        // OS, then the optional fields in flag order.
        std::string header = std::string("\x1f\x8b\x08", 3) + char(r.flags) + std::string(6, '\0') + r.fields;
        std::string file = game + "g.txt";
        // Rows that must fail store only the header.
        put_file(file + ".gz", r.opens ? header + deflate + trailer : header);
        EXPECT_EQ(content_text(file.c_str()), r.opens ? "payload" : "<none>") << r.what;
    }
    // Method and magic are checked too.
    put_file(game + "m.txt.gz", std::string("\x1f\x8b\x07\x00", 4) + std::string(6, '\0') + deflate);
    EXPECT_EQ(content_text((game + "m.txt").c_str()), "<none>");
}

TEST_F(content_open_test, a_gzip_stream_has_no_length_and_ends_at_the_deflate_end)
{
    std::string text(100000, 'k');
    // A letter every seventh byte keeps the text from being one repeated byte.
    for (size_t i = 0; i < text.size(); i += 7)
        text[i] = char('a' + i % 26);
    // Trailing bytes after the member are never delivered.
    put_file(game + "big.txt.gz", gzip_bytes(text) + "trailing junk");
    content_file* f = content_open((game + "big.txt").c_str(), "rb");
    ASSERT_TRUE(f);
    EXPECT_FALSE(content_seek(f, 0)) << "gzip streams cannot seek";
    // Peeking does not consume, so the following getc returns the same first byte.
    EXPECT_EQ(content_peekc(f), text[0]);
    EXPECT_EQ(content_getc(f), text[0]);
    char line[100];
    ASSERT_TRUE(content_gets(f, line, sizeof line));
    // The text has no newline, and the rebuilt string relies on content_gets consuming exactly the
    // characters it returned.
    std::string got = text.substr(0, 1) + line;
    char block[30000];
    for (int32_t n; (n = content_read(f, block, sizeof block)) > 0;)
        got.append(block, size_t(n));
    EXPECT_EQ(got, text);
    EXPECT_EQ(content_getc(f), -1);
    // The trailing junk ends the stream without marking it failed.
    EXPECT_FALSE(content_failed(f));
    content_close(f);
}

TEST_F(content_open_test, broken_gzip_data_ends_with_what_inflated_cleanly)
{
    std::string text;
    for (int i = 0; i < 20000; i++)
        text += std::to_string(i * 7919 % 10007) + ",";
    std::string member = gzip_bytes(text);
    struct row {
        const char* what;
        std::string stored;
    };
    // Half the text flushed to a byte boundary, then a block of the reserved
    // type: everything before the bad block must come out, nothing after it.
    std::string half = text.substr(0, text.size() / 2);
    // The byte 0x07 after the flushed half sets the final-block bit and block type 3, which
    // deflate reserves.
    std::string corrupt = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10) + raw_deflate_flushed(half) +
                          "\x07 and then some";
    const row rows[] = {
        {"truncated in the middle", member.substr(0, member.size() / 2)},
        {"truncated after the header", member.substr(0, 12)},
        {"corrupt in the middle", corrupt},
    };
    // Each broken stream must mark failure, give less than the whole text, and give only a prefix
    // of it.
    for (const row& r : rows) {
        put_file(game + "t.txt.gz", r.stored);
        bool failed = false;
        std::string got = content_text((game + "t.txt").c_str(), &failed);
        EXPECT_TRUE(failed) << r.what;
        EXPECT_LT(got.size(), text.size()) << r.what;
        EXPECT_EQ(got, text.substr(0, got.size())) << r.what << ": what came out must be a clean prefix";
    }
    // The corrupt row is the last one written, and it gives exactly the half before the bad block.
    EXPECT_EQ(content_text((game + "t.txt").c_str()), half);
    // In an archive the member's stored size bounds the compressed bytes.
    put_file(game + "p.saf", archive_bytes({{"m.gz", member.substr(0, member.size() / 3)}, {"n", member}}));
    (void)file_index_build();
    bool failed = false;
    std::string got = content_text("@m", &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(got, text.substr(0, got.size()));
}

TEST_F(content_open_test, members_stop_at_their_size)
{
    // The nine-byte line "12 a.txt\n" and the end line: a.txt starts at 11.
    std::string archive = "12 a.txt\n-\nhello world!after";
    put_file(game + "p.saf", archive);
    // Header lines of 11, 11 and 2 bytes: cut.txt starts at 24 with only 4 of its 10 bytes
    // present, and gone.txt starts at 34, past the end.
    put_file(game + "short.saf", "10 cut.txt\n5 gone.txt\n-\nonly");
    (void)file_index_build();
    int32_t i = file_index_find("a.txt");
    ASSERT_GE(i, 0);
    EXPECT_EQ(file_index_at(i)->offset, 11);
    EXPECT_EQ(file_index_at(i)->size, 12);
    content_file* f = content_open("@a.txt", "rb");
    ASSERT_TRUE(f);
    char buffer[64];
    EXPECT_EQ(content_read(f, buffer, sizeof buffer), 12);
    EXPECT_EQ(std::string(buffer, 12), "hello world!");
    EXPECT_EQ(content_getc(f), -1);
    EXPECT_TRUE(content_seek(f, 6));
    // Offsets are from the member's start, so seeking to 6 leaves "world!".
    EXPECT_EQ(content_read(f, buffer, sizeof buffer), 6) << "seeking keeps the member's end";
    // Seeking to the member's size fails.
    EXPECT_FALSE(content_seek(f, 12));
    content_close(f);
    // A member past the end of its archive reads what is there.
    EXPECT_EQ(content_text("@cut.txt"), "only");
    EXPECT_EQ(content_text("@gone.txt"), "");
}

TEST_F(content_open_test, a_name_too_long_for_its_root_does_not_open_a_shorter_one)
{
    // 511 characters in folders of 200, below the host's limit on one name.
    std::string name = std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(109, 'c');
    ASSERT_EQ(name.size(), content_name_limit);
    size_t cut = content_name_limit - home.size();
    // The first two folders take 402 characters, so a cut name ends inside the third part and
    // names a file that can exist.
    ASSERT_GT(cut, 402u);
    // The file that a name cut at the limit would reach.
    put_file(home + name.substr(0, cut), "wrong file");
    EXPECT_EQ(content_text(("@" + name).c_str()), "<none>");
    EXPECT_EQ(content_open(("@" + name).c_str(), "wb"), nullptr);
    // The shorter name opens, so the refusal above comes from length alone.
    EXPECT_EQ(content_text(("@" + name.substr(0, cut)).c_str()), "wrong file");
}

TEST_F(content_open_test, writing_lands_in_the_home_folder_never_in_an_archive)
{
    // Without the home folder on disk, the write must create it.
    std::filesystem::remove_all(dir / "xdg");
    put_file(game + "p.saf", archive_bytes({{"config", "archived"}}));
    (void)file_index_build();
    content_file* f = content_open("@setups/deep/config", "wb");
    ASSERT_TRUE(f) << "the home folder chain is created first";
    EXPECT_TRUE(content_puts(f, "key 1\n"));
    // "other 2\n" is 8 characters, the count printf reports.
    EXPECT_EQ(content_printf(f, "%s %d\n", "other", 2), 8);
    EXPECT_TRUE(content_putc(f, '!'));
    EXPECT_TRUE(content_write(f, "ab", 2));
    content_close(f);
    EXPECT_EQ(read_file_text(home + "setups/deep/config"), "key 1\nother 2\n!ab");
    // A read stream refuses writes.
    f = content_open("@setups/deep/config", "rb");
    ASSERT_TRUE(f);
    EXPECT_FALSE(content_puts(f, "x"));
    content_close(f);
}

TEST_F(content_open_test, backups_take_the_first_free_number)
{
    std::string path = home + "demo.ksdemo";
    put_file(path, "first");
    put_file(path + ".~1~", "older");
    put_file(path + ".~3~", "oldest");
    for (const char* text : {"second", "third"}) {
        // "~wb" first moves an existing file to the lowest free ".~N~" name: ~1~ is taken, so
        // "first" goes to ~2~. Then ~1~, ~2~ and ~3~ are taken, so "second" goes to ~4~.
        content_file* f = content_open("@demo.ksdemo", "~wb");
        ASSERT_TRUE(f);
        EXPECT_TRUE(content_puts(f, text));
        content_close(f);
    }
    EXPECT_EQ(read_file_text(path), "third");
    EXPECT_EQ(read_file_text(path + ".~1~"), "older");
    EXPECT_EQ(read_file_text(path + ".~2~"), "first");
    EXPECT_EQ(read_file_text(path + ".~3~"), "oldest");
    EXPECT_EQ(read_file_text(path + ".~4~"), "second");
    // A new file needs no backup.
    content_file* f = content_open("@new.txt", "~wb");
    ASSERT_TRUE(f);
    content_close(f);
    EXPECT_FALSE(std::filesystem::exists(home + "new.txt.~1~"));
}

TEST_F(content_open_test, folders_do_not_open_as_files)
{
    std::filesystem::create_directories(home + "tracks/x");
    // The folder in home is passed over and the file in the second root is read.
    put_file(game + "tracks/x", "a file");
    EXPECT_EQ(content_text("@tracks/x"), "a file");
}

// A track may name any path; one that is a FIFO must not wait for a writer.
TEST_F(content_open_test, only_regular_files_open_for_reading)
{
    std::string fifo = home + "waiting";
    // A FIFO made in home; opening it for reading could wait for a writer.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(content_open(fifo.c_str(), "rb"), nullptr);
    EXPECT_EQ(content_open("@waiting", "rb"), nullptr);
    // A device is not a regular file either.
    EXPECT_EQ(content_open("/dev/null", "rb"), nullptr);
}

TEST_F(content_open_test, file_to_string_reads_below_sixteen_mebibytes)
{
    put_file(game + "limit-1.js", std::string(size_t(file_to_string_limit) - 1, 'a'));
    // One byte under the limit loads; a file of exactly the limit is refused.
    put_file(game + "limit.js", std::string(size_t(file_to_string_limit), 'a'));
    put_file(game + "small.js", std::string("ks.x = 1;\0tail", 14));
    char* text = file_to_string("@limit-1.js");
    ASSERT_TRUE(text);
    EXPECT_EQ(strlen(text), size_t(file_to_string_limit) - 1);
    free_tracked(text);
    EXPECT_EQ(file_to_string("@limit.js"), nullptr);
    EXPECT_EQ(file_to_string("@missing.js"), nullptr);
    text = file_to_string("@small.js");
    ASSERT_TRUE(text);
    // All fourteen bytes come back, NUL included, followed by a terminating NUL.
    EXPECT_EQ(std::string(text, 15), std::string("ks.x = 1;\0tail\0", 15));
    free_tracked(text);
}

TEST_F(content_open_test, rename_replaces_the_target_in_the_home_folder)
{
    put_file(home + "demos/a.ksdemo", "newer");
    put_file(home + "demos/b.ksdemo", "older");
    EXPECT_TRUE(content_rename("@demos/a.ksdemo", "@demos/b.ksdemo"));
    // The target is replaced by the source's bytes, and the source is gone.
    EXPECT_EQ(read_file_text(home + "demos/b.ksdemo"), "newer");
    EXPECT_FALSE(std::filesystem::exists(home + "demos/a.ksdemo"));
    // A missing source fails, and the target goes as it would on rotation.
    EXPECT_FALSE(content_rename("@demos/a.ksdemo", "@demos/b.ksdemo"));
    EXPECT_FALSE(std::filesystem::exists(home + "demos/b.ksdemo"));
    // A source name longer than content_name_limit fails.
    EXPECT_FALSE(content_rename(("@" + std::string(content_name_limit, 'x')).c_str(), "@demos/c.ksdemo"));
}

} // namespace

namespace {

TEST(process_memory, working_set_range_from_physical_memory)
{
    struct row {
        uint64_t physical;
        bool asked;
        uint32_t low, top;
    };
    // Below 0x4000000 bytes nothing is asked. Otherwise the rows fit a top of physical memory
    // capped at 2 GiB, minus 32 MiB, with the low bound at the top capped at 1 GiB. 512 MiB gives
    // 480 MiB for both; 0x50000000 gives 1 GiB and 0x4e000000; 16 GiB gives 1 GiB and 0x7e000000.
    const row rows[] = {
        {0x3ffffff, false, 0, 0},
        {0x4000000, true, 0x2000000, 0x2000000},
        {512ull << 20, true, 0x1e000000, 0x1e000000},
        {0x50000000, true, 0x40000000, 0x4e000000},
        {16ull << 30, true, 0x40000000, 0x7e000000},
    };
    for (const row& r : rows) {
        uint32_t low = 0, top = 0;
        // When nothing is asked, low and top stay at zero.
        EXPECT_EQ(process_memory_range(r.physical, low, top), r.asked) << r.physical;
        EXPECT_EQ(low, r.low) << r.physical;
        EXPECT_EQ(top, r.top) << r.physical;
    }
}

} // namespace
