// The stock tracks' objects: the marshals' pictures, tree and crowd sprites,
// and the statues with their models, pictures and collision shapes.
#pragma once

#include <vector>

struct stock_item;

// Sizes of the objects as the tracks place them, feet.
constexpr double stock_marshal_size = 6;      // a marshal's sprite, 64 x 128: aspect 0.5
constexpr double stock_bale_length = 4;
constexpr double stock_banner_width = 12;
constexpr double stock_wall_length = 10;

void stock_add_track_object_items(std::vector<stock_item>& items);
