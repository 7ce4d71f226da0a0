// Archive headers: what makes an archive valid, where members start, and
// the writer that kstool and the stock content use.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "content/archive.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

// The members of a header as "name@offset+size" lines, or "invalid".
std::string read_header(const std::string& bytes)
{
    // The string's bytes are read in place as a FILE; the mode is read-only, and the cast only
    // meets fmemopen's signature.
    FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    archive_header h;
    // On a bad header the stream is still closed before returning.
    if (!archive_read_header(f, h)) {
        fclose(f);
        return "invalid";
    }
    fclose(f);
    std::string shown;
    // Each member becomes "name@offset+size;", so a whole header compares as one string.
    for (size_t i = 0; i < h.members.count; i++)
        shown += std::string(archive_member_name(h, i)) + "@" + std::to_string(h.members[i].offset) + "+" +
                 std::to_string(h.members[i].size) + ";";
    // Freed only after every name has been copied into the string.
    archive_header_free(h);
    return shown;
}

TEST(archive_header, valid_and_broken_headers)
{
    struct row {
        std::string header;
        std::string members;
    };
    // "1 ", the name and "\n" make a line exactly archive_line_limit long; with the "-\n" end line
    // after it, the member starts at 1025.
    const std::string longest_name(archive_line_limit - 3, 'n'); // "1 " + name + "\n" is 1023
    // Members start right after the "-\n" end line: "3 a\n4 b\n0 c\n-\n" is 14 bytes, so a starts
    // at 14, b at 17 and c at 21. Leading blanks, a plus sign and a tab separator are accepted.
    // Only one separator is taken, so a second space joins the name. Runs of slashes collapse. A
    // missing end line, a carriage return, a NUL byte or an overlong line is rejected, and so is
    // any member whose offset plus size passes 2147483647: 2147483647 at offset 14 fails, while
    // 2147483000 at 15 passes.
    const row rows[] = {
        {"12 a.txt\n-\n", "a.txt@11+12;"},
        {"3 a\n4 b\n0 c\n-\n", "a@14+3;b@17+4;c@21+0;"},
        {"-\n", ""},
        {" +5 x\n-\n", "x@8+5;"},
        {"5\tx y\n-\n", "x y@8+5;"},
        {"5  x\n-\n", " x@7+5;"},
        {"1 tracks//t1///terrain.hf\n-\n", "tracks/t1/terrain.hf@28+1;"},
        {"1 " + longest_name + "\n-\n", longest_name + "@1025+1;"},
        {"2147483000 a\n-\n", "a@15+2147483000;"},
        // broken lines
        {"12 a.txt", "invalid"},
        {"12 a.txt\n", "invalid"},
        {"12 a.txt\n-", "invalid"},
        {"x a\n-\n", "invalid"},
        {"12\n-\n", "invalid"},
        {"12 \n-\n", "invalid"},
        {"-\r\n", "invalid"},
        {std::string("1 a\0b\n-\n", 8), "invalid"},
        {"1 " + longest_name + "n\n-\n", "invalid"},
        // sizes that would shift the members after them
        {"-1 a\n5 b\n-\n", "invalid"},
        {"2147483648 a\n-\n", "invalid"},
        {"99999999999999999999 a\n-\n", "invalid"},
        {"2147483600 a\n2147483600 b\n-\n", "invalid"},
        {"2147483647 a\n-\n", "invalid"},
    };
    for (const row& r : rows)
        EXPECT_EQ(read_header(r.header), r.members) << r.header;
}

TEST(archive_writer, writes_what_the_reader_reads_and_nothing_half_done)
{
    temp_folder dir;
    std::string path = dir / "out.saf";
    // Names and sizes are fixed before any data, so the header can be written first and the data
    // must then add up to 5 + 0 + 3 = 8 bytes.
    const archive_plan plans[] = {{"a.txt", 5}, {"sub/b.bin", 0}, {"c", 3}};
    archive_writer w;
    ASSERT_TRUE(archive_write_begin(w, path.c_str(), plans));
    ASSERT_TRUE(archive_write_data(w, "hello", 5));
    ASSERT_TRUE(archive_write_data(w, "xyz", 3));
    ASSERT_TRUE(archive_write_end(w));
    std::string bytes = read_file_text(path);
    EXPECT_EQ(bytes, "5 a.txt\n0 sub/b.bin\n3 c\n-\nhelloxyz");
    // The header lines are 8, 12, 4 and 2 bytes, so a.txt starts at 26, and the empty member and c
    // both start at 31.
    EXPECT_EQ(read_header(bytes), "a.txt@26+5;sub/b.bin@31+0;c@31+3;");

    // Too few bytes: the old archive stays and no temporary file is left.
    ASSERT_TRUE(archive_write_begin(w, path.c_str(), plans));
    ASSERT_TRUE(archive_write_data(w, "hello", 5));
    // Five bytes of the planned eight are too few, so ending fails.
    EXPECT_FALSE(archive_write_end(w));
    // Too many bytes.
    ASSERT_TRUE(archive_write_begin(w, path.c_str(), plans));
    // Nine bytes overrun the planned eight and fail at once.
    EXPECT_FALSE(archive_write_data(w, "123456789", 9));
    EXPECT_EQ(read_file_text(path), bytes);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        files += e.is_regular_file();
    // Only out.saf is left in the folder.
    EXPECT_EQ(files, 1u);

    // An empty name, a name with a newline and a negative size are each refused at begin.
    const archive_plan bad_plans[][1] = {{{"", 1}}, {{"a\nb", 1}}, {{"a", -1}}};
    for (const auto& bad : bad_plans)
        EXPECT_FALSE(archive_write_begin(w, path.c_str(), bad)) << bad[0].name;
}

} // namespace
