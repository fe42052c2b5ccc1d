// Every byte a simulated device receives and sends, per connection and in order, and
// the requests read from them.
#pragma once

#include "Bytes.h"
#include "WireHeads.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace simdev {

int64_t MonotonicNs();

struct Chunk {
    uint64_t conn = 0;
    bool sent = false;  // false: received
    int64_t timeNs = 0;
    Bytes data;
};

struct Request {
    uint64_t conn = 0;
    int64_t timeNs = 0;
    HeadKind kind = HeadKind::Raw;
    RequestHead head;  // command and login heads
    PushHead push;     // push heads
    Bytes raw;         // the whole message as it arrived
    Bytes body;        // after the head
    std::string note;  // how it was answered
};

struct ConnEvent {
    uint64_t conn = 0;
    int64_t timeNs = 0;
    std::string what;  // "open <peer>", "peer closed", "closed", "reset", "over limit", ...
};

class Recorder {
public:
    // With keepBytes off only counts are kept (long stream runs).
    explicit Recorder(bool keepBytes = true) : keepBytes_(keepBytes) {}

    void Received(uint64_t conn, const uint8_t* p, size_t n);
    void Sent(uint64_t conn, const uint8_t* p, size_t n);
    void AddRequest(Request r);
    void Event(uint64_t conn, const std::string& what);

    std::vector<Chunk> Chunks() const;
    std::vector<Request> Requests() const;
    // Long runs read only what came after a mark, without copying the whole record.
    std::vector<Request> RequestsFrom(size_t from) const;
    size_t RequestCount() const;
    std::vector<ConnEvent> Events() const;
    std::vector<ConnEvent> EventsFrom(size_t from) const;
    size_t EventCount() const;
    Bytes ReceivedBytes(uint64_t conn) const;
    Bytes SentBytes(uint64_t conn) const;
    uint64_t TotalReceived() const;
    uint64_t TotalSent() const;
    // Waits until at least n requests were read; false after timeoutMs of real time.
    bool WaitRequests(size_t n, int timeoutMs) const;
    bool WaitEvent(const std::string& what, int timeoutMs) const;
    // One line per chunk: connection, direction, time in ns, hex bytes.
    bool WriteFile(const std::string& path) const;
    // Drops what was recorded and frees its room (the totals stay), so that a
    // long run can measure its own process apart from the record; marks taken
    // before no longer apply.
    void Forget();

private:
    void Add(uint64_t conn, bool sent, const uint8_t* p, size_t n);

    bool keepBytes_;
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<Chunk> chunks_;
    std::vector<Request> requests_;
    std::vector<ConnEvent> events_;
    uint64_t received_ = 0;
    uint64_t sent_ = 0;
};

} // namespace simdev
