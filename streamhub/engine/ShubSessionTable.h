#pragma once
// Connection ids: the low 16 bits index the table (1024..65535), the high 16
// bits are the generation of the entry when the id was handed out. Blocks of
// 1024 entries are made on demand; given-back entries are reused first.
// The I/O thread alone writes; the entry words are atomic so that senders on
// other threads can check an id.
#include <atomic>
#include <cstdint>

struct SHUB_Session;

class SHUB_SessionTable {
public:
    static constexpr int kBlocks = 64;
    static constexpr int kBlockSize = 1024;

    SHUB_SessionTable() = default;
    ~SHUB_SessionTable(); // frees the blocks, not the sessions
    SHUB_SessionTable(const SHUB_SessionTable&) = delete;
    SHUB_SessionTable& operator=(const SHUB_SessionTable&) = delete;

    // False when all 64,512 ids are in use (or a block cannot be made).
    bool TakeId(uint32_t* id);
    // Stores the session in its entry; count + 1.
    void Register(uint32_t id, SHUB_Session* s);
    // Generation + 1, pointer cleared, entry to the head of the free list;
    // count - 1 when the session had been registered.
    void GiveBack(uint32_t id);
    // The session of a live id, or null (free entry, wrong generation).
    SHUB_Session* Find(uint32_t id) const;
    // Every registered session, for the wind-down.
    template <typename F> void ForEach(F f) const
    {
        for (int b = 1; b < kBlocks; ++b) {
            Entry* blk = blocks_[b].load(std::memory_order_acquire);
            if (!blk)
                continue;
            for (int i = 0; i < kBlockSize; ++i)
                if (SHUB_Session* s = blk[i].session.load(std::memory_order_acquire))
                    f(s);
        }
    }

    int32_t Count() const { return count_; }
    int32_t FreeEntries() const { return freeEntries_; }

    static uint32_t Index(uint32_t id) { return id & 0xFFFFu; }
    static uint32_t Generation(uint32_t id) { return id >> 16; }

private:
    struct Entry {
        std::atomic<uint16_t> generation{0};
        uint16_t next = 0;
        std::atomic<SHUB_Session*> session{nullptr};
    };
    Entry* EntryOf(uint32_t index) const;

    int32_t count_ = 0;
    std::atomic<Entry*> blocks_[kBlocks] = {};
    int32_t freeEntries_ = 0;
    uint16_t freeHead_ = 0;
};
