#include "graph/Decoder.h"

#include <new>

#include "decoder/OrvIntelDec.h"
#include "decoder/ZQADecoder.h"
#include "decoder/ZQVDecoder.h"
#include "graph/ErrorCodes.h"

uint32_t CDecoderInput::InputData(const uint8_t* data, uint32_t length, void* frameInfo)
{
    IDecoder* dec = m_pOwner->GetDecoder(m_wMediaType, m_nIndex);
    return dec ? dec->InputData(data, length, frameInfo) : QD_ERR_STATE;
}

uint32_t CDecoderOutput::OutputData(const uint8_t* data, uint32_t length, void* frameInfo)
{
    if (!m_pConnected)
        return QD_ERR_STATE;
    return m_pConnected->InputData(data, length, frameInfo);
}

bool ApplyDecodeType(uint32_t decodeType, uint32_t* flags)
{
    // Bits each decode type sets and clears.
    static const struct {
        uint32_t set, clear;
    } kTable[15] = {
        {DECODE_VIDEO | DECODE_AUDIO, DECODE_KEY_ONLY | DECODE_SKIP_B1 | DECODE_SKIP_B2},
        {0, DECODE_VIDEO | DECODE_AUDIO | DECODE_KEY_ONLY},
        {DECODE_VIDEO, DECODE_KEY_ONLY | DECODE_SKIP_B1 | DECODE_SKIP_B2},
        {0, DECODE_VIDEO | DECODE_KEY_ONLY},
        {DECODE_AUDIO, 0},
        {0, DECODE_AUDIO},
        {DECODE_VIDEO | DECODE_KEY_ONLY, 0},
        {DECODE_VIDEO | DECODE_SKIP_B1, DECODE_SKIP_B2},
        {DECODE_VIDEO | DECODE_SKIP_B1 | DECODE_SKIP_B2, 0},
        {DECODE_WAIT_KEY, 0},
        {0, DECODE_WAIT_KEY},
        {DECODE_AUDIO_CB_ONLY, 0},
        {0, DECODE_AUDIO_CB_ONLY},
        {DECODE_WATERMARK, 0},
        {0, DECODE_WATERMARK},
    };
    if (decodeType > 14 || !flags)
        return false;
    *flags = (*flags | kTable[decodeType].set) & ~kTable[decodeType].clear;
    return true;
}

CDecoder::CDecoder(IModuleOwner* owner, int32_t port) : m_nPort(port), m_pOwner(owner)
{
    for (uint32_t i = 0; i < MODULE_PIN_COUNT; ++i)
        ResetPin(i);
}

CDecoder::~CDecoder() { ReleaseDecoders(); }

void CDecoder::ResetPin(uint32_t i)
{
    m_nCodec[i] = 0;
    m_nFlags[i] = DECODE_FLAGS_INITIAL;
    m_pDecodeUser[i] = nullptr;
    m_pfnDecode[i] = nullptr;
    m_nOption0Set[i] = m_nOption1Set[i] = 0;
    m_nOption0[i] = m_nOption1[i] = 0;
}

CBaseInput* CDecoder::GetInput(uint32_t index) { return m_Inputs.Get(this, index); }

CBaseOutput* CDecoder::GetOutput(uint32_t index) { return m_Outputs.Get(this, index); }

IDecoder* CDecoder::NewVideoAdapter(uint32_t index, uint32_t codec)
{
    return new (std::nothrow) CZQVDecoder(this, index, codec, m_nPort);
}

IDecoder* CDecoder::NewAudioAdapter(uint32_t index, uint32_t codec)
{
    return new (std::nothrow) CZQADecoder(this, index, codec, m_nPort);
}

IDecoder* CDecoder::NewPrivateAdapter(uint32_t index)
{
    return new (std::nothrow) COrvIntelDec(this, index);
}

IDecoder* CDecoder::GetDecoder(uint32_t codec, uint32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mxAdapters);
    if (index >= MODULE_PIN_COUNT)
        return nullptr;
    if (m_pAdapters[index] && m_nCodec[index] != codec) {
        delete m_pAdapters[index];
        m_pAdapters[index] = nullptr;
        m_nCodec[index] = 0;
    }
    if (m_pAdapters[index])
        return m_pAdapters[index];

    DECODER_KIND kind = GetDecoderKind(codec);
    IDecoder* dec = nullptr;
    switch (kind) {
    case DECODER_VIDEO: dec = NewVideoAdapter(index, codec); break;
    case DECODER_AUDIO: dec = NewAudioAdapter(index, codec); break;
    case DECODER_PRIVATE: dec = NewPrivateAdapter(index); break;
    default: return nullptr;
    }
    if (!dec)
        return nullptr;
    m_pAdapters[index] = dec;
    if (kind != DECODER_PRIVATE && m_pfnDecode[index])
        dec->RegisterDecodeCB(m_pfnDecode[index], m_pDecodeUser[index]);
    m_nCodec[index] = codec;
    if (kind == DECODER_PRIVATE)
        return dec;
    dec->SetDecodeType(m_nFlags[index]);
    if (kind == DECODER_VIDEO) {
        if (m_nOption0Set[index])
            dec->SetPostProcess(0, m_nOption0[index]);
        if (m_nOption1Set[index])
            dec->SetPostProcess(1, m_nOption1[index]);
    }
    return dec;
}

