/*
 * Measures processor load by reading the per-processor time counters twice, 500 ms apart, and
 * averaging the busy share of the growth. One buffer holds both sample sets and is kept between
 * calls, as is the processor count. The caller's thread is blocked during the wait.
 */
#include "KMTSystemInfo.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "xrt/XrtBase.h"
#include "xrt/XrtFile.h"

namespace {

// The records are read by byte offset, so a different size would put every processor after the
// first out of place.
static_assert(sizeof(XRT_CPU_PERF_T) == CKMTSystemInfo::kSampleRecordBytes, "one processor's sample record");

// Copying the bytes avoids reading an int64_t through a pointer that was declared as bytes.
int64_t Counter(const uint8_t* record, size_t offset)
{
    int64_t v;
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}

// The mean load of the processors between two sample sets.
int LoadBetween(const uint8_t* now, const uint8_t* before, int count)
{
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t* n = now + static_cast<size_t>(i) * CKMTSystemInfo::kSampleRecordBytes;
        const uint8_t* b = before + static_cast<size_t>(i) * CKMTSystemInfo::kSampleRecordBytes;
        const double totalNow = double(Counter(n, 8)) + double(Counter(n, 16)) + double(Counter(n, 24)) + double(Counter(n, 32));
        const double totalBefore = double(Counter(b, 8)) + double(Counter(b, 16)) + double(Counter(b, 24)) + double(Counter(b, 32));
        const double total = totalNow - totalBefore;
        const double idle = double(Counter(n, 0)) - double(Counter(b, 0));
        // Counters that did not move would mean dividing by zero. Such a processor adds nothing
        // but still counts in the mean: 400 more with 100 idle is 75, and with one unmoved
        // processor beside it the result is 37.
        if (total != 0)
            sum += (total - idle) * 100.0 / total;
    }
    return static_cast<int>(sum / (count > 0 ? count : 1));
}

}  // namespace

CKMTSystemInfo::~CKMTSystemInfo() { std::free(m_pSamples); }

int CKMTSystemInfo::GetCPUUsage()
{
    if (!m_pSamples) {
        m_nCpuCount = XRT_GetCPUNumber();
        const int64_t bytes = int64_t(m_nCpuCount) * kSampleRecordBytes;
        // Both sets together must fit a signed 32-bit size. The product is formed in 64 bits, so a
        // huge count can't overflow before this test.
        if (m_nCpuCount < 0 || bytes > std::numeric_limits<int32_t>::max() / 2)
            return 100;
        m_nSampleBytes = static_cast<int32_t>(bytes);
        // One byte more, so that a count of 0 still holds a buffer.
        m_pSamples = static_cast<uint8_t*>(std::malloc(2 * static_cast<size_t>(m_nSampleBytes) + 1));
        if (!m_pSamples)
            return 100;
    }
    uint8_t* current = m_pSamples;
    uint8_t* previous = m_pSamples + m_nSampleBytes;
    std::memset(m_pSamples, 0, 2 * static_cast<size_t>(m_nSampleBytes));

    int first = 0;
    uint32_t len = static_cast<uint32_t>(m_nSampleBytes);
    // The previous set is all zero here, so this first figure covers the counters' whole run. It
    // is returned only if the second reading fails.
    if (XRT_GetCPUPerformance(current, &len) == 0) {
        first = LoadBetween(current, previous, m_nCpuCount);
        std::memcpy(previous, current, static_cast<size_t>(m_nSampleBytes));
    }
    XRT_Sleep(500);
    // The length is passed by address and may have been changed by the first call, so it is set
    // again.
    len = static_cast<uint32_t>(m_nSampleBytes);
    if (XRT_GetCPUPerformance(current, &len) != 0)
        return first;
    return LoadBetween(current, previous, m_nCpuCount);
}
