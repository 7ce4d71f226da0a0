// What the console's files share: the command signature and the camera
// keyframe commands.
#pragma once

#include "records/console.h"

// A command's effect with the text after its name; false: not accepted.
using console_command = bool (*)(console& c, const char* arguments);

bool keys_add(console& c, const char* arguments);
bool keys_delete(console& c, const char* arguments);
bool keys_clear(console& c, const char* arguments);
bool keys_list(console& c, const char* arguments);
bool keys_read(console& c, const char* arguments);
bool keys_write(console& c, const char* arguments);
