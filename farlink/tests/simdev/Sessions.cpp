/*
 * Hands out session numbers and keeps the set of live ones. Each method locks mu_, so connections
 * on several threads can share a table.
 */
#include "Sessions.h"

namespace simdev {

uint32_t SessionTable::Open()
{
    std::lock_guard<std::mutex> lock(mu_);
    // Numbers wrap only for a start from 0x10000 to 0x1007F: with first_ at 0x1007F, the second
    // Open tries 0x10000.
    bool wraps = mode_ == SessionMode::Old && first_ >= 0x10000 && first_ <= 0x1007F;
    for (;;) {
        // Skipped numbers count as well, so a dropped number returns only when the sequence comes
        // round to it.
        uint32_t k = issued_++;
        uint32_t s = wraps ? 0x10000 + (first_ - 0x10000 + k) % 0x80 : first_ + k;
        // Old devices hold at most 128 sessions; beyond that the oldest number is reused.
        if (!live_.count(s) || (wraps && live_.size() >= 0x80)) {
            live_.insert(s);
            return s;
        }
    }
}

bool SessionTable::Known(uint32_t s) const
{
    std::lock_guard<std::mutex> lock(mu_);
    return live_.count(s) != 0;
}

bool SessionTable::Drop(uint32_t s)
{
    std::lock_guard<std::mutex> lock(mu_);
    return live_.erase(s) != 0;
}

void SessionTable::Clear()
{
    std::lock_guard<std::mutex> lock(mu_);
    live_.clear();
}

std::vector<uint32_t> SessionTable::Forget()
{
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<uint32_t> out(live_.begin(), live_.end());
    live_.clear();
    return out;
}

std::vector<uint32_t> SessionTable::List() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return std::vector<uint32_t>(live_.begin(), live_.end());
}

} // namespace simdev
