#include "source/StreamSource.h"

#include <cstring>

#include "graph/ErrorCodes.h"
#include "graph/Source.h"
#include "os/AutoLock.h"
#include "source/SourceBuffer.h"
#include "splitter/ByteOrder.h"

enum : uint32_t { STREAM_BUFFER_MIN = 51200, STREAM_BUFFER_MAX = 102400000 };

CStreamSource::CStreamSource(CSource* owner, uint32_t index, uint32_t value)
    : m_nValue(value), m_nIndex(index), m_pOwner(owner)
{
    OS_InitLock(&m_cs);
}

CStreamSource::~CStreamSource()
{
    Close();
    m_pOwner = nullptr;
    m_pBuffer = nullptr;
    OS_DeleteLock(&m_cs);
}

void CStreamSource::ClearState()
{
    m_nOpened = m_nOlderForm = m_nHeaderDelivered = m_nSystemFormat = 0;
    m_nEndOfStream = 0;
    std::memset(m_byHeader, 0, sizeof(m_byHeader));
    std::memset(&m_stAudio, 0, sizeof(m_stAudio));
    std::memset(&m_stVideo, 0, sizeof(m_stVideo));
}

uint32_t CStreamSource::OpenStream(QD_STREAM_DATA* data, uint32_t* streamCount)
{
    if (!data || !data->pData || !streamCount || data->nType != 0)
        return QD_ERR_PARAM;
    if (data->nLength < (int32_t)MEDIA_HEADER_SIZE)
        return QD_ERR_PARAM;
    MEDIA_HEADER_DESC desc;
    uint32_t r = ReadMediaHeaderDesc(data->pData, (uint32_t)data->nLength, &desc);
    if (r != QD_OK)
        return r;

    CAutoLock lock(&m_cs);
    ClearState();
    m_nOlderForm = (uint32_t)desc.nOlderForm;
    m_nSystemFormat = desc.nSystemFormat;
    std::memcpy(m_byHeader, data->pData, MEDIA_HEADER_SIZE);
    *streamCount = 1;

    int prefix = m_nSystemFormat == SYSTEM_FORMAT_RTP;
    if (!m_pBuffer) {
        if (!m_pOwner)
            return QD_ERR_STATE;
        m_pBuffer = m_pOwner->GetStreamBuffer(m_nIndex);
        if (!m_pBuffer)
            return QD_ERR_NO_MEMORY;
        if (prefix)
            m_pBuffer->SetLengthPrefix(1);
    } else {
        m_pBuffer->Reset();
        m_pBuffer->SetLengthPrefix(prefix);
    }
    r = m_pBuffer->InputData(data->pData, (uint32_t)data->nLength);
    if (r != QD_OK)
        return r;
    m_nOpened = 1;
    uint16_t type = (uint16_t)m_nSystemFormat;
    return m_pOwner->CreateOutput(m_nIndex, &type);
}

uint32_t CStreamSource::InputData(QD_STREAM_DATA* data)
{
    CAutoLock lock(&m_cs);
    if (!data)
        return QD_ERR_PARAM;
    if (data->nLength == -1 && !data->pData) {
        m_nEndOfStream = 1;
        return QD_OK;
    }
    if (!m_pOwner)
        return QD_ERR_STATE;
    if (!data->pData || data->nLength <= 0)
        return QD_ERR_PARAM;
    if (!m_pBuffer || !m_nOpened)
        return QD_ERR_STATE;
    return m_pBuffer->InputData(data->pData, (uint32_t)data->nLength);
}

uint32_t CStreamSource::ReadData()
{
    CAutoLock lock(&m_cs);
    if (!m_pBuffer || !m_nOpened || !m_pOwner)
        return QD_ERR_STATE;
    CBaseOutput* out = m_pOwner->GetOutput(m_nIndex);
    if (!out)
        return QD_ERR_STATE;

    if (!m_nHeaderDelivered) {
        uint8_t block[4 + MEDIA_HEADER_SIZE];
        uint32_t n = 0;
        if (m_nSystemFormat == SYSTEM_FORMAT_RTP) {
            WriteLE32(block, MEDIA_HEADER_SIZE);
            n = 4;
        }
        std::memcpy(block + n, m_byHeader, MEDIA_HEADER_SIZE);
        n += MEDIA_HEADER_SIZE;
        uint32_t left = n;
        out->OutputData(block, n, &left);
        m_nHeaderDelivered = 1;
    }

    uint8_t* data = nullptr;
    uint32_t length = 0;
    m_pBuffer->GetData(&data, &length);
    uint32_t r = QD_ERR_NEED_DATA;
    if (data && length > 0) {
        uint32_t left = length;
        r = out->OutputData(data, length, &left);
        if (left <= length)
            m_pBuffer->Consume(length - left);
    }
    if (m_nEndOfStream && (length == 0 || r == QD_ERR_NEED_DATA)) {
        m_pBuffer->Reset();
        return QD_ERR_STREAM_END;
    }
    return r;
}

