// A growable table of trivially copyable records: room for 16 entries at
// first, doubling when full, its block from the tracking allocator. Plain
// record semantics: copying a table copies the handle, table_free releases it.
#pragma once

#include <cassert>
#include <cstddef>
#include <type_traits>

#include "platform/alloc.h"

constexpr size_t table_first_capacity = 16;

template <typename T> struct table {
    static_assert(std::is_trivially_copyable_v<T>);
    T* items = nullptr;
    size_t count = 0;
    size_t capacity = 0;

    T& operator[](size_t i)
    {
        assert(i < count);
        return items[i];
    }
    const T& operator[](size_t i) const
    {
        assert(i < count);
        return items[i];
    }
    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }
};

// Room for at least one more entry; false (table unchanged) when memory runs out.
template <typename T> [[nodiscard]] bool table_reserve_one(table<T>& t)
{
    if (t.count < t.capacity)
        return true;
    size_t capacity = t.capacity ? t.capacity * 2 : table_first_capacity;
    if (capacity > size_t(-1) / sizeof(T))
        return false;
    void* grown = realloc_tracked(t.items, capacity * sizeof(T));
    if (!grown)
        return false;
    t.items = static_cast<T*>(grown);
    t.capacity = capacity;
    return true;
}

template <typename T> [[nodiscard]] bool table_push(table<T>& t, const T& item)
{
    if (!table_reserve_one(t))
        return false;
    t.items[t.count++] = item;
    return true;
}

template <typename T> void table_free(table<T>& t)
{
    free_tracked(t.items);
    t = {};
}
