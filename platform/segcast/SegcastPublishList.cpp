/*
 * Holds the publishes in a vector of slots whose index is the publish's id, so ids stay put while
 * other publishes are taken out. One mutex guards the slots, and callers get shared pointers that
 * they use after it is released. A slot emptied by Take is filled again by Add, so an old id may
 * come to name a newer publish.
 */
#include "SegcastPublishList.h"

namespace segcast {

int32_t SegcastPublishList::Add(const std::shared_ptr<SegcastPublish>& p)
{
    std::lock_guard<std::mutex> g(mx_);
    size_t free = slots_.size();
    // The scan goes on past the first free slot because a later one may hold the same name: with
    // slots A, empty, C, adding D gives id 1, while adding C is refused.
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i]) {
            if (free == slots_.size())
                free = i;
        } else if (slots_[i]->Name() == p->Name()) {
            return SEGCAST_E_NAME_IN_USE;
        }
    }
    if (free == slots_.size()) {
        if (slots_.size() >= static_cast<size_t>(kMaxPublishes))
            return SEGCAST_E_FULL;
        slots_.emplace_back();
    }
    slots_[free] = p;
    p->SetId(static_cast<int32_t>(free));
    return static_cast<int32_t>(free);
}

std::shared_ptr<SegcastPublish> SegcastPublishList::Get(int32_t id) const
{
    std::lock_guard<std::mutex> g(mx_);
    if (id < 0 || static_cast<size_t>(id) >= slots_.size())
        return nullptr;
    return slots_[static_cast<size_t>(id)];
}

std::shared_ptr<SegcastPublish> SegcastPublishList::Take(int32_t id)
{
    std::lock_guard<std::mutex> g(mx_);
    if (id < 0 || static_cast<size_t>(id) >= slots_.size())
        return nullptr;
    std::shared_ptr<SegcastPublish> p;
    // The slot stays, empty, so the ids behind it do not shift.
    p.swap(slots_[static_cast<size_t>(id)]);
    return p;
}

std::vector<std::shared_ptr<SegcastPublish>> SegcastPublishList::All() const
{
    std::lock_guard<std::mutex> g(mx_);
    std::vector<std::shared_ptr<SegcastPublish>> all;
    for (const auto& p : slots_)
        if (p)
            all.push_back(p);
    return all;
}

std::vector<std::shared_ptr<SegcastPublish>> SegcastPublishList::TakeAll()
{
    std::lock_guard<std::mutex> g(mx_);
    std::vector<std::shared_ptr<SegcastPublish>> all;
    for (auto& p : slots_)
        if (p)
            all.push_back(std::move(p));
    slots_.clear();
    return all;
}

std::shared_ptr<SegcastPublish> SegcastPublishList::FindPlaylist(const std::string& name) const
{
    std::lock_guard<std::mutex> g(mx_);
    for (const auto& p : slots_)
        if (p && p->Name() == name)
            return p;
    return nullptr;
}

std::shared_ptr<const SHUB_Segmenter::Data> SegcastPublishList::FindSegment(const std::string& name) const
{
    // Walks a copy, so mx_ is not held while a publish looks through its segments.
    for (const auto& p : All())
        if (auto d = p->Segment(name))
            return d;
    return nullptr;
}

} // namespace segcast
