/*
 * Prints the file index, one described entry per line. An optional argument keeps only the lines
 * that contain it, with letter case ignored.
 */
#include <cstdio>
#include <cstring>

#include "content/file_index.h"
#include "kstool/kstool.h"

namespace {

constexpr size_t line_size = 4096;

int run(int argc, char** argv)
{
    if (argc > 1)
        return kstool_fail(kstool_ls, "too many arguments (kstool ls --help)");
    const char* filter = argc == 1 ? argv[0] : nullptr;
    kstool_list_content();
    char line[line_size];
    // Walks the index from 0 until file_index_describe returns false; each description is cut to
    // line_size bytes.
    for (int32_t i = 0; file_index_describe(i, line, sizeof line); i++)
        if (!filter || strcasestr(line, filter))
            puts(line);
    // stdout is flushed and checked, so a failed write, such as to a closed pipe, ends with exit
    // code 1 instead of 0.
    return fflush(stdout) == 0 ? 0 : kstool_fail(kstool_ls, "can't write the list");
}

} // namespace

const kstool_command kstool_ls = {
    "ls", "kstool ls [TEXT]",
    "Lists the file index: every loose file of the data roots and every member of\n"
    "their archives, one entry per line as \"name -> path\", path being the loose\n"
    "file or the archive that holds the member. Entries of one name follow each\n"
    "other; the first is the copy the game reads. With TEXT, only the lines that\n"
    "contain it (letter case ignored).\n",
    run};
