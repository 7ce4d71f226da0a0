// One program-wide table of distinct strings: names read from files and the
// network are stored once and live until exit, so they can be kept by pointer.
#pragma once

// The stored copy of text (a new one when no equal string is stored yet), or
// nullptr when memory runs out.
const char* intern_string(const char* text);
