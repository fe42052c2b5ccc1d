/*
 * Keeps pointers in a ring: Push writes at tail_, Pop and Top read at head_, and count_ tells a
 * full ring from an empty one, since head_ equals tail_ in both.
 */
#include "ShubCircleQueue.h"

#include <cstdlib>

SHUB_CircleQueue::SHUB_CircleQueue() : items_(static_cast<void**>(calloc(8, sizeof(void*)))), capacity_(8)
{
    if (!items_)
        capacity_ = 0;
}

SHUB_CircleQueue::~SHUB_CircleQueue() { free(items_); }

bool SHUB_CircleQueue::Push(void* item)
{
    if (count_ >= capacity_) {
        int32_t cap = capacity_ * 3 / 2 + 1;
        void** p = static_cast<void**>(calloc(static_cast<size_t>(cap), sizeof(void*)));
        if (!p)
            return false;
        // Unrolls the ring from its head: with capacity 8 and head_ 3, slots 3 to 7 and then 0 to
        // 2 land in slots 0 to 7 of the new 13.
        for (int32_t i = 0; i < count_; ++i)
            p[i] = items_[(head_ + i) % capacity_];
        free(items_);
        items_ = p;
        capacity_ = cap;
        head_ = 0;
        tail_ = count_;
    }
    items_[tail_] = item;
    ++count_;
    tail_ = (tail_ + 1) % capacity_;
    return true;
}

void* SHUB_CircleQueue::Pop()
{
    if (count_ == 0)
        return nullptr;
    void* item = items_[head_];
    items_[head_] = nullptr;
    --count_;
    head_ = (head_ + 1) % capacity_;
    return item;
}

void* SHUB_CircleQueue::Top() const { return count_ ? items_[head_] : nullptr; }
