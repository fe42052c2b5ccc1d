/*
 * Opens a file or a stream as the source in slot 0 and hands later calls to the source object of
 * the given index. The source objects get a pointer to this module and fetch their byte buffer
 * through GetStreamBuffer, which builds it on the first request from the stored size. A buffer
 * size or index callback given before opening is remembered and used afterwards. ReleaseSources
 * undoes all of this and returns the stored settings to their defaults, so the module can be
 * opened again.
 */
#include "graph/Source.h"

#include <new>

#include "graph/ErrorCodes.h"
#include "source/FileSource.h"
#include "source/SourceBuffer.h"
#include "source/StreamSource.h"

// Passes the bytes straight to the connected input and returns that input's result unchanged, so
// an error further down the chain reaches the source. Without a connection nothing is queued and
// the caller gets QD_ERR_STATE.
uint32_t CSourceOutput::OutputData(const uint8_t* data, uint32_t length, void* frameInfo)
{
    if (!data)
        return QD_ERR_PARAM;
    if (!m_pConnected)
        return QD_ERR_STATE;
    return m_pConnected->InputData(data, length, frameInfo);
}

CSource::CSource(IModuleOwner* owner, int32_t port) : m_nPort(port), m_pOwner(owner) { ResetFields(); }

CSource::~CSource() { ReleaseSources(); }

// Runs in the constructor and again at the end of ReleaseSources, so a custom buffer size or index
// callback does not survive a release and must be set again.
void CSource::ResetFields()
{
    for (uint32_t& s : m_nBufferSize)
        s = DEFAULT_BUFFER_SIZE;
    m_pIndexUser = nullptr;
    m_pfnIndex = nullptr;
}

// Nothing feeds the first module of the chain, so there is no input to give for any index.
CBaseInput* CSource::GetInput(uint32_t) { return nullptr; }

CBaseOutput* CSource::GetOutput(uint32_t index) { return m_Outputs.Get(this, index); }

ISource* CSource::NewFileSource(uint32_t index)
{
    // The nothrow form gives null when memory runs out, which OpenFile turns into QD_ERR_NO_MEMORY
    // instead of an exception.
    return new (std::nothrow) CFileSource(this, index, (uint32_t)m_nPort);
}

ISource* CSource::NewStreamSource(uint32_t index)
{
    return new (std::nothrow) CStreamSource(this, index, (uint32_t)m_nPort);
}

uint32_t CSource::OpenFile(const char* path, uint32_t* streamCount)
{
    if (!path)
        return QD_ERR_PARAM;
    // A source left from an earlier open is used again. It also stays in the slot when the open
    // below fails, so later calls still reach it until ReleaseSources.
    if (!m_pSources[0]) {
        m_pSources[0] = NewFileSource(0);
        if (!m_pSources[0])
            return QD_ERR_NO_MEMORY;
        // A callback registered before the source existed is handed over here, ahead of the open,
        // so it is in place while the file is being opened.
        if (m_pfnIndex)
            m_pSources[0]->SetIndexCallback(m_pfnIndex, m_pIndexUser);
    }
    return m_pSources[0]->OpenFile(path, streamCount);
}

uint32_t CSource::OpenStream(QD_STREAM_DATA* header, uint32_t* streamCount)
{
    if (!header)
        return QD_ERR_PARAM;
    // A registered index callback rules out stream mode. Clear it with a null callback or
    // ReleaseSources before opening a stream.
    if (m_pfnIndex)
        return QD_ERR_NO_OBJECT;
    if (!m_pSources[0]) {
        m_pSources[0] = NewStreamSource(0);
        if (!m_pSources[0])
            return QD_ERR_NO_MEMORY;
    }
    return m_pSources[0]->OpenStream(header, streamCount);
}

uint32_t CSource::ReadData(uint32_t index)
{
    // The range check must come before Object, which indexes the array unchecked. An index in
    // range with an empty slot gives QD_ERR_STATE instead, and that holds for indexes above 0,
    // since the open methods fill slot 0 alone.
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    return Object(index) ? Object(index)->ReadData() : QD_ERR_STATE;
}

