#include "RtspUdpFanout.h"

#include <system_error>

RtspUdpFanout::RtspUdpFanout(int helpers)
{
    scratch_.resize(static_cast<size_t>(helpers) + 1);
    for (int k = 0; k < helpers; ++k) {
        try {
            threads_.emplace_back([this, k] { Work(static_cast<size_t>(k)); });
        } catch (const std::system_error&) {
            break; // fewer helpers; the caller's piece grows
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

void RtspUdpFanout::Range(size_t k, size_t* begin, size_t* end) const
{
    size_t parts = threads_.size() + 1;
    *begin = n_ * k / parts;
    *end = n_ * (k + 1) / parts;
}

void RtspUdpFanout::Work(size_t k)
{
    uint64_t seen = 0;
    std::unique_lock<std::mutex> g(mutex_);
    for (;;) {
        go_.wait(g, [&] { return stop_ || generation_ != seen; });
        if (stop_)
            return;
        seen = generation_;
        size_t b, e;
        Range(k, &b, &e);
        const Piece* piece = piece_;
        g.unlock();
        if (b < e)
            (*piece)(b, e, &scratch_[k]);
        g.lock();
        if (--pending_ == 0)
            done_.notify_one();
    }
}

void RtspUdpFanout::Run(size_t n, const Piece& piece)
{
    size_t own = threads_.size();
    size_t b, e;
    {
        std::lock_guard<std::mutex> g(mutex_);
        piece_ = &piece;
        n_ = n;
        pending_ = static_cast<int>(threads_.size());
        ++generation_;
        Range(own, &b, &e);
    }
    go_.notify_all();
    if (b < e)
        piece(b, e, &scratch_[own]);
    std::unique_lock<std::mutex> g(mutex_);
    done_.wait(g, [&] { return pending_ == 0; });
    piece_ = nullptr;
}
