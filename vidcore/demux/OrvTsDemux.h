// The file demultiplexer of transport-stream recordings: hands out each
// frame as the run of 188-byte packets it stands in, from the first packet
// after the previous frame to the last one before the next.
#pragma once
#include <cstdint>

#include "demux/BufferedFileDemux.h"
#include "demux/TsFrameRules.h"

class COrvTSDemux : public CBufferedFileDemux {
public:
    COrvTSDemux();
    ~COrvTSDemux() override;

    uint32_t Create() override;
    uint32_t Release() override;
    uint32_t GetFrame(DEMUX_FRAME_INFO* frame) override;
    uint32_t Reset() override;
    uint32_t EndOfData() override;

private:
    uint32_t Deliver(DEMUX_FRAME_INFO* f);
    void Compact();

    uint32_t m_nFrameStart = 0;
    uint32_t m_nScan = 0;
    uint32_t m_nFrameSize = 0;
    uint32_t m_nFrameComplete = 0;
    uint32_t m_nEnded = 0;  // the frame collected last is complete
    uint32_t m_nHeaderDelivered = 0;
    TS_FRAME_STATE m_stState;
};
