// The makers of the stock content: each writes one file at a host path.
#pragma once

bool stock_make_white(const char* path);
bool stock_make_black(const char* path);
bool stock_make_grey(const char* path);
bool stock_make_checker(const char* path);
bool stock_make_glow(const char* path);
bool stock_make_hills(const char* path);
bool stock_make_shade(const char* path);
bool stock_make_stripes(const char* path);
bool stock_make_badge(const char* path);
bool stock_make_badge_info(const char* path);
bool stock_make_practice_heights(const char* path);
bool stock_make_practice_tilemap(const char* path);
bool stock_make_practice_tileinfo(const char* path);
bool stock_make_practice_desc(const char* path);
bool stock_make_practice_timing(const char* path);
bool stock_make_startgate_shape(const char* path);
bool stock_make_frame_shape(const char* path);
bool stock_make_fork_upper_shape(const char* path);
bool stock_make_fork_lower_shape(const char* path);
bool stock_make_swingarm_shape(const char* path);
bool stock_make_front_wheel_shape(const char* path);
bool stock_make_rear_wheel_shape(const char* path);
bool stock_make_rider_shape(const char* path);
