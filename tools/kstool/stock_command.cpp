#include "kstool/kstool.h"
#include "stock/stock.h"

namespace {

void show(const char* name) { kstool_progress("Writing %s", name); }

int run(int argc, char** argv)
{
    if (argc != 1)
        return kstool_fail(kstool_stock, "expects one DIR (kstool stock --help)");
    if (!stock_write(argv[0], show))
        return kstool_fail(kstool_stock, "can't write the stock content into '%s'", argv[0]);
    kstool_progress_end();
    return 0;
}

} // namespace

const kstool_command kstool_stock = {
    "stock", "kstool stock DIR",
    "Writes the stock content (the marker archive \"zzzz.saf\", the archives and the\n"
    "loose files the game ships) into DIR, the same bytes on every run. The build\n"
    "runs it for its game folder.\n",
    run};
