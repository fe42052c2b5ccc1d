/*
 * Keeps pointers to caller-held items in a vector laid out as a tree, with the children of slot i
 * at 2i + 1 and 2i + 2. Insert appends and sifts up, while Remove fills the hole with the last
 * item and sifts it whichever way it must go. Place writes slot and heapIndex together, which lets
 * Remove find an item without a search. An item's deadline must not change while it is in the
 * heap, since order is restored only around items that move.
 */
#include "ShubTimerHeap.h"

bool SHUB_TimerHeap::Insert(SHUB_TimerItem* item)
{
    if (!item || item->heapIndex >= 0)
        return false;
    if (static_cast<std::size_t>(count_) == items_.size())
        items_.resize(items_.empty() ? 8 : items_.size() * 2);
    // A fresh number on each insertion puts a re-inserted item behind others with the same
    // deadline.
    item->seq = nextSeq_++;
    Place(count_, item);
    SiftUp(count_++);
    return true;
}

void SHUB_TimerHeap::SiftUp(int32_t i)
{
    SHUB_TimerItem* item = items_[static_cast<std::size_t>(i)];
    while (i > 0) {
        int32_t parent = (i - 1) / 2;
        // Pass the parent only when it is strictly later.
        if (!Earlier(item, items_[static_cast<std::size_t>(parent)]))
            break;
        Place(i, items_[static_cast<std::size_t>(parent)]);
        i = parent;
    }
    Place(i, item);
}

void SHUB_TimerHeap::SiftDown(int32_t i)
{
    SHUB_TimerItem* item = items_[static_cast<std::size_t>(i)];
    for (;;) {
        int32_t left = 2 * i + 1;
        if (left >= count_)
            break;
        int32_t right = left + 1;
        int32_t child = right;
        if (right >= count_ || Earlier(items_[static_cast<std::size_t>(left)], items_[static_cast<std::size_t>(right)]))
            child = left;
        if (!Earlier(items_[static_cast<std::size_t>(child)], item))
            break;
        Place(i, items_[static_cast<std::size_t>(child)]);
        i = child;
    }
    Place(i, item);
}

void SHUB_TimerHeap::Remove(SHUB_TimerItem* item)
{
    // The pointer comparison rejects an item whose index belongs to another heap.
    if (!item || item->heapIndex < 0 || item->heapIndex >= count_ || items_[static_cast<std::size_t>(item->heapIndex)] != item)
        return;
    int32_t i = item->heapIndex;
    item->heapIndex = -1;
    --count_;
    if (i == count_) {
        items_[static_cast<std::size_t>(i)] = nullptr;
        return;
    }
    SHUB_TimerItem* moved = items_[static_cast<std::size_t>(count_)];
    items_[static_cast<std::size_t>(count_)] = nullptr;
    Place(i, moved);
    SiftDown(i);
    // The last item may come from another branch and be earlier than its new parent. With
    // deadlines 1, 10, 2, 11, 12, 3, 4, removing 11 puts 4 below 10, so it must rise to slot 1.
    SiftUp(moved->heapIndex);
}

SHUB_TimerItem* SHUB_TimerHeap::Pop()
{
    // On an empty heap top is null, which Remove ignores and the caller receives.
    SHUB_TimerItem* top = Top();
    Remove(top);
    return top;
}
