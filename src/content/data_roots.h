// The data roots, in priority order. Root 0 is the home folder, where the
// program writes its configuration, setups, demos and log:
// $XDG_DATA_HOME/Kessrun/ or ~/.local/share/Kessrun/. The next root holds the
// shipped content: $KS_HOME/ or the folder of the executable. A root that
// cannot be named is left out, so the shipped content is root 0 when there is
// no home folder. Every root ends in exactly one '/', with runs of '/' (and any
// '\') collapsed into one.
#pragma once

#include <cstddef>

constexpr size_t data_root_path_size = 1024; // longest root path, NUL included
constexpr int data_root_limit = 2;

// Root i, worked out on the first call and kept until data_roots_free; nullptr
// when i is past the end of the list.
const char* data_root(int i);
int data_root_count();
// True when the first root is the home folder (false without HOME and XDG_DATA_HOME).
bool data_root_home_present();
// Forgets the roots; the next data_root reads the environment again.
void data_roots_free();

// Creates every folder along a path: each prefix up to a '/', one after the
// other, existing ones left alone. False when a folder could not be made.
bool make_folders(const char* path);

// Creates the home folder and shows it in the desktop's file browser (xdg-open).
[[nodiscard]] bool open_home_folder();
