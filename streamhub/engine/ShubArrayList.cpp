/*
 * Keeps the pointers packed at the front of one heap block, with the slots from count_ up to
 * capacity_ null; Append grows the block and Take closes the gap it makes.
 */
#include "ShubArrayList.h"

#include <cstdlib>
#include <cstring>

SHUB_ArrayList::SHUB_ArrayList() : capacity_(2), items_(static_cast<void**>(calloc(2, sizeof(void*))))
{
    // With capacity 0 the first Append grows to 1, and realloc of a null block acts as malloc.
    if (!items_)
        capacity_ = 0;
}

SHUB_ArrayList::~SHUB_ArrayList() { free(items_); }

int32_t SHUB_ArrayList::Append(void* item)
{
    if (!item)
        return -1;
    if (count_ >= capacity_) {
        // Grows 2, 4, 7, 11; the added 1 gets it off zero.
        int32_t cap = capacity_ * 3 / 2 + 1;
        void** p = static_cast<void**>(realloc(items_, static_cast<size_t>(cap) * sizeof(void*)));
        // A failed realloc leaves the old block valid, so the list is unchanged.
        if (!p)
            return static_cast<int32_t>(0x80000002);
        memset(p + capacity_, 0, static_cast<size_t>(cap - capacity_) * sizeof(void*));
        items_ = p;
        capacity_ = cap;
    }
    items_[count_++] = item;
    return 0;
}

void* SHUB_ArrayList::Take(int32_t index)
{
    // On an empty list -1 stays -1 and gives null below.
    if (index == -1)
        index = count_ - 1;
    if (index < 0 || index >= count_)
        return nullptr;
    void* item = items_[index];
    memmove(items_ + index, items_ + index + 1, static_cast<size_t>(count_ - index - 1) * sizeof(void*));
    items_[--count_] = nullptr;
    return item;
}

void* SHUB_ArrayList::Get(int32_t index) const
{
    if (index == -1)
        index = count_ - 1;
    if (index < 0 || index >= count_)
        return nullptr;
    return items_[index];
}
