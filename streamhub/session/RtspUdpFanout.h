#pragma once
// Spreads the UDP sends of one RTP packet over a few threads, for publishes
// with more players than one thread reaches within a packet interval. Each
// player falls in one piece, so its socket and SRTP context are used by one
// thread at a time; Run returns when every piece has been sent.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class RtspUdpFanout {
public:
    // The piece [begin, end) of the players, with a copy buffer of the thread.
    using Piece = std::function<void(size_t begin, size_t end, std::vector<uint8_t>* scratch)>;

    explicit RtspUdpFanout(int helpers);
    ~RtspUdpFanout();
    RtspUdpFanout(const RtspUdpFanout&) = delete;
    RtspUdpFanout& operator=(const RtspUdpFanout&) = delete;

    // Cuts [0, n) into one piece per helper and one for the calling thread.
    void Run(size_t n, const Piece& piece);
    int Helpers() const { return static_cast<int>(threads_.size()); }

private:
    void Work(size_t k);
    void Range(size_t k, size_t* begin, size_t* end) const;

    std::mutex mutex_;
    std::condition_variable go_, done_;
    const Piece* piece_ = nullptr;
    size_t n_ = 0;
    uint64_t generation_ = 0;
    int pending_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
    std::vector<std::vector<uint8_t>> scratch_;
};
