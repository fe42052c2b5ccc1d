/*
 * Routes stream data through one splitter per pin index and keeps the settings those splitters
 * need. An input pin asks CreateSplitter for the splitter that matches its media type and feeds
 * it; an output pin passes data to the input connected to it. Callbacks, skip flags, a decryption
 * key and pre-record settings can arrive before a splitter exists, so they are stored here and
 * replayed when CreateSplitter makes one. Calls that take no index mostly go to the first filled
 * slot, and report QD_ERR_STATE while there is none.
 */
#include "graph/Splitter.h"

#include <cstring>
#include <new>

#include "graph/ErrorCodes.h"
#include "splitter/Mpeg2Splitter.h"
#include "splitter/OrvSplitter.h"
#include "splitter/RtpSplitter.h"

uint32_t CSplitterInput::InputData(const uint8_t* data, uint32_t length, void* frameInfo)
{
    if (!data)
        return QD_ERR_PARAM;
    // Asked on every call: an unchanged media type gets the existing splitter back, a changed one
    // gets a replacement before the data is fed.
    ISplitter* sp = m_pOwner->CreateSplitter(m_wMediaType, m_nIndex);
    // The splitter reads frameInfo as the count of bytes left, so a null one is refused with
    // QD_ERR_STATE, though the splitter has been made by then.
    if (sp && frameInfo)
        return sp->InputData(data, length, static_cast<uint32_t*>(frameInfo));
    return QD_ERR_STATE;
}

uint32_t CSplitterOutput::OutputData(const uint8_t* data, uint32_t length, void* frameInfo)
{
    if (!data)
        return QD_ERR_PARAM;
    if (!m_pConnected)
        return QD_ERR_STATE;
    return m_pConnected->InputData(data, length, frameInfo);
}

CSplitter::CSplitter(IModuleOwner* owner, int32_t port) : m_nPort(port), m_pOwner(owner) {}

CSplitter::~CSplitter() { ReleaseSplitters(); }

CBaseInput* CSplitter::GetInput(uint32_t index) { return m_Inputs.Get(this, index); }

CBaseOutput* CSplitter::GetOutput(uint32_t index) { return m_Outputs.Get(this, index); }

// Null means either a format without a splitter or a failed allocation, since nothrow new returns
// null instead of throwing.
ISplitter* CSplitter::NewSplitter(uint32_t format, uint32_t index)
{
    if (format == SYSTEM_FORMAT_MAKER)
        return new (std::nothrow) COrvSplitter(this, index, 0);
    if (format == SYSTEM_FORMAT_PS || format == SYSTEM_FORMAT_TS)
        return new (std::nothrow) CMPEG2Splitter(this, index, format, 0);
    if (format == SYSTEM_FORMAT_RTP)
        return new (std::nothrow) CRTPSplitter(this, index, 0);
    return nullptr;
}

// Picks the filled slot with the lowest index; with slots 1 and 2 filled, the calls without an
// index act on 1.
ISplitter* CSplitter::First() const
{
    for (ISplitter* s : m_pSplitters)
        if (s)
            return s;
    return nullptr;
}

// Puts the stored settings back to their initial values; the splitter slots and pins are left to
// ReleaseSplitters.
void CSplitter::ResetFields()
{
    m_nSkipFlags = 0;
    m_nKeyStored = m_nKeyType = m_nKeyBits = 0;
    std::memset(m_byKey, 0, sizeof(m_byKey));
    for (uint32_t i = 0; i < MODULE_PIN_COUNT; ++i) {
        m_nFormat[i] = 0;
        m_pfnWatermark[i] = nullptr;
        m_pWatermarkUser[i] = nullptr;
        m_pfnEncrypt[i] = nullptr;
        m_pEncryptUser[i] = nullptr;
        m_nEncryptMode[i] = 0;
        m_pfnPreRecord[i] = nullptr;
        m_pPreRecordUser[i] = nullptr;
        m_nPreRecord[i] = 0;
        std::memset(&m_stPreRecordInfo[i], 0, sizeof(STREAM_INFO));
    }
}

