// The stock physics check: the seven collision shapes every bike model uses
// decide how bikes touch each other, so a race server admits only riders
// whose shapes are the shipped ones. Their digest is built into the program.
#pragma once

#include "util/sha1.h"

constexpr int stock_shape_count = 7;
// In the order they are hashed.
extern const char* const stock_shape_names[stock_shape_count];

// SHA-1 of the seven files' contents one after the other (a missing file
// contributes nothing), as 40 lower-case hex digits.
void stock_physics_digest(char out[sha1_hex_length + 1]);
// Whether that digest is one of the accepted ones.
bool stock_physics_accepted(const char* hex);
