#pragma once
// A ring of pointers that grows by half plus one. No lock of its own.
#include <cstdint>

class SHUB_CircleQueue {
public:
    SHUB_CircleQueue();
    ~SHUB_CircleQueue();
    SHUB_CircleQueue(const SHUB_CircleQueue&) = delete;
    SHUB_CircleQueue& operator=(const SHUB_CircleQueue&) = delete;

    // False when the ring cannot grow (the item is not stored).
    bool Push(void* item);
    void* Pop();
    void* Top() const;
    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }

private:
    void** items_;
    int32_t head_ = 0;
    int32_t tail_ = 0;
    int32_t count_ = 0;
    int32_t capacity_;
};