// Records the flag for splitters made later and forwards it to those that exist. Video and audio
// set give 0x3; clearing video then leaves 0x2.
uint32_t CSplitter::SetFlag(uint32_t type, uint32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(m_mxWorkers);
    uint32_t bit = 0;
    switch (type) {
    case SPLIT_FLAG_ALL:
        // A non-zero value drops all skip bits at once; zero leaves the stored word as it is.
        // Either way bit stays 0 and the call is still forwarded below.
        if (value)
            m_nSkipFlags = 0;
        break;
    case SPLIT_FLAG_SKIP_VIDEO: bit = SKIP_BIT_VIDEO; break;
    case SPLIT_FLAG_SKIP_AUDIO: bit = SKIP_BIT_AUDIO; break;
    case SPLIT_FLAG_SKIP_PRIVATE: bit = SKIP_BIT_PRIVATE; break;
    case SPLIT_FLAG_RESYNC_KEY: bit = SKIP_BIT_RESYNC; break;
    default:
        // Returns before the loop, so an unknown type never reaches a splitter.
        return QD_ERR_NOT_SUPPORTED;
    }
    if (bit) {
        if (value)
            m_nSkipFlags |= bit;
        else
            m_nSkipFlags &= ~bit;
    }
    for (ISplitter* s : m_pSplitters)
        if (s)
            s->SetFlag(type, value);
    return QD_OK;
}

uint32_t CSplitter::Reset()
{
    for (ISplitter* s : m_pSplitters)
        if (s)
            s->Reset();
    return QD_OK;
}

uint32_t CSplitter::SetDecryptKey(uint32_t type, uint32_t bits, const uint8_t* key, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_mxWorkers);
    // An existing splitter takes the key directly and judges it itself. The stored copy is written
    // only while the slot is empty, and that one copy serves whichever index gets a splitter next.
    if (m_pSplitters[index])
        return m_pSplitters[index]->SetDecryptKey(type, bits, key);
    if (!key || bits > MAX_KEY_BITS)
        return QD_ERR_PARAM;
    m_nKeyStored = 1;
    m_nKeyType = type;
    m_nKeyBits = bits;
    // Clears the whole buffer first so that no tail of a longer earlier key remains; 128 bits then
    // copy 16 bytes.
    std::memset(m_byKey, 0, sizeof(m_byKey));
    std::memcpy(m_byKey, key, bits / 8);
    return QD_OK;
}

ISplitter* CSplitter::CreateSplitter(uint32_t format, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_mxWorkers);
    // Runs before the format check, so a format outside 1..4 also removes the old splitter.
    // m_nFormat may then be stale, which does no harm because it is compared only while the slot
    // is filled.
    if (m_pSplitters[index] && m_nFormat[index] != format) {
        delete m_pSplitters[index];
        m_pSplitters[index] = nullptr;
    }
    if (format < 1 || format > 4)
        return nullptr;
    if (m_pSplitters[index])
        return m_pSplitters[index];

    ISplitter* sp = NewSplitter(format, index);
    // The slot stays empty on failure, so the next call tries again.
    if (!sp)
        return nullptr;
    m_pSplitters[index] = sp;
    m_nFormat[index] = format;

    static const struct {
        uint32_t bit, type;
    } kSkips[] = {{SKIP_BIT_VIDEO, SPLIT_FLAG_SKIP_VIDEO},
                  {SKIP_BIT_AUDIO, SPLIT_FLAG_SKIP_AUDIO},
                  {SKIP_BIT_PRIVATE, SPLIT_FLAG_SKIP_PRIVATE},
                  {SKIP_BIT_RESYNC, SPLIT_FLAG_RESYNC_KEY}};
    // Replays only the bits that are set; for the others the new splitter keeps its own defaults.
    for (const auto& s : kSkips)
        if (m_nSkipFlags & s.bit)
            sp->SetFlag(s.type, 1);
    if (m_nKeyStored)
        sp->SetDecryptKey(m_nKeyType, m_nKeyBits, m_byKey);
    sp->RegisterWatermarkCB(m_pfnWatermark[index], m_pWatermarkUser[index]);
    sp->RegisterEncryptTypeCB(m_nEncryptMode[index], m_pfnEncrypt[index], m_pEncryptUser[index]);
    sp->SetPreRecord(m_nPreRecord[index], &m_stPreRecordInfo[index]);
    // The start time is not among the stored settings, so the replay passes 0.
    sp->RegisterPreRecordCB(m_pfnPreRecord[index], m_pPreRecordUser[index], 0);
    return sp;
}

uint32_t CSplitter::SplitFrame(SPLIT_INPUT* in, SPLIT_OUTPUT* out, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || !in)
        return QD_ERR_PARAM;
    // Does not create a splitter: the slot must have been filled through CreateSplitter first.
    return m_pSplitters[index] ? m_pSplitters[index]->SplitFrame(in, out) : QD_ERR_STATE;
}

