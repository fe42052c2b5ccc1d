#include "demux/BufferedFileDemux.h"

#include <cstring>
#include <new>

#include "demux/IDemuxSource.h"

CBufferedFileDemux::~CBufferedFileDemux() { FreeBuffer(); }

uint32_t CBufferedFileDemux::AllocateBuffer()
{
    FreeBuffer();
    m_pBuffer = new (std::nothrow) uint8_t[INPUT_BUFFER_SIZE];
    return m_pBuffer ? DEMUX_OK : DEMUX_ERR_NO_MEMORY;
}

void CBufferedFileDemux::FreeBuffer()
{
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
    m_nDataEnd = 0;
}

uint32_t CBufferedFileDemux::SetMediaHeader(const uint8_t* header)
{
    if (!header)
        return DEMUX_ERR_PARAM;
    std::memcpy(m_byHeader, header, MEDIA_HEADER_SIZE);
    return DEMUX_OK;
}

uint32_t CBufferedFileDemux::InputData(const uint8_t* data, uint32_t count)
{
    if (!m_pBuffer || !data)
        return DEMUX_ERR_PARAM;
    if (count > INPUT_BUFFER_SIZE - m_nDataEnd)
        return DEMUX_ERR_FULL;
    std::memcpy(m_pBuffer + m_nDataEnd, data, count);
    m_nDataEnd += count;
    return DEMUX_OK;
}
