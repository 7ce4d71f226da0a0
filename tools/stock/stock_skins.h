// The stock pictures of the bikes, riders and track objects.
#pragma once

struct canvas;

// Bike colour schemes: "red", "green", "yellow", "blue", "orange", "white"
// (the makers' colours) and "black".
constexpr int stock_scheme_count = 7;
const char* stock_scheme_name(int scheme);
// Rider gear and helmet colour schemes: the default (white with red), the
// player's "red" and "blue", the robots' "alt1" to "alt3", and more to choose
// from. A scheme's pictures are "rider_body-NAME.png" and "rider_head-NAME.png"
// (no suffix for the default).
constexpr int stock_rider_scheme_count = 10;
const char* stock_rider_scheme_name(int scheme); // "" for the default
// The robots' wheel colours, "wheels-alt1.png" to "wheels-alt3.png".
constexpr int stock_wheel_alt_count = 3;
bool stock_make_alt_wheels(const char* path, int alt); // alt 1 .. 3

// A canvas as PNG: RGB, or RGBA when it has alpha.
[[nodiscard]] bool stock_write_canvas(const char* path, const canvas& c);

bool stock_make_bike_skin(const char* path, int scheme);
bool stock_make_bike_skin_info(const char* path, int scheme); // the number plate colours
bool stock_make_wheels(const char* path, bool gold);
bool stock_make_rider_gear(const char* path, int rider_scheme);
bool stock_make_helmet(const char* path, int rider_scheme);
bool stock_make_start_gate_picture(const char* path); // binary PPM
bool stock_make_tree_picture(const char* path);
bool stock_make_flag_frame(const char* path, int frame);
// The ".seq" of the flag: frames 0..3 inline, 4..7 the PNGs png_frame_names + "N.png".
bool stock_make_flag_sequence(const char* path, const char* png_frame_names);
bool stock_make_colour(const char* path, int r, int g, int b);
bool stock_make_link(const char* path, const char* target); // an alias file
bool stock_make_info(const char* path, const char* tags);    // a picture's ".info" side file
