#include "decoder/ZQADecoder.h"

#include <cstring>

#include "graph/Decoder.h"
#include "os/AutoLock.h"
#include "os/OsMemory.h"

CZQADecoder::CZQADecoder(CDecoder* owner, uint32_t index, uint32_t codec, int32_t port)
    : m_nCodec(codec), m_nPort(port), m_nIndex(index), m_pOwner(owner)
{
    m_hCodec = nullptr;
    m_pPcm = nullptr;
    m_pWork = nullptr;
    OS_InitLock(&m_csLock);
    ResetFields();
}

CZQADecoder::~CZQADecoder()
{
    FreeCodec();
    OS_DeleteLock(&m_csLock);
}

void CZQADecoder::ResetFields()
{
    m_nFlags = 4;
    m_nRecreate = 1;
    m_nG726Reset = 0;
    m_nOutputAnnounced = 0;
    m_nPending = 0;
    m_nChannels = 1;
    m_pEntry = nullptr;
    {
        CAutoLock lock(&m_csLock);
        m_pUser = nullptr;
        m_pfnDecode = nullptr;
    }
    std::memset(&m_stInfo, 0, sizeof(m_stInfo));
    std::memset(&m_stPara, 0, sizeof(m_stPara));
    std::memset(&m_stIo, 0, sizeof(m_stIo));
}

void CZQADecoder::FreeCodec()
{
    OS_AlignedFree(m_pPcm);
    m_pPcm = nullptr;
    OS_AlignedFree(m_pWork);
    m_pWork = nullptr;
    m_hCodec = nullptr;
    m_nPending = 0;
}

uint32_t CZQADecoder::CreateCodec()
{
    FreeCodec();
    const AUDIO_CODEC_ENTRY* e = FindAudioCodec(m_nCodec);
    if (!e)
        return QD_ERR_STATE;
    if (!e->pfnGetMemSize)
        return QD_ERR_NOT_SUPPORTED;

    AUDIODEC_PARAM param;
    AUDIODEC_MEMTAB mem;
    std::memset(&param, 0, sizeof(param));
    std::memset(&mem, 0, sizeof(mem));
    param.nBitRate = e->nBitRate;
    if (e->nBitRate == -1)
        param.nBitRate = m_stPara.nBitRate;
    else if (e->nBitRate == -2)
        param.nBitRate = (m_stPara.nBitRate == 24000 || m_stPara.nBitRate == 32000) ? m_stPara.nBitRate : 16000;
    if (e->pfnGetMemSize(&param, &mem) != AUDIODEC_OK)
        return QD_ERR_DECODE;
    m_pPcm = static_cast<uint8_t*>(OS_AlignedMalloc(PCM_BUFFER_SIZE, 64));
    if (!m_pPcm)
        return QD_ERR_NO_MEMORY;
    if (mem.nSize) {
        m_pWork = OS_AlignedMalloc(mem.nSize, mem.nAlignment ? mem.nAlignment : 4);
        if (!m_pWork) {
            FreeCodec();
            return QD_ERR_NO_MEMORY;
        }
    }
    mem.pBase = m_pWork;
    void* handle = nullptr;
    if (e->pfnCreate(&param, &mem, &handle) != AUDIODEC_OK || (e->bNeedsHandle && !handle)) {
        FreeCodec();
        return QD_ERR_DECODE;
    }
    m_hCodec = handle;
    m_pEntry = e;
    m_nG726Reset = (m_nCodec & 0xFFF0) == 0x7260 ? 1 : 0;
    return QD_OK;
}

uint32_t CZQADecoder::DecodeOneFrame(const uint8_t* data, uint32_t length, uint32_t* produced)
{
    const AUDIO_CODEC_ENTRY* e = m_pEntry;
    std::memset(&m_stIo, 0, sizeof(m_stIo));
    uint32_t consumed = 0;
    uint32_t total = 0;
    uint32_t result = QD_OK;
    uint32_t channels = 1;
    while (consumed < length) {
        // The codec writes its whole output at once: the room is checked first.
        if (PCM_BUFFER_SIZE - total < e->nMaxOutput) {
            *produced = total;
            return QD_ERR_DECODE;
        }
        m_stIo.pInput = data + consumed;
        m_stIo.nInputLen = length - consumed;
        m_stIo.pOutput = reinterpret_cast<int16_t*>(m_pPcm + total);
        m_stIo.nConsumed = 0;
        m_stIo.nProduced = 0;
        m_stIo.nLaw = (int32_t)(m_nCodec & 0xFFFF) - 0x7110;
        m_stIo.nReset = (int32_t)m_nG726Reset;
        if (e->pfnDecode(m_hCodec, &m_stIo) != AUDIODEC_OK) {
            result = QD_ERR_DECODE;
            break;
        }
        m_nG726Reset = 0;
        if (m_stIo.nConsumed == 0 && m_stIo.nProduced == 0) {
            // A call that makes no progress would repeat for ever.
            result = QD_ERR_DECODE;
            break;
        }
        if (m_stIo.nConsumed > length - consumed || m_stIo.nProduced > e->nMaxOutput) {
            result = QD_ERR_DECODE;
            break;
        }
        consumed += m_stIo.nConsumed;
        total += m_stIo.nProduced;
        if (e->bReportsChannels && m_stIo.nProduced && (m_stIo.nChannels == 1 || m_stIo.nChannels == 2))
            channels = m_stIo.nChannels;
        if (total > PCM_FRAME_LIMIT) {
            *produced = total;
            return QD_ERR_DECODE;
        }
        if (m_stIo.nConsumed == 0)
            break;
    }
    *produced = total;
    m_nChannels = channels;
    return total ? QD_OK : result;
}

