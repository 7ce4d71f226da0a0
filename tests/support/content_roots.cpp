/*
 * Gives each fixture test its own data roots by pointing KS_HOME and XDG_DATA_HOME at the
 * fixture's temporary folders. It also frees the file index and data roots so they are built again
 * from those folders. Messages go into `messages_seen` until TearDown undoes all of this.
 * `use_stock_content` does the same over the build's game folder and builds the index at once.
 */
#include "support/content_roots.h"

#include <cstdlib>

#include "content/data_roots.h"
#include "content/file_index.h"
#include "platform/messages.h"
#include "support/temp_folder.h"

namespace {
// The listener lambda has no capture, so it reaches the fixture's vector through this pointer,
// which is set in SetUp and cleared in TearDown.
std::vector<std::string>* collecting = nullptr;
}

void content_roots_test::SetUp()
{
    setenv("KS_HOME", game.path.c_str(), 1);
    setenv("XDG_DATA_HOME", home.path.c_str(), 1);
    file_index_free();
    data_roots_free();
    collecting = &messages_seen;
    messages().listener = [](const char* t) { collecting->push_back(t); };
}

void content_roots_test::TearDown()
{
    messages().listener = nullptr;
    collecting = nullptr;
    file_index_free();
    data_roots_free();
}

std::string content_roots_test::joined() const
{
    std::string all;
    for (const std::string& m : messages_seen)
        all += m + "|";
    return all;
}

void use_stock_content()
{
    static temp_folder home;
    setenv("KS_HOME", KS_GAME_DIR, 1);
    setenv("XDG_DATA_HOME", home.path.c_str(), 1);
    file_index_free();
    data_roots_free();
    (void)file_index_build(); // much of it lives in archives
}

void stop_using_content()
{
    file_index_free();
    data_roots_free();
}
