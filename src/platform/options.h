// Platform options from the environment variable VELT_OPTIONS, a text of
// "[name:value]" items, for example "[threaded:on][sound-rate:44100]".
#pragma once

// The value after "[name:": "yes]"/"on]" is 1, "no]"/"off]" is 0. Anything else
// logs "unrecognized setting for <name>" and gives the default, as does no item.
int option_bool(const char* name, int default_value);
// A decimal number after "[name:"; no digits log the same line and give the default.
int option_int(const char* name, int default_value);

// The same lookups in a given text (the two above search VELT_OPTIONS, read once).
int option_bool_in(const char* text, const char* name, int default_value);
int option_int_in(const char* text, const char* name, int default_value);
