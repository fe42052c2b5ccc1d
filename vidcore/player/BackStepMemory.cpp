/*
 * Hands out page-rounded slots cut from large mappings and takes them back. A freed slot stays
 * resident as spare if the process's pool has room to count it; otherwise its pages go back to the
 * system. Alloc prefers spare slots, then fresh ones, then maps a new slab, and Trim turns spare
 * slots fresh again. One mutex guards all the slabs; MakeRoom calls Trim with the pool's own mutex
 * held, so nothing under the slab mutex may call MakeRoom.
 */
#include "player/BackStepMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "player/BackStepPool.h"

namespace {

const size_t kPage = 4096;
const size_t kHuge = 2u << 20;
const size_t kSlabBytes = 32u << 20;

// A slot is in fresh, in spare or counted in used, and in only one of them.
struct Slab {
    uint8_t* base = nullptr;
    size_t length = 0;  // mapped
    size_t slot = 0;
    std::vector<uint32_t> fresh;  // never touched, or given back
    std::vector<uint32_t> spare;  // touched before, counted in the pool
    uint32_t used = 0;
    bool Holds(const uint8_t* p) const { return p >= base && p < base + length; }
};

struct Slabs {
    std::mutex mx;
    std::vector<std::unique_ptr<Slab>> slabs;
    uint64_t spare = 0;
};

Slabs* g_pSlabs = nullptr;

// Not a static object: pictures may be freed by players that outlive the
// static objects at exit.
Slabs& All()
{
    static Slabs* s = g_pSlabs = new Slabs;
    return *s;
}

size_t SlotSize(size_t length)
{
    return (length + kPage - 1) / kPage * kPage;
}

Slab* NewSlab(size_t slot)
{
    // A length of 3,110,400 bytes takes a slot of 760 pages, 3,112,960 bytes, and ten of those fit
    // in 32 MiB; a slot larger than that gets a slab to itself.
    const size_t count = std::max<size_t>(1, std::min<size_t>(64, kSlabBytes / slot));
    // No partial huge page at the end: touching it would make the whole of
    // it resident, beyond the slots the pool counts.
    const size_t length = count * slot;
    // The extra huge page lets the start move up to a 2 MiB boundary with length bytes still
    // behind it.
    void* m = mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        return nullptr;
    // Aligned to a huge page, the rest of the mapping given back.
    uint8_t* raw = static_cast<uint8_t*>(m);
    uint8_t* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + kHuge - 1) & ~(uintptr_t)(kHuge - 1));
    if (base > raw)
        munmap(raw, base - raw);
    if (raw + length + kHuge > base + length)
        munmap(base + length, raw + length + kHuge - (base + length));
    madvise(base, length, MADV_HUGEPAGE);
    std::unique_ptr<Slab> s(new Slab);
    s->base = base;
    s->length = length;
    s->slot = slot;
    const size_t slots = length / slot;
    // Pushed from the highest down, so that back() yields slot 0 first and the mapping is touched
    // from its start upward.
    for (size_t i = slots; i-- > 0;)
        s->fresh.push_back((uint32_t)i);
    All().slabs.push_back(std::move(s));
    return All().slabs.back().get();
}

}  // namespace

uint8_t* CBackStepMemory::Alloc(size_t length)
{
    const size_t slot = SlotSize(length);
    Slabs& all = All();
    std::lock_guard<std::mutex> lock(all.mx);
    for (auto& s : all.slabs)
        if (s->slot == slot && !s->spare.empty()) {
            const uint32_t i = s->spare.back();
            s->spare.pop_back();
            ++s->used;
            all.spare -= slot;
            // The slot is no longer spare, so its bytes leave the pool's count.
            CBackStepPool::Process().Give(slot);
            return s->base + (size_t)i * slot;
        }
    Slab* found = nullptr;
    for (auto& s : all.slabs)
        if (s->slot == slot && !s->fresh.empty()) {
            found = s.get();
            break;
        }
    if (!found)
        found = NewSlab(slot);
    if (!found)
        return nullptr;
    const uint32_t i = found->fresh.back();
    found->fresh.pop_back();
    ++found->used;
    return found->base + (size_t)i * slot;
}

// The slab is found by address, but length must round to the same slot as in Alloc: it sets the
// bytes counted and given back.
void CBackStepMemory::Free(uint8_t* data, size_t length)
{
    const size_t slot = SlotSize(length);
    Slabs& all = All();
    std::lock_guard<std::mutex> lock(all.mx);
    for (auto it = all.slabs.begin(); it != all.slabs.end(); ++it) {
        Slab& s = **it;
        if (!s.Holds(data))
            continue;
        const uint32_t i = (uint32_t)((data - s.base) / s.slot);
        --s.used;
        if (CBackStepPool::Process().TryTake(slot)) {
            s.spare.push_back(i);
            all.spare += slot;
            return;
        }
        if (s.used == 0 && s.spare.empty()) {
            munmap(s.base, s.length);
            all.slabs.erase(it);
            return;
        }
        madvise(data, slot, MADV_DONTNEED);
        s.fresh.push_back(i);
        return;
    }
}

uint64_t CBackStepMemory::Trim(uint64_t want)
{
    uint64_t given = 0;
    Slabs& all = All();
    std::lock_guard<std::mutex> lock(all.mx);
    for (auto it = all.slabs.begin(); it != all.slabs.end() && given < want;) {
        Slab& s = **it;
        while (!s.spare.empty() && given < want) {
            const uint32_t i = s.spare.back();
            s.spare.pop_back();
            // The last spare slot of a slab with none in use needs no madvise, as the munmap below
            // returns the whole slab.
            if (s.used > 0 || !s.spare.empty())
                madvise(s.base + (size_t)i * s.slot, s.slot, MADV_DONTNEED);
            s.fresh.push_back(i);
            all.spare -= s.slot;
            // Whole slots go, so given may pass want: 5,000,000 bytes wanted from slots of
            // 3,112,960 gives two, 6,225,920.
            given += s.slot;
            CBackStepPool::Process().Give(s.slot);
        }
        if (s.used == 0 && s.spare.empty()) {
            munmap(s.base, s.length);
            it = all.slabs.erase(it);
        } else {
            ++it;
        }
    }
    return given;
}

bool CBackStepMemory::End()
{
    Slabs* all = g_pSlabs;
    if (!all)
        return true;
    {
        // The lock ends before the delete, since the mutex goes with the record. All() keeps the
        // old pointer, so no other call may follow.
        std::lock_guard<std::mutex> lock(all->mx);
        for (auto& s : all->slabs)
            if (s->used != 0)
                return false;
        for (auto& s : all->slabs)
            munmap(s->base, s->length);
    }
    g_pSlabs = nullptr;
    delete all;
    return true;
}

uint64_t CBackStepMemory::SpareBytes()
{
    Slabs& all = All();
    std::lock_guard<std::mutex> lock(all.mx);
    return all.spare;
}