uint32_t CStreamSource::GetStreamInfo(STREAM_INFO* info)
{
    if (!info)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    MEDIA_HEADER_DESC d;
    if (ReadMediaHeaderDesc(m_byHeader, MEDIA_HEADER_SIZE, &d) != QD_OK) {
        // Not opened: nothing to describe.
        info->nSystemFormat = m_nSystemFormat;
        return QD_OK;
    }
    info->nSystemFormat = d.nSystemFormat;
    if (d.nHasVideo) {
        m_stVideo.nCodec = d.nVideoCodec;
        info->nVideoCount = 1;
        info->pVideo[0] = &m_stVideo;
    } else {
        info->nVideoCount = 0;
    }
    if (d.nHasAudio) {
        m_stAudio.nCodec = d.nAudioCodec;
        m_stAudio.nChannels = d.nChannels;
        m_stAudio.nBitsPerSample = d.nBitsPerSample;
        m_stAudio.nSampleRate = d.nSampleRate;
        m_stAudio.nBitRate = d.nBitRate;
        info->nAudioCount = 1;
        info->pAudio[0] = &m_stAudio;
    } else {
        info->nAudioCount = 0;
    }
    return QD_OK;
}

uint32_t CStreamSource::SetBufferValue(uint32_t kind, uint32_t size)
{
    if (kind != 0)
        return QD_ERR_NOT_SUPPORTED;
    if (size < STREAM_BUFFER_MIN || size > STREAM_BUFFER_MAX)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    if (!m_pBuffer || size == m_pBuffer->GetSize())
        return QD_OK;
    return m_pBuffer->Resize(size);
}

uint32_t CStreamSource::GetBufferValue(uint32_t kind, uint32_t* value)
{
    CAutoLock lock(&m_cs);
    if (!m_pBuffer)
        return QD_ERR_STATE;
    if (!value)
        return QD_ERR_PARAM;
    if (kind == 0) {
        *value = m_pBuffer->GetSize();
        return QD_OK;
    }
    if (kind != 1)
        return QD_ERR_NOT_SUPPORTED;
    uint8_t* data = nullptr;
    uint32_t length = 0;
    m_pBuffer->GetData(&data, &length);
    *value = (data && IsDataComplete(m_nSystemFormat, data, length)) ? length : 0;
    return QD_OK;
}

uint32_t CStreamSource::ResetBuffer(uint32_t)
{
    CAutoLock lock(&m_cs);
    if (m_pBuffer)
        m_pBuffer->Reset();
    return QD_OK;
}

uint32_t CStreamSource::AccessBuffer(SOURCE_ACCESS* access, uint32_t flag)
{
    CAutoLock lock(&m_cs);
    if (!m_pBuffer)
        return QD_ERR_STATE;
    if (!access || !access->pCmd || flag != 0)
        return QD_ERR_PARAM;
    switch (access->pCmd->nCommand) {
    case 1:
        m_pBuffer->Consume(access->pCmd->nCount);
        return QD_OK;
    case 0:
        m_pBuffer->Consume(access->pCmd->nCount);
        m_pBuffer->GetData(&access->pData, &access->nLength);
        return QD_OK;
    default:
        return QD_ERR_PARAM;
    }
}

uint32_t CStreamSource::Close()
{
    CAutoLock lock(&m_cs);
    if (m_pBuffer)
        m_pBuffer->Reset();
    ClearState();
    return QD_OK;
}

uint32_t CStreamSource::Release()
{
    Close();
    return QD_OK;
}

namespace {
bool IsGroupTypeWord(uint32_t t)
{
    return (t >= 0x1001 && t <= 0x1008) || t == 0x2001 || t == 0x3001 || t == 0x4001 || t == 0x5001 || t == 0x6001;
}
bool IsCompletenessBlockType(uint32_t t)
{
    return (t >= 0x1001 && t <= 0x1005) || (t >= 0x2001 && t <= 0x2002) || (t >= 0x3001 && t <= 0x3005);
}
} // namespace

bool CStreamSource::IsDataComplete(uint32_t format, const uint8_t* d, uint32_t n)
{
    switch (format) {
    case SYSTEM_FORMAT_PS: {
        if (n < 4 || d[0] != 0 || d[1] != 0 || d[2] != 1)
            return false;
        if (d[3] == 0xBA)
            return n >= 14 && n >= 14u + (d[13] & 7);
        if (d[3] >= 0xBB)
            return n >= 6 && n >= 6u + (((uint32_t)d[4] << 8) | d[5]);
        return false;
    }
    case SYSTEM_FORMAT_TS:
        return n >= 188 && d[0] == 0x47;
    case SYSTEM_FORMAT_MAKER: {
        if (n < 48)
            return false;
        uint32_t w12 = ReadLE32(d + 12);
        if (ReadLE32(d) != 1 || (w12 != 0x1000 && w12 != 0x1001) || !IsGroupTypeWord(ReadLE32(d + 24)))
            return true; // not a group start
        uint32_t blocks = ReadLE32(d + 16) - 0x1000;
        uint64_t pos = 48;
        for (uint32_t i = 0; i < blocks; ++i) {
            if (n - pos < 20)
                return false;
            if (!IsCompletenessBlockType(ReadLE16(d + pos)))
                return true;
            uint32_t len = ReadLE32(d + pos + 16);
            if (len > n - pos - 20)
                return false;
            pos += 20 + (uint64_t)len;
        }
        return true;
    }
    default:
        return true;
    }
}
