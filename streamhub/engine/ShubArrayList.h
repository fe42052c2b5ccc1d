#pragma once
// A growable array of pointers it does not own. No lock of its own.
#include <cstdint>

class SHUB_ArrayList {
public:
    SHUB_ArrayList();
    ~SHUB_ArrayList();
    SHUB_ArrayList(const SHUB_ArrayList&) = delete;
    SHUB_ArrayList& operator=(const SHUB_ArrayList&) = delete;

    // 0; -1 for a null item; 0x80000002 when the array cannot grow.
    int32_t Append(void* item);
    // Removes and returns the item at index (-1: the last); null out of range.
    void* Take(int32_t index);
    void* Get(int32_t index) const;
    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }

private:
    int32_t capacity_;
    int32_t count_ = 0;
    void** items_;
};
