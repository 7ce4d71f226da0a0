#include "platform/intern.h"

#include <cstdlib>
#include <cstring>

namespace {

// Sorted by content, so that a lookup is a binary search. The copies are plain
// heap blocks outside the tracking allocator: they outlive the leak report.
struct intern_list {
    char** items = nullptr;
    size_t count = 0, capacity = 0;
};
intern_list interned;

} // namespace

const char* intern_string(const char* text)
{
    size_t low = 0, high = interned.count;
    while (low < high) {
        size_t mid = (low + high) / 2;
        int c = strcmp(interned.items[mid], text);
        if (c == 0)
            return interned.items[mid];
        if (c < 0)
            low = mid + 1;
        else
            high = mid;
    }
    if (interned.count == interned.capacity) {
        size_t capacity = interned.capacity ? interned.capacity * 2 : 16;
        auto** grown = static_cast<char**>(realloc(interned.items, capacity * sizeof(char*)));
        if (!grown)
            return nullptr;
        interned.items = grown;
        interned.capacity = capacity;
    }
    char* copy = strdup(text);
    if (!copy)
        return nullptr;
    memmove(interned.items + low + 1, interned.items + low, (interned.count - low) * sizeof(char*));
    interned.items[low] = copy;
    interned.count++;
    return copy;
}
