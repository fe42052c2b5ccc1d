// What the file demultiplexers (group stream, program stream, transport
// stream) share: the 1 MB input buffer that file reads are appended to, and
// the media header of the file.
#pragma once
#include <cstdint>

#include "demux/IFileDemux.h"
#include "source/MediaHeader.h"

class CBufferedFileDemux : public IFileDemux {
public:
    enum : uint32_t { INPUT_BUFFER_SIZE = 0x100000 };

    CBufferedFileDemux() = default;
    ~CBufferedFileDemux() override;
    CBufferedFileDemux(const CBufferedFileDemux&) = delete;
    CBufferedFileDemux& operator=(const CBufferedFileDemux&) = delete;

    uint32_t SetMediaHeader(const uint8_t* header) override;
    // Appends whole: refused when it does not fit behind the unread data.
    uint32_t InputData(const uint8_t* data, uint32_t count) override;

protected:
    // A fresh buffer (the old one freed); 0 or DEMUX_ERR_NO_MEMORY.
    uint32_t AllocateBuffer();
    void FreeBuffer();

    uint8_t* m_pBuffer = nullptr;
    uint32_t m_nDataEnd = 0;
    uint8_t m_byHeader[MEDIA_HEADER_SIZE] = {};
};