bool CDecoder::TakeSettings(CDecoder* from, uint32_t index)
{
    if (!from || from == this || index >= MODULE_PIN_COUNT)
        return false;
    uint32_t codec;
    {
        std::lock_guard<std::recursive_mutex> lock(from->m_mxAdapters);
        if (!from->m_pAdapters[index])
            return false;
        codec = from->m_nCodec[index];
        std::lock_guard<std::recursive_mutex> own(m_mxAdapters);
        m_nFlags[index] = from->m_nFlags[index];
        m_nOption0Set[index] = from->m_nOption0Set[index];
        m_nOption1Set[index] = from->m_nOption1Set[index];
        m_nOption0[index] = from->m_nOption0[index];
        m_nOption1[index] = from->m_nOption1[index];
    }
    return GetDecoder(codec, index) != nullptr;
}

uint32_t CDecoder::GetCodec(uint32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mxAdapters);
    return index < MODULE_PIN_COUNT && m_pAdapters[index] ? m_nCodec[index] : 0;
}

uint32_t CDecoder::SetDecodeType(uint32_t decodeType, uint32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mxAdapters);
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    if (!ApplyDecodeType(decodeType, &m_nFlags[index]))
        return QD_ERR_PARAM;
    return m_pAdapters[index] ? m_pAdapters[index]->SetDecodeType(m_nFlags[index]) : QD_OK;
}

uint32_t CDecoder::RegisterDecodeCB(QD_DECODE_CB cb, void* user, uint32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mxAdapters);
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    m_pfnDecode[index] = cb;
    m_pDecodeUser[index] = user;
    return m_pAdapters[index] ? m_pAdapters[index]->RegisterDecodeCB(cb, user) : QD_OK;
}

uint32_t CDecoder::ResetBuffer(uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    return m_pAdapters[index] ? m_pAdapters[index]->ResetBuffer() : QD_ERR_STATE;
}

uint32_t CDecoder::DecodeFrame(DECODE_INPUT* in, DECODE_OUTPUT* out, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || !in || !out || !m_pAdapters[index])
        return QD_ERR_PARAM;
    return m_pAdapters[index]->DecodeFrame(in, out);
}

uint32_t CDecoder::ParsePrivateData(DECODE_INPUT* in, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || !in || !m_pAdapters[index])
        return QD_ERR_PARAM;
    return m_pAdapters[index]->ParsePrivateData(in);
}

uint32_t CDecoder::GetPrivateData(PRIVATE_OUTPUT* out, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || !out || !m_pAdapters[index])
        return QD_ERR_PARAM;
    return m_pAdapters[index]->GetPrivateData(out);
}

uint32_t CDecoder::Resume(uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || !m_pAdapters[index])
        return QD_ERR_NO_OBJECT;
    return m_pAdapters[index]->InputData(nullptr, 0, nullptr);
}

uint32_t CDecoder::Drain(uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || !m_pAdapters[index])
        return QD_ERR_NO_OBJECT;
    return m_pAdapters[index]->Drain();
}

uint32_t CDecoder::DrainFrame(DECODE_OUTPUT* out, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || !m_pAdapters[index])
        return QD_ERR_NO_OBJECT;
    return m_pAdapters[index]->DrainFrame(out);
}

uint32_t CDecoder::Close(uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || !m_pAdapters[index])
        return QD_ERR_PARAM;
    m_nFlags[index] = DECODE_FLAGS_CLOSED;
    return m_pAdapters[index]->Close();
}

uint32_t CDecoder::SetOutputLimit(uint32_t kind, uint32_t timeStamp, uint32_t offset, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || !m_pAdapters[index])
        return QD_ERR_PARAM;
    return m_pAdapters[index]->SetOutputLimit(kind, timeStamp, offset);
}

uint32_t CDecoder::SetPostProcess(uint32_t kind, uint32_t value, uint32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mxAdapters);
    if (index >= MODULE_PIN_COUNT || kind > 1)
        return QD_ERR_PARAM;
    if (kind == 0) {
        m_nOption0Set[index] = 1;
        m_nOption0[index] = value;
    } else {
        m_nOption1Set[index] = 1;
        m_nOption1[index] = value;
    }
    return m_pAdapters[index] ? m_pAdapters[index]->SetPostProcess(kind, value) : QD_OK;
}

uint32_t CDecoder::GetPostProcess(uint32_t kind, uint32_t* value, uint32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mxAdapters);
    if (index >= MODULE_PIN_COUNT || !value)
        return QD_ERR_PARAM;
    if (m_pAdapters[index])
        return m_pAdapters[index]->GetPostProcess(kind, value);
    if (kind == 0)
        *value = m_nOption0[index];
    else if (kind == 1)
        *value = m_nOption1[index];
    else
        return QD_ERR_PARAM;
    return QD_OK;
}

uint32_t CDecoder::ReleaseDecoders()
{
    std::lock_guard<std::recursive_mutex> lock(m_mxAdapters);
    m_Outputs.Clear();
    m_Inputs.Clear();
    for (uint32_t i = 0; i < MODULE_PIN_COUNT; ++i) {
        delete m_pAdapters[i];
        m_pAdapters[i] = nullptr;
        ResetPin(i);
    }
    return QD_OK;
}

void* CDecoder::GetPlayer() { return m_pOwner ? m_pOwner->GetEngineHandle() : nullptr; }
