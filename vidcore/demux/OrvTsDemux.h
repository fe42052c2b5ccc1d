// The file demultiplexer of transport-stream recordings: hands out each
// frame as the run of 188-byte packets it stands in, from the first packet
// after the previous frame to the last one before the next.
#pragma once
#include <cstdint>

#include "demux/IFileDemux.h"
#include "demux/TsFrameRules.h"
#include "source/MediaHeader.h"

class COrvTSDemux : public IFileDemux {
public:
    enum : uint32_t { INPUT_BUFFER_SIZE = 0x100000 };

    COrvTSDemux();
    ~COrvTSDemux() override;
    COrvTSDemux(const COrvTSDemux&) = delete;
    COrvTSDemux& operator=(const COrvTSDemux&) = delete;

    uint32_t Create() override;
    uint32_t Release() override;
    uint32_t SetMediaHeader(const uint8_t* header) override;
    uint32_t InputData(const uint8_t* data, uint32_t count) override;
    uint32_t GetFrame(DEMUX_FRAME_INFO* frame) override;
    uint32_t Reset() override;

private:
    uint32_t Deliver(DEMUX_FRAME_INFO* f);
    void Compact();

    uint8_t* m_pBuffer = nullptr;
    uint32_t m_nFrameStart = 0;
    uint32_t m_nScan = 0;
    uint32_t m_nDataEnd = 0;
    uint32_t m_nFrameSize = 0;
    uint32_t m_nFrameComplete = 0;
    uint32_t m_nHeaderDelivered = 0;
    TS_FRAME_STATE m_stState;
    uint8_t m_byHeader[MEDIA_HEADER_SIZE] = {};
};
