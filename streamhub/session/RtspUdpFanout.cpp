#include "RtspUdpFanout.h"

#include "UdpSendBatch.h"

#include <algorithm>
#include <system_error>

namespace {
// Players a chunk: one batched submission each, small enough that the
// threads share out a packet evenly.
constexpr size_t kChunk = 64;
} // namespace

RtspUdpFanout::RtspUdpFanout(int helpers)
{
    for (int k = 0; k <= helpers; ++k)
        batches_.emplace_back(new UdpSendBatch);
    for (int k = 0; k < helpers; ++k) {
        try {
            threads_.emplace_back([this, k] { Work(static_cast<size_t>(k)); });
        } catch (const std::system_error&) {
            break; // fewer helpers; the caller takes more chunks
        }
    }
}

RtspUdpFanout::~RtspUdpFanout()
{
    {
        std::lock_guard<std::mutex> g(mutex_);
        stop_ = true;
    }
    go_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void RtspUdpFanout::Drain(uint32_t gen, const Piece* piece, size_t n, UdpSendBatch* batch)
{
    uint64_t c = cursor_.load(std::memory_order_acquire);
    for (;;) {
        if (static_cast<uint32_t>(c >> 32) != gen)
            return;
        size_t begin = static_cast<size_t>(c & 0xFFFFFFFFu);
        if (begin >= n)
            return;
        size_t end = std::min(n, begin + kChunk);
        uint64_t next = (static_cast<uint64_t>(gen) << 32) | end;
        if (!cursor_.compare_exchange_weak(c, next, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        (*piece)(begin, end, batch);
        if (finished_.fetch_add(end - begin, std::memory_order_acq_rel) + (end - begin) == n) {
            std::lock_guard<std::mutex> g(mutex_);
            done_.notify_all();
        }
        c = cursor_.load(std::memory_order_acquire);
    }
}

void RtspUdpFanout::Work(size_t k)
{
    uint32_t seen = 0;
    std::unique_lock<std::mutex> g(mutex_);
    for (;;) {
        go_.wait(g, [&] { return stop_ || generation_ != seen; });
        if (stop_)
            return;
        seen = generation_;
        // A helper woken after Run returned finds the piece gone and no
        // chunk of its generation left; while a chunk is untaken, Run has not
        // returned and the piece lives.
        const Piece* piece = piece_;
        size_t n = n_;
        g.unlock();
        Drain(seen, piece, n, batches_[k].get());
        g.lock();
    }
}

void RtspUdpFanout::Run(size_t n, const Piece& piece, int wake)
{
    if (n == 0)
        return;
    uint32_t gen;
    {
        std::lock_guard<std::mutex> g(mutex_);
        piece_ = &piece;
        n_ = n;
        gen = ++generation_;
        finished_.store(0, std::memory_order_relaxed);
        cursor_.store(static_cast<uint64_t>(gen) << 32, std::memory_order_release);
    }
    wake = std::min(wake, static_cast<int>(threads_.size()));
    for (int i = 0; i < wake; ++i)
        go_.notify_one();
    Drain(gen, &piece, n, batches_[threads_.size()].get());
    std::unique_lock<std::mutex> g(mutex_);
    done_.wait(g, [&] { return finished_.load(std::memory_order_acquire) == n; });
    piece_ = nullptr;
}
