#include "demux/DemuxFileSource.h"

#include <cstring>
#include <new>

#include "demux/IFileDemux.h"
#include "splitter/ByteOrder.h"

CDemuxFileSource::~CDemuxFileSource()
{
    Close();
    Release();
}

namespace {
template <class T>
T* NewRecord()
{
    T* r = new (std::nothrow) T{};
    if (!r)
        return nullptr;
    r->pStartAbsTime = new (std::nothrow) QD_SYSTEM_TIME{};
    r->pEndAbsTime = new (std::nothrow) QD_SYSTEM_TIME{};
    if (!r->pStartAbsTime || !r->pEndAbsTime) {
        delete r->pStartAbsTime;
        delete r->pEndAbsTime;
        delete r;
        return nullptr;
    }
    return r;
}
template <class T>
void FreeRecord(T*& r)
{
    if (r) {
        delete r->pStartAbsTime;
        delete r->pEndAbsTime;
        delete r;
        r = nullptr;
    }
}
} // namespace

uint32_t CDemuxFileSource::Release()
{
    StopIndexThread();
    if (m_pInfo) {
        for (auto*& v : m_pInfo->pVideo)
            FreeRecord(v);
        for (auto*& a : m_pInfo->pAudio)
            FreeRecord(a);
        for (auto*& p : m_pInfo->pPrivate)
            FreeRecord(p);
        delete m_pInfo;
        m_pInfo = nullptr;
    }
    delete m_pKeyFrames;
    m_pKeyFrames = nullptr;
    delete[] m_pReadBuffer;
    m_pReadBuffer = nullptr;
    delete[] m_pFeedBuffer;
    m_pFeedBuffer = nullptr;
    return DEMUX_OK;
}

uint32_t CDemuxFileSource::Create()
{
    Release();
    m_pReadBuffer = new (std::nothrow) uint8_t[READ_BUFFER_SIZE];
    m_pFeedBuffer = new (std::nothrow) uint8_t[FEED_BUFFER_SIZE];
    m_pKeyFrames = new (std::nothrow) CKeyFrameList;
    m_pInfo = new (std::nothrow) STREAM_INFO{};
    bool ok = m_pReadBuffer && m_pFeedBuffer && m_pKeyFrames && m_pInfo;
    for (uint32_t i = 0; ok && i < VIDEO_RECORDS; ++i)
        ok = (m_pInfo->pVideo[i] = NewRecord<STREAM_VIDEO_INFO>()) != nullptr;
    for (uint32_t i = 0; ok && i < AUDIO_RECORDS; ++i)
        ok = (m_pInfo->pAudio[i] = NewRecord<STREAM_AUDIO_INFO>()) != nullptr;
    for (uint32_t i = 0; ok && i < PRIVATE_RECORDS; ++i)
        ok = (m_pInfo->pPrivate[i] = NewRecord<STREAM_PRIVATE_INFO>()) != nullptr;
    if (!ok) {
        Release();
        return DEMUX_ERR_NO_MEMORY;
    }
    return DEMUX_OK;
}

uint32_t CDemuxFileSource::SetMediaHeader(const uint8_t* header)
{
    if (!header)
        return DEMUX_ERR_PARAM;
    std::memcpy(m_byHeader, header, MEDIA_HEADER_SIZE);
    return DEMUX_OK;
}

uint32_t CDemuxFileSource::SetDemux(IFileDemux* demux)
{
    m_pDemux = demux;
    return DEMUX_OK;
}

void CDemuxFileSource::StopIndexThread()
{
    if (!m_hIndexThread)
        return;
    m_nStopRequest = 1;
    OS_WaitThread(m_hIndexThread);
    OS_CloseThreadHandle(m_hIndexThread);
    m_hIndexThread = nullptr;
}

uint32_t CDemuxFileSource::Close()
{
    StopIndexThread();
    m_nStopRequest = 1;
    if (m_hFile) {
        OS_CloseFile(m_hFile);
        m_hFile = nullptr;
    }
    return DEMUX_OK;
}

