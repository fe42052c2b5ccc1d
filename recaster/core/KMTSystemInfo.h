// The processor load over half a second, from xrt's per-processor time counters.
#pragma once
#include <cstdint>

class CKMTSystemInfo {
public:
    CKMTSystemInfo() = default;
    virtual ~CKMTSystemInfo();
    CKMTSystemInfo(const CKMTSystemInfo&) = delete;
    CKMTSystemInfo& operator=(const CKMTSystemInfo&) = delete;

    // Load in percent of all processors; takes about 500 ms.
    int GetCPUUsage();

    // The size of one processor's sample record.
    static constexpr int kSampleRecordBytes = 56;

private:
    uint8_t* m_pSamples = nullptr;  // the current set, then the previous one
    int32_t m_nCpuCount = 0;
    int32_t m_nSampleBytes = 0;
};
