/*
 * Hands out UDP port pairs, lowest free pair first, and takes them back, with one flag per pair
 * guarded by mutex_.
 */
#include "RtspPortPool.h"

RtspPortPool& RtspPortPool::Instance()
{
    static RtspPortPool pool;
    return pool;
}

void RtspPortPool::Take(int32_t* rtpPort, int32_t* rtcpPort)
{
    std::lock_guard<std::mutex> g(mutex_);
    for (int32_t i = 0; i < kPairs; ++i) {
        if (!taken_[i]) {
            taken_[i] = true;
            *rtpPort = kFirstPort + 2 * i;
            *rtcpPort = kFirstPort + 2 * i + 1;
            return;
        }
    }
    *rtpPort = 0;
    *rtcpPort = 0;
}

void RtspPortPool::Free(int32_t rtpPort)
{
    // This also covers the 0 that Take gives when no pair is free.
    if (rtpPort < kFirstPort)
        return;
    // Integer division maps both ports of a pair to one index: 8006 and 8007 give 3.
    int32_t i = (rtpPort - kFirstPort) / 2;
    if (i >= kPairs)
        return;
    std::lock_guard<std::mutex> g(mutex_);
    taken_[i] = false;
}

int32_t RtspPortPool::FreeCount()
{
    std::lock_guard<std::mutex> g(mutex_);
    int32_t n = 0;
    for (bool t : taken_)
        n += t ? 0 : 1;
    return n;
}
