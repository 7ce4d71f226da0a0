// The stock content: every file the program ships, made here from nothing
// but code, with the same bytes on every run. The build writes it into the
// game folder beside the executables (root 1 without any set-up).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "util/table.h"

// The marker archive "zzzz.saf": a small fixed archive whose digest the
// program checks at start-up.
std::span<const uint8_t> stock_marker_archive();

// Writes all stock content into folder (created when missing). Files are
// written whole under temporary names first. progress, when given, is told
// the name of each file as it is made. A file that replaced (a folder laid
// out as the content) holds under an item's name is taken as that item's
// plain bytes instead of being made: the lines the robots learnt on the
// stock content come back this way.
[[nodiscard]] bool stock_write(const char* folder, void (*progress)(const char* name) = nullptr,
                               const char* replaced = nullptr);
// After a stock_write into folder: only the items that replaced holds are
// written again, with the archives that hold them (made whole again), and
// the marker; the rest of folder stays as it was written.
[[nodiscard]] bool stock_write_replaced(const char* folder, void (*progress)(const char* name), const char* replaced);

// A new empty folder under TMPDIR (or /tmp), its name from prefix, written
// into out; false when none could be made. stock_scratch_remove deletes it
// with all it holds.
[[nodiscard]] bool stock_scratch_folder(const char* prefix, char* out, size_t size);
void stock_scratch_remove(const char* folder);

// One gzip member of data, deterministic: time 0, system "unknown", best compression.
[[nodiscard]] bool gzip_compress(std::span<const uint8_t> data, table<uint8_t>& out);
