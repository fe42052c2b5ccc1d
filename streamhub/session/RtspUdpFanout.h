#pragma once
// Spreads the UDP sends of one RTP packet over a few threads, for publishes
// with more players than one thread reaches within a packet interval. The
// players are taken in chunks by whichever thread is free, so a helper the
// scheduler holds back delays only its own chunk; each chunk goes to one
// thread, so a player's socket and SRTP context are used by one thread at a
// time. Run returns when every chunk has been sent.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class UdpSendBatch;

class RtspUdpFanout {
public:
    // The chunk [begin, end) of the players, with the thread's send batch.
    using Piece = std::function<void(size_t begin, size_t end, UdpSendBatch* batch)>;

    explicit RtspUdpFanout(int helpers);
    ~RtspUdpFanout();
    RtspUdpFanout(const RtspUdpFanout&) = delete;
    RtspUdpFanout& operator=(const RtspUdpFanout&) = delete;

    // Sends [0, n) on the calling thread and up to `wake` helpers.
    void Run(size_t n, const Piece& piece, int wake);
    int Helpers() const { return static_cast<int>(threads_.size()); }

private:
    void Work(size_t k);
    // Takes chunks of generation gen until none is left.
    void Drain(uint32_t gen, const Piece* piece, size_t n, UdpSendBatch* batch);

    std::mutex mutex_;
    std::condition_variable go_, done_;
    const Piece* piece_ = nullptr;
    size_t n_ = 0;
    uint32_t generation_ = 0;
    bool stop_ = false;
    // The generation in the high half, the next player in the low half: a
    // helper that wakes late cannot take a chunk of a later packet.
    std::atomic<uint64_t> cursor_{0};
    std::atomic<size_t> finished_{0};
    std::vector<std::thread> threads_;
    std::vector<std::unique_ptr<UdpSendBatch>> batches_;
};
