#pragma once
// A binary min-heap of deadlines (seconds, then microseconds). Every item
// keeps its own index, -1 while it is out of the heap. Equal deadlines come
// out in the order they went in: the older item stays above.
#include <cstdint>
#include <cstddef>
#include <vector>

struct SHUB_TimerItem {
    int32_t heapIndex = -1;
    int64_t sec = 0;
    int64_t usec = 0;
    uint64_t seq = 0; // insertion order, for equal deadlines
};

class SHUB_TimerHeap {
public:
    bool Insert(SHUB_TimerItem* item);
    // Removes the item when it is in the heap.
    void Remove(SHUB_TimerItem* item);
    SHUB_TimerItem* Top() const { return count_ ? items_[0] : nullptr; }
    SHUB_TimerItem* Pop();
    int32_t Count() const { return count_; }

private:
    static bool Earlier(const SHUB_TimerItem* a, const SHUB_TimerItem* b)
    {
        if (a->sec != b->sec)
            return a->sec < b->sec;
        if (a->usec != b->usec)
            return a->usec < b->usec;
        return a->seq < b->seq;
    }
    void SiftUp(int32_t i);
    void SiftDown(int32_t i);
    void Place(int32_t i, SHUB_TimerItem* item)
    {
        items_[static_cast<std::size_t>(i)] = item;
        item->heapIndex = i;
    }

    std::vector<SHUB_TimerItem*> items_;
    int32_t count_ = 0;
    uint64_t nextSeq_ = 0;
};