uint32_t CSource::InputData(QD_STREAM_DATA* data, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || !data)
        return QD_ERR_PARAM;
    return Object(index) ? Object(index)->InputData(data) : QD_ERR_STATE;
}

uint32_t CSource::GetStreamInfo(STREAM_INFO* info)
{
    if (!info)
        return QD_ERR_PARAM;
    return Object(0) ? Object(0)->GetStreamInfo(info) : QD_ERR_STATE;
}

uint32_t CSource::GetPictureSize(uint32_t* width, uint32_t* height, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || !width || !height)
        return QD_ERR_PARAM;
    return Object(index) ? Object(index)->GetPictureSize(width, height) : QD_ERR_STATE;
}

uint32_t CSource::SetPosition(uint32_t kind, uint32_t value)
{
    return Object(0) ? Object(0)->SetPosition(kind, value) : QD_ERR_STATE;
}

uint32_t CSource::GetPosition(uint32_t kind, float* value)
{
    return Object(0) ? Object(0)->GetPosition(kind, value) : QD_ERR_STATE;
}

uint32_t CSource::SetIndexCallback(QD_FILE_INDEX_CB cb, void* user)
{
    // Stored before forwarding, so with no source yet the call still succeeds and OpenFile passes
    // the pair on later.
    m_pfnIndex = cb;
    m_pIndexUser = user;
    return Object(0) ? Object(0)->SetIndexCallback(cb, user) : QD_OK;
}

uint32_t CSource::SetBufferSize(uint32_t kind, uint32_t size, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    // Once a source exists it decides whether the kind and size are acceptable; the limits further
    // down apply just to a size stored in advance.
    if (Object(index)) {
        uint32_t r = Object(index)->SetBufferValue(kind, size);
        if (r != QD_OK)
            return r;
        if (!m_pBuffers[index])
            return QD_ERR_PARAM;
        // Stores the size the buffer reports, not the one requested, so the field follows the real
        // buffer.
        m_nBufferSize[index] = m_pBuffers[index]->GetSize();
        return QD_OK;
    }
    if (kind != 0)
        return QD_ERR_STATE;
    // Both limits are themselves allowed: 51200 is stored, 51199 gives QD_ERR_PARAM. The value
    // takes effect when GetStreamBuffer creates the buffer.
    if (size < MIN_BUFFER_SIZE || size > MAX_BUFFER_SIZE)
        return QD_ERR_PARAM;
    m_nBufferSize[index] = size;
    return QD_OK;
}

uint32_t CSource::GetBufferValue(uint32_t kind, uint32_t* value, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || !value)
        return QD_ERR_PARAM;
    return Object(index) ? Object(index)->GetBufferValue(kind, value) : QD_ERR_STATE;
}

uint32_t CSource::ResetBuffer(uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    return Object(index) ? Object(index)->ResetBuffer(index) : QD_ERR_STATE;
}

uint32_t CSource::AccessBuffer(SOURCE_ACCESS* access, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || !access)
        return QD_ERR_PARAM;
    return Object(index) ? Object(index)->AccessBuffer(access, index) : QD_ERR_STATE;
}

uint32_t CSource::Release(uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    return Object(index) ? Object(index)->Release() : QD_ERR_STATE;
}

uint32_t CSource::ReadDataBackward(uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    // From here on the calls for backward reading, key frames and reference values report an empty
    // slot as QD_ERR_NO_OBJECT, where the ones above use QD_ERR_STATE. Callers that test for a
    // missing source need to know both codes.
    return Object(index) ? Object(index)->ReadDataBackward() : QD_ERR_NO_OBJECT;
}

uint32_t CSource::BeginBackwardSegment(uint32_t* keyFrame, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    return Object(index) ? Object(index)->BeginBackwardSegment(keyFrame) : QD_ERR_NO_OBJECT;
}