uint32_t CSplitter::Release(uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    m_nSkipFlags = 0;
    // The splitter object stays in its slot; ReleaseSplitters is what deletes it.
    return m_pSplitters[index] ? m_pSplitters[index]->Release() : QD_ERR_STATE;
}

uint32_t CSplitter::RestartTimeBase()
{
    ISplitter* s = First();
    return s ? s->RestartTimeBase() : QD_ERR_STATE;
}

uint32_t CSplitter::SetNextFrameNumber(uint32_t number)
{
    ISplitter* s = First();
    return s ? s->SetNextFrameNumber(number) : QD_ERR_STATE;
}

// Runs the splitters in index order and stops at the first failure, so later ones get no turn in
// that call.
uint32_t CSplitter::ProcessStream()
{
    bool any = false;
    for (ISplitter* s : m_pSplitters) {
        if (!s)
            continue;
        any = true;
        uint32_t r = s->ProcessStream();
        if (r != QD_OK)
            return r;
    }
    return any ? QD_OK : QD_ERR_STATE;
}

uint32_t CSplitter::RegisterWatermarkCB(QD_CALLBACK cb, void* user, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    // Stored before forwarding, so a splitter made later for this index gets the same callback; an
    // empty slot therefore still counts as success.
    m_pfnWatermark[index] = cb;
    m_pWatermarkUser[index] = user;
    return m_pSplitters[index] ? m_pSplitters[index]->RegisterWatermarkCB(cb, user) : QD_OK;
}

uint32_t CSplitter::RegisterEncryptTypeCB(uint32_t mode, QD_ENCRYPT_TYPE_CB cb, void* user, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    m_nEncryptMode[index] = mode;
    m_pfnEncrypt[index] = cb;
    m_pEncryptUser[index] = user;
    return m_pSplitters[index] ? m_pSplitters[index]->RegisterEncryptTypeCB(mode, cb, user) : QD_OK;
}

uint32_t CSplitter::FlushFrame()
{
    ISplitter* s = First();
    return s ? s->FlushFrame() : QD_ERR_STATE;
}

uint32_t CSplitter::Split()
{
    ISplitter* s = First();
    return s ? s->Split() : QD_ERR_STATE;
}

uint32_t CSplitter::OutputFrame()
{
    ISplitter* s = First();
    return s ? s->OutputFrame() : QD_ERR_STATE;
}

uint32_t CSplitter::GetDataNodeCount(int32_t* filled, int32_t* free)
{
    ISplitter* s = First();
    return s ? s->GetDataNodeCount(filled, free) : QD_ERR_STATE;
}

uint32_t CSplitter::SetPreRecord(uint32_t flag, const STREAM_INFO* info)
{
    for (uint32_t i = 0; i < MODULE_PIN_COUNT; ++i) {
        m_nPreRecord[i] = flag;
        // A null info is stored as zeros, so CreateSplitter can pass a valid pointer in every
        // case.
        if (info)
            m_stPreRecordInfo[i] = *info;
        else
            std::memset(&m_stPreRecordInfo[i], 0, sizeof(STREAM_INFO));
        if (m_pSplitters[i])
            return m_pSplitters[i]->SetPreRecord(flag, info);
    }
    return QD_OK;
}

uint32_t CSplitter::RegisterPreRecordCB(QD_CALLBACK cb, void* user, uint32_t index, uint32_t startTime)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    m_pfnPreRecord[index] = cb;
    m_pPreRecordUser[index] = user;
    return m_pSplitters[index] ? m_pSplitters[index]->RegisterPreRecordCB(cb, user, startTime) : QD_OK;
}

void CSplitter::ReleaseSplitters()
{
    // The pins are cleared before the splitters, because an input that still took data would fill
    // a slot again through CreateSplitter.
    m_Outputs.Clear();
    m_Inputs.Clear();
    std::lock_guard<std::recursive_mutex> lock(m_mxWorkers);
    // Iterates by reference so the slot itself becomes null; a repeated call, as from the
    // destructor, then deletes nothing twice.
    for (ISplitter*& s : m_pSplitters) {
        delete s;
        s = nullptr;
    }
    ResetFields();
}

void* CSplitter::GetPlayer() { return m_pOwner ? m_pOwner->GetEngineHandle() : nullptr; }
