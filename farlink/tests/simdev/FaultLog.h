// What a simulated device did to its clients on purpose, in order and timestamped:
// the losses a test declares, the faults its rules applied, the sessions it forgot and
// every reply of status 30. Devices may share one log, so that a device restarted on
// the same port goes on writing where the old one stopped.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace simdev {

struct FaultRecord {
    int64_t timeNs = 0;  // MonotonicNs()
    uint16_t port = 0;   // the device's TCP port
    // "loss start", "loss end", "fault", "reply 30", "sessions forgotten", "up", "down"
    std::string what;
    std::string detail;          // a fault's kind ("delay", "rst", "silent", "raw", "close", "split")
    uint64_t conn = 0;           // the connection of a fault or a reply
    uint32_t command = 0;        // the request's command
    uint32_t session = 0;        // the session number the request carried
    std::vector<uint32_t> sessions;  // what "sessions forgotten" and "down" forgot
};

class FaultLog {
public:
    void Add(FaultRecord r);
    std::vector<FaultRecord> Records() const;
    std::vector<FaultRecord> RecordsFrom(size_t from) const;
    size_t Count() const;
    // Drops the records and frees their room.
    void Forget();

private:
    mutable std::mutex mu_;
    std::vector<FaultRecord> records_;
};

} // namespace simdev
