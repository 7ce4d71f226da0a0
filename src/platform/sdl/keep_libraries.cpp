// Linked only into sanitizer builds. SDL and Mesa load libraries at run time and
// unload them at exit, before the leak checker runs; a leak inside an unloaded
// library has no name to match. Ignoring dlclose keeps every library mapped
// until exit, so that scripts/lsan.supp can match the allocations SDL, Mesa and
// LLVM keep past exit by library name.
extern "C" int dlclose(void*) { return 0; }
