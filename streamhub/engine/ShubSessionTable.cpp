/*
 * Hands out connection ids and finds the session behind an id. TakeId reserves an entry, Register
 * stores the session, and GiveBack raises the generation so that old copies of the id stop
 * matching. Free entries are chained by index, with 0 as the end mark, which works because block 0
 * is never made.
 */
#include "ShubSessionTable.h"

#include <new>

SHUB_SessionTable::~SHUB_SessionTable()
{
    for (auto& b : blocks_)
        delete[] b.load();
}

// Index 2050 lies in block 2 at place 2; indexes below 1024 give null.
SHUB_SessionTable::Entry* SHUB_SessionTable::EntryOf(uint32_t index) const
{
    uint32_t b = index / kBlockSize;
    if (b == 0 || b >= static_cast<uint32_t>(kBlocks))
        return nullptr;
    Entry* blk = blocks_[b].load(std::memory_order_acquire);
    return blk ? &blk[index % kBlockSize] : nullptr;
}

bool SHUB_SessionTable::TakeId(uint32_t* id)
{
    if (freeHead_ == 0) {
        int b = 1;
        while (b < kBlocks && blocks_[b].load())
            ++b;
        if (b >= kBlocks)
            return false;
        Entry* blk = new (std::nothrow) Entry[kBlockSize];
        if (!blk)
            return false;
        // For the first block the base is 1024: the entries chain 1025 to 2047 and then 0, and the
        // first id taken is 1024 with generation 0.
        uint32_t base = static_cast<uint32_t>(b) * kBlockSize;
        for (int i = 0; i < kBlockSize; ++i)
            blk[i].next = i + 1 < kBlockSize ? static_cast<uint16_t>(base + i + 1) : 0;
        // Stored after the chain is built, so a thread that loads the block sees finished entries.
        blocks_[b].store(blk, std::memory_order_release);
        freeEntries_ += kBlockSize;
        freeHead_ = static_cast<uint16_t>(base);
    }
    uint32_t index = freeHead_;
    Entry* e = EntryOf(index);
    --freeEntries_;
    freeHead_ = e->next;
    e->next = 0;
    *id = (static_cast<uint32_t>(e->generation.load()) << 16) | index;
    return true;
}

void SHUB_SessionTable::Register(uint32_t id, SHUB_Session* s)
{
    Entry* e = EntryOf(Index(id));
    if (!e)
        return;
    e->session.store(s, std::memory_order_release);
    ++count_;
}

void SHUB_SessionTable::GiveBack(uint32_t id)
{
    uint32_t index = Index(id);
    Entry* e = EntryOf(index);
    // A second call with the same id stops here, because the first one changed the generation.
    if (!e || e->generation.load() != Generation(id))
        return;
    bool registered = e->session.load() != nullptr;
    e->generation.store(static_cast<uint16_t>(e->generation.load() + 1), std::memory_order_release);
    e->session.store(nullptr, std::memory_order_release);
    e->next = freeHead_;
    freeHead_ = static_cast<uint16_t>(index);
    ++freeEntries_;
    if (registered)
        --count_;
}

SHUB_Session* SHUB_SessionTable::Find(uint32_t id) const
{
    Entry* e = EntryOf(Index(id));
    if (!e)
        return nullptr;
    if (e->generation.load(std::memory_order_acquire) != Generation(id))
        return nullptr;
    SHUB_Session* s = e->session.load(std::memory_order_acquire);
    // The entry may have been reused since the first check: with generation 5 asked for and 6 now
    // stored, the pointer could be the new connection's.
    if (e->generation.load(std::memory_order_acquire) != Generation(id))
        return nullptr;
    return s;
}
