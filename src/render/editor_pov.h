// The editor's ray-tracer export; installed as the editor's export_pov.
#pragma once

#include <cstddef>

#include "editor/editor.h"

// A content name as a scene identifier: '@' and the extension dropped, the
// part from the last '/' kept, every other character than a letter or digit
// made '_', and '_' in front of a leading digit.
void pov_name(const char* content, char* out, size_t size);
[[nodiscard]] bool editor_write_pov(editor& e);
