/*
 * Keeps the fault records in one vector behind one mutex, so devices on different threads can
 * share a log; readers get copies.
 */
#include "FaultLog.h"

#include "Recorder.h"

namespace simdev {

void FaultLog::Add(FaultRecord r)
{
    // A time the caller has set is kept.
    if (r.timeNs == 0)
        r.timeNs = MonotonicNs();
    std::lock_guard<std::mutex> lock(mu_);
    records_.push_back(std::move(r));
}

std::vector<FaultRecord> FaultLog::Records() const { return RecordsFrom(0); }

void FaultLog::Forget()
{
    std::lock_guard<std::mutex> lock(mu_);
    // clear() would keep the capacity; the swap frees it.
    std::vector<FaultRecord>().swap(records_);
}

std::vector<FaultRecord> FaultLog::RecordsFrom(size_t from) const
{
    std::lock_guard<std::mutex> lock(mu_);
    if (from >= records_.size())
        return {};
    return std::vector<FaultRecord>(records_.begin() + long(from), records_.end());
}

size_t FaultLog::Count() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return records_.size();
}

} // namespace simdev
