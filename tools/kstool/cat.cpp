/*
 * Copies the bytes of one content name to standard output, in the form the game reads them, in 64
 * KiB blocks. The name is first normalised by kstool_content_name, and the content is listed
 * before it is opened. A failed write is reported in preference to damaged gzip data.
 */
#include <cstdio>

#include "content/content_file.h"
#include "kstool/kstool.h"

namespace {

constexpr int32_t block = 65536;

int run(int argc, char** argv)
{
    if (argc != 1)
        return kstool_fail(kstool_cat, "expects one NAME (kstool cat --help)");
    char name[content_name_limit + 2];
    if (!kstool_content_name(argv[0], name, sizeof name))
        return kstool_fail(kstool_cat, "name too long: '%s'", argv[0]);
    kstool_list_content();
    content_file* f = content_open(name, "rb");
    if (!f)
        return kstool_fail(kstool_cat, "can't open '%s'", name);
    // Static, so the 64 KiB block does not sit on the stack.
    static char bytes[block];
    bool written = true;
    // The loop ends at the first short write, or when a read returns zero or less.
    for (int32_t n; written && (n = content_read(f, bytes, block)) > 0;)
        written = fwrite(bytes, 1, size_t(n), stdout) == size_t(n);
    bool broken = content_failed(f);
    content_close(f);
    // A write failure is checked first, so it is the message given even when the gzip data is also
    // broken.
    if (!written || fflush(stdout) != 0)
        return kstool_fail(kstool_cat, "can't write standard output");
    if (broken)
        return kstool_fail(kstool_cat, "the gzip data of '%s' is truncated or corrupt", name);
    return 0;
}

} // namespace

const kstool_command kstool_cat = {
    "cat", "kstool cat NAME",
    "Writes the bytes of content NAME to standard output as the game reads them:\n"
    "from the first data root that holds it as a loose file, else from the file\n"
    "index, with its \".gz\", \".scram\" or \".gz.scram\" variant decompressed and\n"
    "unscrambled. NAME is a content name (\"tracks/x/desc\", \"@\" optional); a\n"
    "name that begins with '/' or '.' is a file of the host.\n",
    run};
