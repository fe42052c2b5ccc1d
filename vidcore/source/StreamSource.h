// The source of a pushed stream: the caller's thread appends bytes with
// InputData, the decode thread hands them to the splitter with ReadData.
#pragma once
#include <cstdint>

#include "os/OsLock.h"
#include "source/ISource.h"
#include "source/MediaHeader.h"

class CSource;
class CSourceBuffer;

class CStreamSource : public ISource {
public:
    CStreamSource(CSource* owner, uint32_t index, uint32_t value);
    ~CStreamSource() override;
    CStreamSource(const CStreamSource&) = delete;
    CStreamSource& operator=(const CStreamSource&) = delete;

    uint32_t OpenStream(QD_STREAM_DATA* header, uint32_t* streamCount) override;
    uint32_t Close() override;
    uint32_t ReadData() override;
    uint32_t InputData(QD_STREAM_DATA* data) override;
    uint32_t GetStreamInfo(STREAM_INFO* info) override;
    uint32_t SetBufferValue(uint32_t kind, uint32_t size) override;
    uint32_t GetBufferValue(uint32_t kind, uint32_t* value) override;
    uint32_t ResetBuffer(uint32_t kind) override;
    uint32_t AccessBuffer(SOURCE_ACCESS* access, uint32_t flag) override;
    uint32_t Release() override;

    // Whether buffered bytes of a system format hold a whole unit: a PS pack
    // or packet, a TS packet, a group of the maker's stream.
    static bool IsDataComplete(uint32_t systemFormat, const uint8_t* data, uint32_t length);

private:
    void ClearState();

    uint32_t m_nOpened = 0;
    uint32_t m_nOlderForm = 0;
    uint32_t m_nHeaderDelivered = 0;
    uint32_t m_nSystemFormat = 0;
    uint32_t m_nValue;       // handed over by the source module, unused
    uint32_t m_nIndex;
    CSource* m_pOwner;       // not owned
    CSourceBuffer* m_pBuffer = nullptr; // borrowed from the owner
    STREAM_AUDIO_INFO m_stAudio{};
    uint8_t m_byHeader[MEDIA_HEADER_SIZE] = {};
    STREAM_VIDEO_INFO m_stVideo{};
    OS_CRITICAL_SECTION m_cs;
    uint32_t m_nEndOfStream = 0;
};
