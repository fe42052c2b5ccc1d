#pragma once
// The process-wide pool of UDP port pairs for RTP and RTCP: pair i is
// 8000 + 2i and 8001 + 2i.
#include <cstdint>
#include <mutex>

class RtspPortPool {
public:
    static constexpr int32_t kPairs = 2000;
    static constexpr int32_t kFirstPort = 8000;

    static RtspPortPool& Instance();

    // The first free pair, marked taken; 0 and 0 when all are taken.
    void Take(int32_t* rtpPort, int32_t* rtcpPort);
    // Frees the pair of an RTP port; ports outside the pool are ignored.
    void Free(int32_t rtpPort);
    int32_t FreeCount();

private:
    std::mutex mutex_;
    bool taken_[kPairs] = {};
};
