/*
 * Runs kstool scramble. It reads all of IN into a byte table, scrambles the bytes in place
 * starting from scramble_seed, and writes them to OUT.tmpPID. That file is renamed over OUT only
 * when the write, the close and the rename all succeed, so OUT is never left half written. Each
 * failure frees the table and reports through kstool_fail.
 */
#include <unistd.h>

#include <cstdio>
#include <string>

#include "content/scramble.h"
#include "kstool/kstool.h"
#include "platform/alloc.h"
#include "util/table.h"

namespace {

int run(int argc, char** argv)
{
    if (argc != 2)
        return kstool_fail(kstool_scramble, "expects IN and OUT (kstool scramble --help)");
    FILE* in = fopen(argv[0], "rb");
    if (!in)
        return kstool_fail(kstool_scramble, "can't open '%s'", argv[0]);
    table<uint8_t> bytes;
    bool read = true;
    // The loop reads byte by byte until EOF or until a push fails.
    for (int c; read && (c = getc(in)) != EOF;)
        read = table_push(bytes, uint8_t(c));
    // ferror tells a read error apart from a plain EOF.
    read = read && !ferror(in);
    fclose(in);
    if (!read) {
        table_free(bytes);
        return kstool_fail(kstool_scramble, "can't read '%s'", argv[0]);
    }
    uint32_t key = scramble_seed;
    scramble_bytes(bytes.items, bytes.count, key);
    std::string temporary = std::string(argv[1]) + ".tmp" + std::to_string(getpid());
    FILE* out = fopen(temporary.c_str(), "wb");
    bool written = out && fwrite(bytes.items, 1, bytes.count, out) == bytes.count;
    // The file is closed even when fwrite fell short.
    written = out && (fclose(out) == 0) && written;
    written = written && rename(temporary.c_str(), argv[1]) == 0;
    table_free(bytes);
    if (!written) {
        // Any failure removes the temporary file.
        remove(temporary.c_str());
        return kstool_fail(kstool_scramble, "can't write '%s'", argv[1]);
    }
    return 0;
}

} // namespace

const kstool_command kstool_scramble = {
    "scramble", "kstool scramble IN OUT",
    "Writes OUT as the scrambled form of the file IN; scrambling is its own\n"
    "inverse, so a scrambled IN gives the plain bytes back. Name the result\n"
    "NAME.scram (or NAME.gz.scram for a gzip file) for the game to read it as NAME.\n"
    "The scheme keeps text tools and casual eyes off content; it is not encryption.\n",
    run};
