/*
 * Dispatches a command line to one entry of the sub-command table. With no arguments it fails.
 * With --help or -h first, it prints the overview and every usage line. Otherwise it matches the
 * sub-command by exact name, prints that command's help if --help appears anywhere after it, or
 * else runs it on the remaining arguments. After a run it frees the file index, calls
 * alloc_report, and exits with the sub-command's status.
 */
#include <cstdio>
#include <cstring>

#include "content/file_index.h"
#include "kstool/kstool.h"
#include "platform/alloc.h"

namespace {

// The order here is the order of the overview's usage lines; a command left out of this table can
// neither be listed nor run.
const kstool_command* const commands[] = {&kstool_ls,    &kstool_cat,   &kstool_pack,    &kstool_unpack,
                                          &kstool_stock, &kstool_image, &kstool_scramble,
                                          &kstool_ground, &kstool_bike, &kstool_track,
                                          &kstool_drop,   &kstool_ride,  &kstool_texture, &kstool_model,
                                          &kstool_demo,   &kstool_race,  &kstool_lines,   &kstool_learn,
                                          &kstool_series,
                                          &kstool_audio,  &kstool_font,  &kstool_plate,   &kstool_render,
                                          &kstool_console, &kstool_script, &kstool_edit, &kstool_client,
                                          &kstool_netfuzz};

void print_overview()
{
    puts("kstool: the companion tool of Kessrun, on the game's data roots\n"
         "($XDG_DATA_HOME/Kessrun/ or ~/.local/share/Kessrun/, then $KS_HOME/ or the\n"
         "folder of kstool). Each command takes --help.\n");
    for (const kstool_command* c : commands)
        printf("  %s\n", c->usage);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fputs("kstool: no command given (kstool --help lists them)\n", stderr);
        return 1;
    }
    if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
        print_overview();
        return 0;
    }
    const kstool_command* command = nullptr;
    for (const kstool_command* c : commands)
        if (strcmp(c->name, argv[1]) == 0)
            command = c;
    if (!command) {
        fprintf(stderr, "kstool: unknown command '%s' (kstool --help lists them)\n", argv[1]);
        return 1;
    }
    // Only --help is looked for after the command name, and -h only before it. --help wins even
    // where it follows an option that takes a value.
    for (int i = 2; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0) {
            printf("usage: %s\n\n%s", command->usage, command->help);
            return 0;
        }
    }
    int status = command->run(argc - 2, argv + 2);
    // Cleanup happens only after a run; the help and error paths above return before the index is
    // built.
    file_index_free();
    alloc_report();
    return status;
}
