// The sessions a device knows; shared by its connections.
#pragma once

#include "Profile.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

namespace simdev {

class SessionTable {
public:
    explicit SessionTable(const Profile& p) : mode_(p.sessionMode), first_(p.sessionFirst) {}
    uint32_t Open();
    bool Known(uint32_t s) const;
    bool Drop(uint32_t s);
    void Clear();
    // Clears the table and returns what it held, in one step.
    std::vector<uint32_t> Forget();
    std::vector<uint32_t> List() const;

private:
    mutable std::mutex mu_;
    SessionMode mode_;
    uint32_t first_;
    uint32_t issued_ = 0;
    std::set<uint32_t> live_;
};

} // namespace simdev
