// The publishes of the server, by id and by name. Requests find a publish
// here and keep it alive while they serve it; a publish taken out of the list
// is no longer found.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SegcastPublish.h"

namespace segcast {

class SegcastPublishList {
public:
    static constexpr int32_t kMaxPublishes = 500;

    // The new publish's id, or SEGCAST_E_NAME_IN_USE, SEGCAST_E_FULL.
    int32_t Add(const std::shared_ptr<SegcastPublish>& p);
    std::shared_ptr<SegcastPublish> Get(int32_t id) const;
    std::shared_ptr<SegcastPublish> Take(int32_t id);
    std::vector<std::shared_ptr<SegcastPublish>> All() const;
    std::vector<std::shared_ptr<SegcastPublish>> TakeAll();

    // The publish whose playlist has that name.
    std::shared_ptr<SegcastPublish> FindPlaylist(const std::string& name) const;
    // A segment of that name in any publish's window.
    std::shared_ptr<const SHUB_Segmenter::Data> FindSegment(const std::string& name) const;

private:
    mutable std::mutex mx_;
    std::vector<std::shared_ptr<SegcastPublish>> slots_;
};

} // namespace segcast
