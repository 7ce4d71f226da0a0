// Sound tables: the recorded engine cycles that the engine sound plays, one
// cell per rpm row and load column. A table file is text:
//
//   SOUNDTABLE R C
//   R rpm values, one per row
//   C load values, one per column
//   then per row, per column: the remap list (integers ending with -1), the
//   cycle count P of the recording and its sample file
//
// A sample file is raw 16-bit little-endian signed samples at 44,100 Hz
// without a header, holding P engine cycles back to back. Tables and sample
// files are cached by name for the program's lifetime; a sample named by
// several cells is stored once.
#pragma once

#include <cstdint>

constexpr int sound_table_name_size = 1024;
constexpr int sound_table_cell_limit = 4096;      // R × C
constexpr int sound_table_remap_limit = 4096;     // entries of one cell's list
constexpr int32_t sound_sample_limit = 1 << 21;   // samples of one file: grain positions keep 10 fraction bits in 32
constexpr int sound_table_period_limit = 65536;

struct sound_cell {
    const float* samples = nullptr; // -1 .. 1, shared with every cell naming the same file
    int32_t count = 0;              // samples
    int32_t periods = 1;            // engine cycles the recording holds, at least 1
    const int32_t* remap = nullptr; // cycle order, each entry 0 .. periods - 1
    int32_t remap_count = 0;        // 0: the cycles in turn
    float rpm = 0, load = 0;        // the cell's row and column values
};

struct sound_table {
    char name[sound_table_name_size];
    int rows = 0, columns = 0;      // both at least 1
    sound_cell* cells = nullptr;    // row-major: row i, column j at j + i × columns
};

// The table of that name: the cached one, or read now and cached. On failure
// shows "(%d, %d) Bad remap entry" or "(%d, %d) Error reading '%.512s'" (row,
// column, sample file) when a cell is at fault, then "Error reading '%.512s'"
// (the table file), and returns nullptr.
const sound_table* sound_table_load(const char* name);

// The two built-in tables (one row at rpm 0, loads 0 and 1, 1024 samples a
// cell), made on first use: the load-1 cell holds the waveform, the load-0
// cell a quarter of it.
const sound_table* sound_table_default_four_stroke();
const sound_table* sound_table_default_two_stroke();

// Every cached table and sample freed, the built-in ones too.
void sound_tables_free();
