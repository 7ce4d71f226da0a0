// A test with data roots of its own: the game root and the home folder are
// fresh temporary folders, and the messages the code shows are collected.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

struct content_roots_test : ::testing::Test {
    temp_folder game, home;              // KS_HOME and XDG_DATA_HOME
    std::vector<std::string> messages_seen;
    void SetUp() override;
    void TearDown() override;
    std::string home_file(const std::string& name) const { return home / ("Kessrun/" + name); }
    std::string joined() const;          // every message, each followed by '|'
};

// The build's game folder (the stock content) as the second data root, a
// fresh home folder as the first, and the file index built over them, for
// tests of what the build made. stop_using_content forgets them again.
void use_stock_content();
void stop_using_content();
