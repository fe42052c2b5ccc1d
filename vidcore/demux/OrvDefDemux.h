// The file demultiplexer of the maker's group stream: hands out the blocks of
// every group from the first video key group on, each as it stands in the
// file (the first block of a group with its group header in front).
#pragma once
#include <cstdint>

#include "demux/BufferedFileDemux.h"
#include "demux/OrvGroupRules.h"

class COrvDefDemux : public CBufferedFileDemux {
public:
    COrvDefDemux() = default;
    ~COrvDefDemux() override;

    uint32_t Create() override;
    uint32_t Release() override;
    uint32_t GetFrame(DEMUX_FRAME_INFO* frame) override;
    uint32_t Reset() override;

private:
    bool NextGroup();
    void Compact();

    uint32_t m_nGroupStart = 0;  // current group, or the parse position
    uint32_t m_nGroupSize = 0;
    uint32_t m_nBlockOffset = 0; // of the next block, from the group start
    uint32_t m_nBlocks = 0;
    uint32_t m_nNextBlock = 0;
    uint32_t m_nInGroup = 0;     // 1 while a group's blocks are being handed out
    uint32_t m_nKeySeen = 0;
    uint32_t m_nHeaderDelivered = 0;
    ORV_PARSE_STATE m_stParse{};
};