uint32_t CSource::FindKeyFrame(uint32_t type, uint32_t value, QD_FRAME_POS* pos, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    // The cast makes the result fit the status type; a negative value would come out as a large
    // unsigned one.
    return Object(index) ? (uint32_t)Object(index)->FindKeyFrame(type, value, pos) : QD_ERR_NO_OBJECT;
}

uint32_t CSource::GetKeyFramePos(uint32_t type, uint32_t value, QD_FRAME_POS* pos, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    return Object(index) ? Object(index)->GetKeyFramePos(type, value, pos) : QD_ERR_NO_OBJECT;
}

uint32_t CSource::GetNextKeyFramePos(uint32_t type, uint32_t value, QD_FRAME_POS* pos, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    return Object(index) ? Object(index)->GetNextKeyFramePos(type, value, pos) : QD_ERR_NO_OBJECT;
}

uint32_t CSource::SetReversePosition(uint32_t type, uint32_t value, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    return Object(index) ? Object(index)->SetReversePosition(type, value) : QD_ERR_NO_OBJECT;
}

uint32_t CSource::GetRefValue(uint8_t* buffer, uint32_t* size, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return QD_ERR_PARAM;
    return Object(index) ? Object(index)->GetRefValue(buffer, size) : QD_ERR_NO_OBJECT;
}

uint32_t CSource::SetRefValue(const uint8_t* buffer, uint32_t size, uint32_t index)
{
    if (index >= MODULE_PIN_COUNT || !buffer)
        return QD_ERR_PARAM;
    return Object(index) ? Object(index)->SetRefValue(buffer, size) : QD_ERR_NO_OBJECT;
}

int CSource::HasIndex() { return Object(0) ? Object(0)->HasIndex() : 0; }

CSourceBuffer* CSource::GetStreamBuffer(uint32_t index)
{
    if (index >= MODULE_PIN_COUNT)
        return nullptr;
    ISource* src = Object(index);
    STREAM_INFO info{};
    // The format is asked for only when the source is a file. If the query fails, or the format is
    // none of those below, the stored size stands. A PS or TS file replaces the default of 2097152
    // bytes with 144384. This must precede the creation below, because an existing buffer is
    // returned without being resized.
    if (src && src->IsFileSource() == 1 && src->GetStreamInfo(&info) == QD_OK) {
        if (info.nSystemFormat == SYSTEM_FORMAT_PS || info.nSystemFormat == SYSTEM_FORMAT_TS)
            m_nBufferSize[index] = PS_TS_FILE_BUFFER_SIZE;
        else if (info.nSystemFormat == SYSTEM_FORMAT_MAKER)
            m_nBufferSize[index] = MAKER_FILE_BUFFER_SIZE;
    }
    if (!m_pBuffers[index]) {
        CSourceBuffer* buf = new (std::nothrow) CSourceBuffer(m_nBufferSize[index]);
        // An object can be created and still be unusable, so it is deleted here. The slot then
        // stays null and the next call tries again.
        if (buf && !buf->IsValid()) {
            delete buf;
            buf = nullptr;
        }
        m_pBuffers[index] = buf;
    }
    return m_pBuffers[index];
}

void CSource::ReleaseSources()
{
    for (uint32_t i = 0; i < MODULE_PIN_COUNT; ++i) {
        if (m_pSources[i]) {
            // The source is closed and deleted before its buffer, because it works on that buffer
            // through GetStreamBuffer. Nulling the slots lets the destructor run this again after
            // an explicit release without a double delete.
            m_pSources[i]->Close();
            delete m_pSources[i];
            m_pSources[i] = nullptr;
        }
        delete m_pBuffers[i];
        m_pBuffers[i] = nullptr;
    }
    m_Outputs.Clear();
    ResetFields();
}

// Asks the owner at the time of the call; a module built without an owner answers null.
void* CSource::GetPlayer() { return m_pOwner ? m_pOwner->GetEngineHandle() : nullptr; }
