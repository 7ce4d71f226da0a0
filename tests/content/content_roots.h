// Two data roots of the test's own (a home folder under XDG_DATA_HOME and a
// KS_HOME folder), fresh for each test, and helpers that build content in
// them the way other programs would: archives by hand, gzip members with
// the system's gzip.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/temp_folder.h"

struct content_roots : ::testing::Test {
    temp_folder dir;
    std::string home; // root 0, ends in '/'
    std::string game; // root 1, ends in '/'
    void SetUp() override;
    void TearDown() override;
};

// Writes bytes at a host path, creating folders on the way.
void put_file(const std::string& path, const std::string& bytes);
// The whole stream of name, or "<none>" when it does not open. failed, when
// given, tells whether a gzip stream broke off.
std::string content_text(const char* name, bool* failed = nullptr);
// An archive's bytes: a member line per member, the end line, the data.
std::string archive_bytes(const std::vector<std::pair<std::string, std::string>>& members);
// One gzip member as the system's gzip writes it (no name, time 0).
std::string gzip_bytes(const std::string& data);
