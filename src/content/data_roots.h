// The two data roots. Root 0 is the home folder, where the program writes its
// configuration, setups, demos and log: $XDG_DATA_HOME/Kessrun/ or
// ~/.local/share/Kessrun/. Root 1 holds the shipped content: $KS_HOME/ or the
// folder of the executable. Both names end in '/'.
#pragma once

#include <cstddef>

constexpr size_t data_root_path_size = 1024;

struct data_roots {
    char home[data_root_path_size]; // root 0
    char game[data_root_path_size]; // root 1
};

// Works out both roots and creates the home folder when it is missing. False
// when a root cannot be named (no HOME and no XDG_DATA_HOME, a path too long).
[[nodiscard]] bool data_roots_find(data_roots& roots);

// Shows the home folder in the desktop's file browser (xdg-open).
[[nodiscard]] bool open_home_folder(const data_roots& roots);
