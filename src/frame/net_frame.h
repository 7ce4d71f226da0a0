// The race connection in the game: the links through which the connection
// loads the server's race, poses remote riders, takes their laps and the
// relayed erosion, and shows chat; and its calls from the main loop.
#pragma once

#include "frame/game.h"

// The connection record and its links; game_init calls it.
void game_net_start(game& g);
// Shutdown: one disconnect datagram, then the record goes.
void game_net_stop(game& g);
// Before a tic: the connection's pump, and the game's online flags after it.
void game_net_pump(game& g);
// The tic step waits online until the server's clock has arrived.
bool game_net_waiting(const game& g);
// Before the tic's contacts: which remote riders are ghosts to the local one.
void game_net_ghosts(game& g);
// A remote rider's name from its rider info; null when the slot holds none.
const char* game_net_rider_name(const game& g, int slot);
// Connects to the server of the --connect option or the menu, with the
// password and fake lag and loss of the command line.
void game_net_connect(game& g, const char* server);
