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
