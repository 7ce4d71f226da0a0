/*
 * Keeps one heap copy of each distinct string in a strcmp-sorted table, found by binary search; a
 * miss inserts a new copy where the search ended.
 */
#include "records/intern.h"

#include <cstring>

#include "platform/alloc.h"
#include "util/table.h"

namespace {

table<const char*> interned; // sorted by strcmp, for a binary search

} // namespace

const char* intern_string(const char* text)
{
    size_t lo = 0, hi = interned.count;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int order = strcmp(interned[mid], text);
        if (order == 0)
            return interned[mid];
        if (order < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Room is reserved before the copy is allocated, and either failure leaves the table
    // unchanged.
    if (!table_reserve_one(interned))
        return nullptr;
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(alloc(n));
    if (!copy)
        return nullptr;
    memcpy(copy, text, n);
    memmove(interned.items + lo + 1, interned.items + lo, (interned.count - lo) * sizeof(const char*));
    interned.items[lo] = copy;
    interned.count++;
    return copy;
}