uint32_t CDemuxFileSource::Open(const char* path, STREAM_INFO* info)
{
    if (!path || !info)
        return DEMUX_ERR_PARAM;
    Close();
    m_nStopRequest = 0;
    if (!m_pReadBuffer || !m_pInfo)
        return DEMUX_ERR_OPEN;
    m_hFile = OS_OpenFile(path, 1);
    std::strncpy(m_szPath, path, sizeof(m_szPath) - 1);
    int64_t size = m_hFile ? OS_GetFileSize(m_hFile) : -1;
    m_nFileSize = size < 0 ? 0 : (uint64_t)size;
    if (!m_hFile || size < (int64_t)MIN_FILE_SIZE || BuildStreamInfo(info) != DEMUX_OK) {
        Close();
        return DEMUX_ERR_OPEN;
    }
    OS_SeekFile(m_hFile, 0, 0, 0);
    return DEMUX_OK;
}

void CDemuxFileSource::StartReading(uint64_t offset)
{
    OS_SeekFile(m_hFile, (uint32_t)offset, (int32_t)(offset >> 32), 0);
    m_nBufferBase = offset;
    m_nReadPos = m_nReadEnd = 0;
}

bool CDemuxFileSource::Refill()
{
    uint32_t unread = m_nReadEnd - m_nReadPos;
    if (m_nReadPos == 0 && m_nReadEnd == READ_BUFFER_SIZE) {
        m_nBufferBase += m_nReadEnd;
        unread = 0;
    } else {
        std::memmove(m_pReadBuffer, m_pReadBuffer + m_nReadPos, unread);
        m_nBufferBase += m_nReadPos;
    }
    m_nReadPos = 0;
    m_nReadEnd = unread;
    uint32_t got = OS_ReadFile(m_hFile, READ_BUFFER_SIZE - unread, m_pReadBuffer + unread);
    m_nReadEnd += got;
    return got > 0;
}

void CDemuxFileSource::FillCommonInfo(uint32_t width, uint32_t height, uint32_t audioSeen)
{
    STREAM_INFO& s = *m_pInfo;
    s.nWidth = width;
    s.nHeight = height;
    s.nDataOffset = (uint32_t)m_nFirstKeyOffset;
    s.nDemux = 1;
    s.nVideoCount = 1;
    s.nAudioCount = 1;
    s.nPrivateCount = 0;
    const uint8_t* h = m_byHeader;
    s.nSystemFormat = ReadLE16(h + 8);
    STREAM_VIDEO_INFO& v = *s.pVideo[0];
    v.nCodec = ReadLE16(h + 10);
    v.nFirstFrameHigh = v.nLastFrameHigh = v.nStartTimeHigh = v.nEndTimeHigh = 0;
    STREAM_AUDIO_INFO& a = *s.pAudio[0];
    if (audioSeen) {
        a.nCodec = ReadLE16(h + 12);
        a.nChannels = h[14];
        a.nBitsPerSample = h[15];
        a.nSampleRate = ReadLE32(h + 16);
        a.nBitRate = ReadLE32(h + 20);
    } else {
        a.nCodec = a.nChannels = a.nBitsPerSample = a.nSampleRate = a.nBitRate = 0;
    }
}

uint32_t CDemuxFileSource::SetIndexCallback(void* owner, DEMUX_SOURCE_CB cb, void* user)
{
    // A second registration restarts the index from the beginning.
    StopIndexThread();
    m_pIndexOwner = owner;
    m_pfnIndex = cb;
    m_pIndexUser = user;
    if (!cb)
        return DEMUX_OK;
    if (m_pKeyFrames)
        m_pKeyFrames->Clear();
    m_nIndexDone = 0;
    m_nStopRequest = 0;
    if (!m_hFile || !m_pReadBuffer || !m_pKeyFrames)
        return DEMUX_OK;
    m_hIndexThread = OS_CreateThread(nullptr, IndexThreadProc, this);
    return DEMUX_OK;
}

uint32_t CDemuxFileSource::SetExtraCallback(void* owner, DEMUX_SOURCE_CB cb, void* user)
{
    m_pExtraOwner = owner;
    m_pfnExtra = cb;
    m_pExtraUser = user;
    return DEMUX_OK;
}

uint32_t CDemuxFileSource::IndexThreadProc(void* arg)
{
    static_cast<CDemuxFileSource*>(arg)->IndexThread();
    return 0;
}

