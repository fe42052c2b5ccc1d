// The keep-alives of push-mode devices: on each heart link given, a keep-alive
// packet (0x10200, its sequence counting up) every period of device time, from
// one thread for all links, until the link is dropped or the beat is stopped.
#pragma once

#include "Device.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace simdev {

class Heartbeats {
public:
    explicit Heartbeats(Device& device);
    ~Heartbeats();
    Heartbeats(const Heartbeats&) = delete;
    Heartbeats& operator=(const Heartbeats&) = delete;

    void Start(uint64_t conn, double periodMs, uint32_t firstSequence = 1);
    void Stop(uint64_t conn);
    // Keep-alives sent so far on the link.
    uint32_t Sent(uint64_t conn) const;

private:
    struct Beat {
        double periodMs;
        uint32_t sequence;
        int64_t dueNs;
        uint32_t sent = 0;
    };
    void Run();

    Device& dev_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::map<uint64_t, Beat> beats_;
    std::map<uint64_t, uint32_t> stopped_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace simdev
