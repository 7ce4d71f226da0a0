// The file index over trees built by the test: priority numbers, the order,
// archives that are broken among good ones, the file list and descriptions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/content_roots.h"
#include "content/file_index.h"

namespace {

using file_index_test = content_roots;

// "name:priority" of every entry, in index order.
std::string entries()
{
    std::string shown;
    for (int32_t i = 0; i < file_index_count(); i++)
        shown += std::string(file_index_at(i)->name) + ":" + std::to_string(file_index_at(i)->priority) + " ";
    return shown;
}

TEST_F(file_index_test, priorities_follow_roots_then_archives_in_index_order)
{
    // Home is root 0 and the game folder root 1; archives then take numbers from 2 in index order,
    // so a member's priority tells where it came from: x:5 is c.saf's and x:7 is z/e.SAF's, while
    // broken.saf (4) and d.saf (6) give no members.
    put_file(home + "b.saf", archive_bytes({{"x", "1"}}));
    put_file(game + "a.saf", archive_bytes({{"x", "2"}}));
    put_file(game + "broken.saf", "3 x\nno size\n-\nabc");
    put_file(game + "c.saf", archive_bytes({{"x", "3"}, {"y", "4"}}));
    put_file(game + "d.saf", "1 x\n-"); // the end line lacks its newline
    // The upper-case extension still counts as an archive, which gives x:7.
    put_file(game + "z/e.SAF", archive_bytes({{"x", "5"}}));
    put_file(home + "x", "home");
    put_file(game + "x", "game");
    (void)file_index_build();
    // Archives in index order: a.saf 2, b.saf 3, broken.saf 4, c.saf 5, d.saf 6, z/e.SAF 7.
    EXPECT_EQ(entries(), "a.saf:1 b.saf:0 broken.saf:1 c.saf:1 d.saf:1 x:0 x:1 x:2 x:3 x:5 x:7 y:5 z/e.SAF:1 ");
    // Lookups ignore case and return the first of equal names, position 5, which is the x of the
    // home root.
    EXPECT_EQ(file_index_find("X"), 5);
    EXPECT_EQ(file_index_find("y"), 11);
    EXPECT_EQ(file_index_find("q"), -1);
    EXPECT_TRUE(file_index_contains("Y"));
    // broken.saf is indexed as a file, but its name without the extension is not found.
    EXPECT_FALSE(file_index_contains("broken"));
}

TEST_F(file_index_test, a_broken_archive_drops_only_its_own_members)
{
    // Broken archives of every kind, each between two good ones.
    const std::string broken[] = {
        "5 mid.txt\n-5 worse\n-\n",
        "2147483600 mid.txt\n2147483600 b\n-\n",
        std::string("5 mid") + std::string(2000, 'x') + "\n-\n",
        "5 mid.txt\n",
        "",
    };
    for (const std::string& b : broken) {
        std::filesystem::remove_all(dir / "game");
        put_file(game + "a.saf", archive_bytes({{"before.txt", "before"}}));
        put_file(game + "m.saf", b);
        put_file(game + "z.saf", archive_bytes({{"after.txt", "after"}}));
        // file_index_build returns the existing list once it is built, so the index is freed first
        // for the build to see this round's files.
        file_index_free();
        (void)file_index_build();
        EXPECT_EQ(content_text("@before.txt"), "before");
        EXPECT_EQ(content_text("@after.txt"), "after");
        EXPECT_EQ(content_text("@mid.txt"), "<none>");
        // a.saf, m.saf and z.saf take 2, 3 and 4, so z.saf's 4 shows that the broken archive still
        // took its number.
        EXPECT_EQ(file_index_at(file_index_find("after.txt"))->priority, 4) << "the broken one used its number";
    }
}

TEST_F(file_index_test, file_list_names_each_content_once_as_the_winner_spells_it)
{
    // Three spellings of one name: the home root wins, so the list carries its spelling once,
    // while the pack's other member is still listed.
    put_file(home + "Textures/X.png", "a");
    put_file(game + "textures/x.png", "b");
    put_file(game + "pack.saf", archive_bytes({{"TEXTURES/X.PNG", "c"}, {"demos/one.ksdemo", "d"}}));
    // The list ends with a null pointer, and upper-case T comes after d in it, so names are
    // ordered without regard to case.
    const char* const* list = file_index_build();
    std::vector<std::string> names;
    for (const char* const* n = list; *n; n++)
        names.emplace_back(*n);
    EXPECT_EQ(names, (std::vector<std::string>{"demos/one.ksdemo", "pack.saf", "Textures/X.png"}));
    EXPECT_EQ(file_index_build(), list) << "built once";
}

TEST_F(file_index_test, describe_shows_name_and_path_cut_to_fit)
{
    char line[256];
    EXPECT_FALSE(file_index_describe(0, line, sizeof line)) << "before the index exists";
    put_file(game + "pack.saf", archive_bytes({{"a/b.txt", "x"}}));
    (void)file_index_build();
    ASSERT_TRUE(file_index_describe(0, line, sizeof line));
    EXPECT_EQ(std::string(line), "a/b.txt -> " + game + "pack.saf");
    // Eight bytes hold the seven letters of a/b.txt and the terminator, so the arrow and path are
    // cut off entirely.
    ASSERT_TRUE(file_index_describe(0, line, 8));
    EXPECT_STREQ(line, "a/b.txt");
    // The index holds a/b.txt and pack.saf, so 2 is one past the end.
    EXPECT_FALSE(file_index_describe(2, line, sizeof line));
    EXPECT_FALSE(file_index_describe(-1, line, sizeof line));
}

TEST_F(file_index_test, links_back_up_the_tree_are_walked_once)
{
    put_file(game + "tracks/t/desc", "d");
    // loop leads back to the game root and again leads to tracks; desc is listed through again and
    // through tracks, but loop adds no entries.
    std::filesystem::create_directory_symlink(game, game + "tracks/t/loop");
    std::filesystem::create_directory_symlink(game + "tracks", game + "again");
    int refreshes = 0;
    // The lambda captures nothing, so it converts to a plain function pointer, and it counts calls
    // through the user pointer.
    file_index_set_refresh([](const file_index_progress&, void* n) { ++*static_cast<int*>(n); }, &refreshes);
    (void)file_index_build();
    // Clearing the callback keeps later builds from writing to refreshes after this test returns.
    file_index_set_refresh(nullptr, nullptr);
    EXPECT_EQ(entries(), "again/t/desc:1 tracks/t/desc:1 ");
    EXPECT_GE(refreshes, 4) << "the refresh runs before each folder";
}

} // namespace
