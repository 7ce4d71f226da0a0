// The stock tracks' scenery: skies, flares and what stands round the ground.
#pragma once

#include <string>
#include <vector>

struct stock_item;

// The lighting lines of a stock track folder ("tracks/copper_ridge") beyond
// its sun and colours: the sky box, the fog and the sun's flare.
std::string stock_scenery_lighting(const char* folder);
// The skies of the stock tracks and the flare's pictures.
void stock_add_scenery_items(std::vector<stock_item>& items);
