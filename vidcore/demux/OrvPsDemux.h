// The file demultiplexer of program-stream recordings: hands out each frame
// as the run of units it stands in (pack header, map, PES packets), a frame
// ending with the packet whose flag byte marks its end.
#pragma once
#include <cstdint>

#include "demux/BufferedFileDemux.h"
#include "demux/PsFrameRules.h"

class COrvPSDemux : public CBufferedFileDemux {
public:
    COrvPSDemux() = default;
    ~COrvPSDemux() override;

    uint32_t Create() override;
    uint32_t Release() override;
    uint32_t GetFrame(DEMUX_FRAME_INFO* frame) override;
    uint32_t Reset() override;
    uint32_t EndOfData() override;
    uint32_t InputData(const uint8_t* data, uint32_t count) override;

private:
    // A frame complete at the scan position: false when more data is needed.
    bool ParseFrame();
    void Bookkeeping(PS_FRAME_STATE& s);
    void Deliver(const PS_FRAME_STATE& r, uint32_t start, uint32_t end, DEMUX_FRAME_INFO* f);
    void Compact();

    uint32_t m_nFrameStart = 0, m_nFrameEnd = 0;
    uint32_t m_nScan = 0;
    uint32_t m_nHeld = 0, m_nHeldStart = 0, m_nHeldEnd = 0;
    uint32_t m_nPending = 0;
    uint32_t m_nEnded = 0;  // no more data: a held frame goes out as it is
    uint32_t m_nBWait = 0, m_nRefFrame = 0, m_nDateRefPts = 0;
    uint32_t m_nHeaderDelivered = 0;
    PS_FRAME_STATE m_stCur{}, m_stHeld{};
};
