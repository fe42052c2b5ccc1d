// The demultiplexer source of the maker's group-stream recordings: scans the
// head and the tail of the file for its stream description and indexes every
// video key group on its index thread. Offsets are 64-bit throughout, so
// files of 4 GiB and more open and index.
#pragma once
#include <cstdint>

#include "demux/DemuxFileSource.h"
#include "demux/OrvGroupRules.h"

class COrvSource : public CDemuxFileSource {
public:
    COrvSource() = default;
    ~COrvSource() override;

    uint32_t GetFrameRange(uint32_t* firstLow, uint32_t* firstHigh, uint32_t* lastLow, uint32_t* lastHigh) override;

protected:
    uint32_t BuildStreamInfo(STREAM_INFO* out) override;
    void IndexThread() override;

private:
    enum ScanEnd { SCAN_FOUND, SCAN_END, SCAN_STOPPED };
    struct Group {
        const uint8_t* p;
        uint32_t size;
        uint64_t offset;
    };

    uint32_t ScanHead();
    void ScanTail();
    bool AddKeyFrame(const uint8_t* group, uint64_t offset, uint32_t size);
    void Resynchronise();
    // Next valid group, refilling and resynchronising as needed.
    ScanEnd NextGroup(Group* g, bool stoppable);

    ORV_PARSE_STATE m_stParse{};
    uint32_t m_nFirstFrame = 0, m_nLastFrame = 0;
    uint32_t m_nFirstTime = 0, m_nLastTime = 0;
    uint32_t m_nCurrentFrame = 0, m_nPreviousFrame = 0;
    uint32_t m_nAudioSeen = 0;
    QD_SYSTEM_TIME m_stStartDate{};
    QD_SYSTEM_TIME m_stEndDate{};
};