void CDemuxFileSource::SendIndexText(const char* text)
{
    if (m_pfnIndex)
        m_pfnIndex(m_pIndexOwner, text, m_pIndexUser);
}

void CDemuxFileSource::FinishIndex()
{
    m_nIndexDone.store(1, std::memory_order_release);
    SendIndexText(INDEX_TEXT_DONE);
}

bool CDemuxFileSource::AddNode(uint64_t offset, uint32_t size, uint32_t frame, uint32_t time,
                               const QD_SYSTEM_TIME& date)
{
    KEY_FRAME_NODE* n = CKeyFrameList::NewNode();
    if (!n)
        return false;
    SetKeyFrameOffset(*n, offset);
    n->nSize = size;
    n->nFrameLow = frame;
    n->nTimeLow = time;
    *n->pAbsTime = date;
    n->pAbsTime->wDayOfWeek = 0;
    m_pKeyFrames->Append(n);
    m_nIndexPos = offset;
    return true;
}

uint32_t CDemuxFileSource::GetKeyFrameList(KEY_FRAME_NODE* first, uint32_t* count)
{
    if (!m_nIndexDone.load(std::memory_order_acquire) || !m_pKeyFrames)
        return DEMUX_ERR_NONE;
    if (first && m_pKeyFrames->GetFirst())
        *first = *m_pKeyFrames->GetFirst();
    if (count)
        *count = (uint32_t)m_pKeyFrames->GetCount();
    return DEMUX_OK;
}

uint32_t CDemuxFileSource::Locate(uint32_t kind, const QD_SYSTEM_TIME* date, uint32_t frameHigh, uint32_t frameLow,
                                  uint32_t timeHigh, uint32_t timeLow, KEY_FRAME_NODE* out)
{
    if (!m_pKeyFrames)
        return DEMUX_ERR_NONE;
    KEY_FRAME_NODE* n;
    switch (kind) {
    case 0: n = m_pKeyFrames->FindByFrameNum(frameHigh, frameLow); break;
    case 1: n = m_pKeyFrames->FindByTime(timeHigh, timeLow); break;
    case 2: n = date ? m_pKeyFrames->FindByAbsTime(date) : nullptr; break;
    default: return DEMUX_ERR_PARAM;
    }
    if (!n)
        return DEMUX_ERR_NONE;
    if (out)
        *out = *n;
    uint64_t off = KeyFrameOffset(*n);
    OS_SeekFile(m_hFile, (uint32_t)off, (int32_t)(off >> 32), 0);
    return DEMUX_OK;
}

uint32_t CDemuxFileSource::SeekByTime(uint32_t time, KEY_FRAME_NODE* out)
{
    return CDemuxFileSource::Locate(1, nullptr, 0, 0, 0, time, out);
}

uint32_t CDemuxFileSource::ReadData()
{
    if (!m_hFile || !m_pFeedBuffer)
        return DEMUX_ERR_NONE;
    uint32_t got = OS_ReadFile(m_hFile, FEED_BUFFER_SIZE, m_pFeedBuffer);
    if (got == 0)
        return DEMUX_ERR_NONE;
    return m_pDemux ? m_pDemux->InputData(m_pFeedBuffer, got) : DEMUX_ERR_NONE;
}

uint32_t CDemuxFileSource::GetIndexRatio(float* percent)
{
    if (!percent || m_nFileSize < MIN_FILE_SIZE)
        return DEMUX_ERR_OPEN;
    *percent = (float)((double)m_nIndexPos.load() / (double)m_nFileSize * 100.0);
    return DEMUX_OK;
}

uint32_t CDemuxFileSource::GetIndexProgress(float* percent)
{
    uint32_t r = GetIndexRatio(percent);
    if (r == DEMUX_OK && m_nIndexDone.load(std::memory_order_acquire))
        *percent = 100.0f;
    return r;
}

int64_t CDemuxFileSource::Seek(uint32_t offsetLow, uint32_t offsetHigh, int origin)
{
    if (!m_hFile)
        return (int64_t)0xFFFFFFFF80000003ull;
    return OS_SeekFile(m_hFile, offsetLow, (int32_t)offsetHigh, origin);
}
