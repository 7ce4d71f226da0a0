// A small track for the ground's drawing tests: 129 x 129 samples a foot
// apart with a slope and a mound, two patterned surfaces in stripes, a band
// of baked shadow and a handful of decals (with normal and shine maps)
// across the borders of the decal regions, all under root/tracks/g.
#pragma once

#include <string>

constexpr const char* ground_fixture_track = "tracks/g";

void write_ground_fixture(const std::string& root);
// The fixture's height at (x, z) before the file rounds it.
float ground_fixture_height(float x, float z);
