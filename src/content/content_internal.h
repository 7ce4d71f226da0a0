// The open stream record and the pieces of the content layer that share it.
// No other folder includes this header.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>

#include "content/content_file.h"

constexpr int32_t content_input_size = 16384; // compressed bytes read from the file at a time
constexpr int32_t content_window_size = 1024; // inflated bytes held for delivery

struct content_file {
    FILE* file = nullptr;      // the open file; the whole archive for an archive member
    int32_t base = 0;          // where the stream's bytes start in the file
    int32_t length = 0;        // bytes the stream may deliver; content_unbounded for loose and gzip streams
    int32_t consumed = 0;      // bytes delivered so far
    int32_t pushback = -1;     // one character of look-ahead, -1 when empty
    bool gz = false;           // the bytes are a gzip stream
    bool scrambled = false;    // the bytes are stored scrambled
    bool writing = false;      // opened with a write mode: a plain file
    bool ended = false;        // gzip: the deflate data reached its end (or broke off)
    bool failed = false;       // gzip: the data was truncated or corrupt
    bool inflater_ready = false;
    int32_t compressed_length = 0; // gzip: stored bytes, the stream's length before the header was read
    int32_t compressed_read = 0;   // gzip: stored bytes read from the file so far
    uint32_t scramble_key = 0;     // descrambler: key stream state at the next stored byte
    z_stream inflater = {};        // raw deflate, window bits -15
    uint8_t* window_read = nullptr; // next undelivered byte of window
    uint8_t* window_end = nullptr;  // one past the last inflated byte of window
    char name[content_name_limit + 1] = {}; // as opened, for the log
    uint8_t input[content_input_size];
    uint8_t window[content_window_size];
};

// Stored bytes from the file at its current position, descrambled for a
// scrambled stream. Returns how many arrived (short at the end of the file).
int32_t content_source_read(content_file& f, void* buffer, int32_t n);

// gzip streams: reads the header from the first block and starts the inflater.
[[nodiscard]] bool gzip_stream_start(content_file& f);
// Fills the window from the inflater; false when nothing more will come.
bool gzip_stream_fill(content_file& f);
// Inflates straight into the caller's buffer once the window is empty.
int32_t gzip_stream_read(content_file& f, uint8_t* out, int32_t n);
void gzip_stream_end(content_file& f);

// Plain and tracked allocation for zlib's and libpng's own blocks.
void* content_zalloc(void* opaque, unsigned items, unsigned size);
void content_zfree(void* opaque, void* block);
