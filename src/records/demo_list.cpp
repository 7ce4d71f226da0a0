// The demos offered for playback: every indexed "demos/....ksdemo".
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "content/file_index.h"
#include "platform/intern.h"
#include "platform/log.h"
#include "records/demo.h"

// Empties out, then fills it from the file index; false when interning or a push fails, leaving
// the entries pushed so far.
bool demo_list_build(table<demo_entry>& out, int verbosity)
{
    table_free(out);
    const char* const* names = file_index_build();
    constexpr char folder[] = "demos/", extension[] = ".ksdemo";
    // sizeof counts the terminator, so the lengths are 6 and 7.
    constexpr size_t folder_length = sizeof folder - 1, extension_length = sizeof extension - 1;
    for (const char* const* at = names; at && *at; at++) {
        const char* name = *at;
        size_t n = strlen(name);
        // A match needs more than 13 characters so a name lies between folder and extension; case
        // is ignored, so "DEMOS/Race.KSDEMO" counts.
        if (n <= folder_length + extension_length || strncasecmp(name, folder, folder_length) != 0 ||
            strcasecmp(name + n - extension_length, extension) != 0)
            continue;
        // The folder prefix guarantees a '/'; "demos/a/b.ksdemo" is shown as "b".
        const char* base = strrchr(name, '/') + 1;
        char display[demo_name_size], content[demo_name_size];
        snprintf(display, sizeof display, "%.*s", int(name + n - extension_length - base), base);
        snprintf(content, sizeof content, "@%s", name);
        demo_entry e = {intern_string(display), intern_string(content)};
        if (!e.display || !e.name || !table_push(out, e))
            return false;
        if (verbosity >= 1)
            log_printf("%s -> %s\n", e.name, e.display);
    }
    return true;
}
