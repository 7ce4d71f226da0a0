// One stored copy of each distinct text, for names that live as long as the
// program (key names, device button names): compare by content once, then keep
// the pointer. Copies are never freed.
#pragma once

// The stored copy of text; nullptr only when memory runs out.
const char* intern_string(const char* text);