uint32_t CZQADecoder::Send()
{
    uint32_t r = m_pOwner ? m_pOwner->OutputData(m_nIndex, m_pPcm, m_stInfo.nPcmLength, &m_stInfo) : QD_ERR_NO_OBJECT;
    if (r == QD_ERR_QUEUE_FULL) {
        m_nPending = 1;
        return QD_ERR_AUDIO_FULL;
    }
    m_nPending = 0;
    return r;
}

uint32_t CZQADecoder::InputData(const uint8_t* data, uint32_t length, void* frameInfo)
{
    if (!data || !length || !frameInfo) {
        if (!m_nPending || !m_pPcm)
            return QD_OK;
        return Send();
    }
    const AUDIO_PARA* para = static_cast<const AUDIO_PARA*>(frameInfo);
    uint32_t code = m_nCodec & 0xFFFF;
    bool g711 = code == AUDIO_TYPE_G711U || code == AUDIO_TYPE_G711A;
    if (!g711 && (para->nChannels < 1 || para->nChannels > 2 || para->nSampleRate == 0 || para->nBitRate == 0))
        return QD_ERR_PARAM;
    m_stPara = *para;

    if (m_nRecreate) {
        uint32_t r = CreateCodec();
        if (r != QD_OK)
            return r;
        m_nRecreate = 0;
    }
    if (!(m_nFlags & DECODE_AUDIO))
        return QD_OK;

    uint32_t produced = 0;
    uint32_t r = DecodeOneFrame(data, length, &produced);
    if (r != QD_OK)
        return r;
    // A new block replaces one still waiting.
    m_nPending = 0;

    if (!m_nOutputAnnounced && m_pOwner) {
        const uint16_t type = MEDIA_PCM;
        m_pOwner->CreateOutput(m_nIndex, &type);
        m_nOutputAnnounced = 1;
    }

    const AUDIO_CODEC_ENTRY* e = m_pEntry;
    m_stInfo.wFormatTag = 1;
    m_stInfo.nChannels = (uint16_t)m_nChannels;
    m_stInfo.nSamplesPerSec = e->nFixedRate ? e->nFixedRate : (uint32_t)m_stPara.nSampleRate;
    m_stInfo.wBitsPerSample = (uint16_t)(e->nFixedBits ? e->nFixedBits : (uint32_t)m_stPara.nBitsPerSample);
    m_stInfo.nBlockAlign = (uint16_t)(m_stInfo.nChannels * m_stInfo.wBitsPerSample / 8);
    m_stInfo.nAvgBytesPerSec = m_stInfo.nBlockAlign * m_stInfo.nSamplesPerSec;
    m_stInfo.nPcmLength = (uint16_t)produced;
    m_stInfo.nTimeStamp = m_stPara.nTimeStamp;

    {
        CAutoLock lock(&m_csLock);
        if (m_pfnDecode) {
            QD_FRAME_INFO info;
            std::memset(&info, 0, sizeof(info));
            info.nType = 101;
            info.nLength = (int32_t)produced;
            info.nFrameNum = -1;
            info.nTimeStamp = (int32_t)m_stPara.nTimeStamp;
            info.nFramePeriod = m_stPara.nDuration;
            info.nWidth = m_stInfo.nChannels;
            info.nHeight = (int32_t)m_stInfo.nSamplesPerSec;
            info.nBits = m_stInfo.wBitsPerSample;
            info.pData = m_pPcm;
            m_pfnDecode(m_pOwner ? m_pOwner->GetPlayer() : nullptr, &info, m_pUser, (int32_t)m_nIndex);
        }
    }
    if (m_nFlags & DECODE_AUDIO_CB_ONLY)
        return QD_OK;
    return Send();
}

uint32_t CZQADecoder::SetDecodeType(uint32_t flags)
{
    m_nFlags = flags;
    return QD_OK;
}

uint32_t CZQADecoder::RegisterDecodeCB(QD_DECODE_CB cb, void* user)
{
    CAutoLock lock(&m_csLock);
    m_pfnDecode = cb;
    m_pUser = user;
    return QD_OK;
}

uint32_t CZQADecoder::ResetBuffer() { return QD_OK; }

uint32_t CZQADecoder::Close()
{
    FreeCodec();
    ResetFields();
    return QD_OK;
}
