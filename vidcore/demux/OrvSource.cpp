#include "demux/OrvSource.h"

#include <cstring>
#include <new>

#include "demux/IFileDemux.h"
#include "os/OsMemory.h"
#include "splitter/ByteOrder.h"

const char* const INDEX_TEXT_REVISE = "Index revise!!";
const char* const INDEX_TEXT_DONE = "Index createdone!!";

COrvSource::~COrvSource()
{
    Close();
    Release();
}

uint32_t COrvSource::Release()
{
    StopIndexThread();
    if (m_pInfo) {
        for (STREAM_VIDEO_INFO* v : m_pInfo->pVideo) {
            if (v) {
                delete v->pStartAbsTime;
                delete v->pEndAbsTime;
                delete v;
            }
        }
        for (STREAM_AUDIO_INFO* a : m_pInfo->pAudio) {
            if (a) {
                delete a->pStartAbsTime;
                delete a->pEndAbsTime;
                delete a;
            }
        }
        for (STREAM_PRIVATE_INFO* p : m_pInfo->pPrivate) {
            if (p) {
                delete p->pStartAbsTime;
                delete p->pEndAbsTime;
                delete p;
            }
        }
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
} // namespace

uint32_t COrvSource::Create()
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

uint32_t COrvSource::SetMediaHeader(const uint8_t* header)
{
    if (!header)
        return DEMUX_ERR_PARAM;
    std::memcpy(m_byHeader, header, MEDIA_HEADER_SIZE);
    return DEMUX_OK;
}

uint32_t COrvSource::SetDemux(IFileDemux* demux)
{
    m_pDemux = demux;
    return DEMUX_OK;
}

void COrvSource::StopIndexThread()
{
    if (!m_hIndexThread)
        return;
    m_nStopRequest = 1;
    OS_WaitThread(m_hIndexThread);
    OS_CloseThreadHandle(m_hIndexThread);
    m_hIndexThread = nullptr;
}

uint32_t COrvSource::Close()
{
    // The thread is joined before its handle goes: it reads this object.
    StopIndexThread();
    m_nStopRequest = 1;
    if (m_hFile) {
        OS_CloseFile(m_hFile);
        m_hFile = nullptr;
    }
    return DEMUX_OK;
}

uint32_t COrvSource::Open(const char* path, STREAM_INFO* info)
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

void COrvSource::StartReading(uint64_t offset)
{
    OS_SeekFile(m_hFile, (uint32_t)offset, (int32_t)(offset >> 32), 0);
    m_nBufferBase = offset;
    m_nReadPos = m_nReadEnd = 0;
}

bool COrvSource::Refill()
{
    uint32_t unread = m_nReadEnd - m_nReadPos;
    if (m_nReadPos == 0 && m_nReadEnd == READ_BUFFER_SIZE) {
        // A group larger than the buffer: let it go.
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

void COrvSource::Resynchronise()
{
    ++m_nReadPos;
    uint32_t n = m_nReadEnd - m_nReadPos;
    int64_t at = OrvFindBlockStartCode(m_pReadBuffer + m_nReadPos, n);
    if (at >= 0)
        m_nReadPos += (uint32_t)at;
    else if (n > 3)
        m_nReadPos = m_nReadEnd - 3;
}

COrvSource::ScanEnd COrvSource::NextGroup(Group* g, bool stoppable)
{
    for (;;) {
        if (stoppable && m_nStopRequest)
            return SCAN_STOPPED;
        uint32_t size = 0;
        int32_t r = OrvParseGroup(&m_stParse, m_pReadBuffer + m_nReadPos, m_nReadEnd - m_nReadPos, &size);
        if (r == ORV_PARSE_MORE) {
            if (!Refill())
                return SCAN_END;
            continue;
        }
        if (r == ORV_PARSE_INVALID) {
            Resynchronise();
            continue;
        }
        g->p = m_pReadBuffer + m_nReadPos;
        g->size = size;
        g->offset = m_nBufferBase + m_nReadPos;
        m_nReadPos += size;
        return SCAN_FOUND;
    }
}

uint32_t COrvSource::ScanHead()
{
    StartReading(0);
    Group g;
    while (NextGroup(&g, false) == SCAN_FOUND) {
        uint32_t kind = OrvGroupKind(g.p);
        if (kind != ORV_GROUP_VIDEO) {
            m_nAudioSeen = 1;
            continue;
        }
        if (OrvGroupType(g.p) != ORV_KEY_GROUP_TYPE)
            continue;
        m_nFirstFrame = OrvGroupFrameNum(g.p);
        m_nFirstTime = (uint32_t)OrvGroupMs(g.p);
        OrvUnpackDate(OrvGroupPackedDate(g.p), &m_stStartDate);
        m_nFirstKeyOffset = g.offset;
        return DEMUX_OK;
    }
    return DEMUX_ERR_NONE;
}

void COrvSource::ScanTail()
{
    StartReading(m_nFileSize > TAIL_SCAN_BYTES ? m_nFileSize - TAIL_SCAN_BYTES : 0);
    Group g;
    while (NextGroup(&g, false) == SCAN_FOUND) {
        if (OrvGroupKind(g.p) != ORV_GROUP_VIDEO) {
            m_nAudioSeen = 1;
            continue;
        }
        uint32_t blocks = OrvGroupBlocks(g.p);
        m_nLastFrame = OrvGroupFrameNum(g.p) + blocks - 1;
        m_nLastTime = (uint32_t)OrvGroupMs(g.p) + (blocks - 1) * (1000 / OrvGroupRate(g.p));
        OrvUnpackDate(OrvGroupPackedDate(g.p), &m_stEndDate);
    }
}

uint32_t COrvSource::BuildStreamInfo(STREAM_INFO* out)
{
    if (!out)
        return DEMUX_ERR_PARAM;
    m_stParse.pMediaHeader = m_byHeader;
    if (ScanHead() != DEMUX_OK)
        return DEMUX_ERR_NONE;
    // The stream description's data offset is 32 bits wide.
    if (m_nFirstKeyOffset > 0xFFFFFFFFull)
        return DEMUX_ERR_NONE;
    STREAM_INFO& s = *m_pInfo;
    s.nWidth = m_stParse.nWidth;
    s.nHeight = m_stParse.nHeight;
    s.nDataOffset = (uint32_t)m_nFirstKeyOffset;
    ScanTail();

    s.nDemux = 1;
    s.nVideoCount = 1;
    s.nAudioCount = 1;
    s.nPrivateCount = 0;
    STREAM_VIDEO_INFO& v = *s.pVideo[0];
    v.nFirstFrameHigh = v.nLastFrameHigh = v.nStartTimeHigh = v.nEndTimeHigh = 0;
    v.nFirstFrameLow = m_nFirstFrame;
    v.nLastFrameLow = m_nLastFrame;
    v.nStartTimeLow = m_nFirstTime;
    v.nEndTimeLow = m_nLastTime;
    *v.pStartAbsTime = m_stStartDate;
    *v.pEndAbsTime = m_stEndDate;

    STREAM_AUDIO_INFO& a = *s.pAudio[0];
    const uint8_t* h = m_byHeader;
    uint32_t tag = ReadMediaTag(h);
    if (tag == MEDIA_TAG_4ZQB) {
        s.nSystemFormat = SYSTEM_FORMAT_MAKER;
        v.nCodec = 1;
        if (m_nAudioSeen) {
            a.nCodec = ReadLE32(h + 32);
            a.nChannels = (uint32_t)ReadLE16(h + 20) - 0x1000;
            a.nBitsPerSample = ReadLE16(h + 22);
            a.nSampleRate = ReadLE32(h + 24);
            a.nBitRate = 16000;
        } else {
            a.nCodec = a.nChannels = a.nBitsPerSample = a.nSampleRate = a.nBitRate = 0;
        }
    } else if (tag == MEDIA_TAG_4WQB || tag == MEDIA_TAG_4WVB) {
        s.nSystemFormat = SYSTEM_FORMAT_MAKER;
        v.nCodec = 3;
    } else {
        s.nSystemFormat = ReadLE16(h + 8);
        v.nCodec = ReadLE16(h + 10);
        if (m_nAudioSeen) {
            a.nCodec = ReadLE16(h + 12);
            a.nChannels = h[14];
            a.nBitsPerSample = h[15];
            a.nSampleRate = ReadLE32(h + 16);
            a.nBitRate = ReadLE32(h + 20);
        } else {
            a.nCodec = a.nChannels = a.nBitsPerSample = a.nSampleRate = a.nBitRate = 0;
        }
    }
    std::memcpy(out, &s, sizeof(STREAM_INFO));
    return DEMUX_OK;
}

uint32_t COrvSource::SetIndexCallback(void* owner, DEMUX_SOURCE_CB cb, void* user)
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

uint32_t COrvSource::SetExtraCallback(void* owner, DEMUX_SOURCE_CB cb, void* user)
{
    m_pExtraOwner = owner;
    m_pfnExtra = cb;
    m_pExtraUser = user;
    return DEMUX_OK;
}

uint32_t COrvSource::IndexThreadProc(void* arg)
{
    static_cast<COrvSource*>(arg)->IndexThread();
    return 0;
}

void COrvSource::IndexThread()
{
    StartReading(m_nFirstKeyOffset);
    Refill();
    Group g;
    for (;;) {
        ScanEnd e = NextGroup(&g, true);
        if (e == SCAN_STOPPED)
            return;
        if (e == SCAN_END)
            break;
        m_nPreviousFrame = m_nCurrentFrame;
        bool video = OrvGroupKind(g.p) == ORV_GROUP_VIDEO;
        if (video)
            m_nCurrentFrame = OrvGroupFrameNum(g.p);
        if (m_nPreviousFrame > m_nCurrentFrame && m_pfnIndex) {
            m_pfnIndex(m_pIndexOwner, INDEX_TEXT_REVISE, m_pIndexUser);
            m_nIndexRevised = 1;
        }
        if (video && OrvGroupType(g.p) == ORV_KEY_GROUP_TYPE) {
            uint32_t first = OrvGroupBlocks(g.p) > 0 ? ReadLE32(g.p + 48 + 16) + 68 : 48;
            AddKeyFrame(g.p, g.offset, first);
            m_nIndexPos = g.offset;
        }
    }
    m_nIndexPos = m_nBufferBase + m_nReadPos;
    m_nIndexDone.store(1, std::memory_order_release);
    if (m_pfnIndex)
        m_pfnIndex(m_pIndexOwner, INDEX_TEXT_DONE, m_pIndexUser);
}

uint32_t COrvSource::AddKeyFrame(const uint8_t* group, uint64_t offset, uint32_t size)
{
    KEY_FRAME_NODE* n = CKeyFrameList::NewNode();
    if (!n)
        return DEMUX_ERR_NO_MEMORY;
    n->nSize = size;
    m_nKeySize = size;
    SetKeyFrameOffset(*n, offset);
    n->nFrameLow = OrvGroupFrameNum(group) - m_nFirstFrame;
    n->nTimeLow = (uint32_t)OrvGroupMs(group) - m_nFirstTime;
    OrvUnpackDate(OrvGroupPackedDate(group), n->pAbsTime);
    m_pKeyFrames->Append(n);
    return DEMUX_OK;
}

uint32_t COrvSource::GetKeyFrameList(KEY_FRAME_NODE* first, uint32_t* count)
{
    if (!m_nIndexDone.load(std::memory_order_acquire) || !m_pKeyFrames)
        return DEMUX_ERR_NONE;
    if (first && m_pKeyFrames->GetFirst())
        *first = *m_pKeyFrames->GetFirst();
    if (count)
        *count = (uint32_t)m_pKeyFrames->GetCount();
    return DEMUX_OK;
}

uint32_t COrvSource::Locate(uint32_t kind, const QD_SYSTEM_TIME* date, uint32_t frameHigh, uint32_t frameLow,
                            uint32_t timeHigh, uint32_t timeLow, KEY_FRAME_NODE* out)
{
    if (!m_pKeyFrames)
        return DEMUX_ERR_NONE;
    KEY_FRAME_NODE* n;
    switch (kind) {
    case 0: n = m_pKeyFrames->FindByFrameNum(frameHigh, frameLow); break;
    case 1: n = m_pKeyFrames->FindByTime(timeHigh, timeLow); break;
    case 2: n = m_pKeyFrames->FindByAbsTime(date); break;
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

uint32_t COrvSource::SeekByTime(uint32_t time, KEY_FRAME_NODE* out)
{
    return Locate(1, nullptr, 0, 0, 0, time, out);
}

uint32_t COrvSource::ReadData()
{
    if (!m_hFile || !m_pFeedBuffer)
        return DEMUX_ERR_NONE;
    uint32_t got = OS_ReadFile(m_hFile, FEED_BUFFER_SIZE, m_pFeedBuffer);
    if (got == 0)
        return DEMUX_ERR_NONE;
    return m_pDemux ? m_pDemux->InputData(m_pFeedBuffer, got) : DEMUX_ERR_NONE;
}

uint32_t COrvSource::GetIndexRatio(float* percent)
{
    if (!percent || m_nFileSize < MIN_FILE_SIZE)
        return DEMUX_ERR_OPEN;
    *percent = (float)((double)m_nIndexPos.load() / (double)m_nFileSize * 100.0);
    return DEMUX_OK;
}

uint32_t COrvSource::GetIndexProgress(float* percent)
{
    uint32_t r = GetIndexRatio(percent);
    if (r == DEMUX_OK && m_nIndexDone.load(std::memory_order_acquire))
        *percent = 100.0f;
    return r;
}

int64_t COrvSource::Seek(uint32_t offsetLow, uint32_t offsetHigh, int origin)
{
    if (!m_hFile)
        return (int64_t)0xFFFFFFFF80000003ull;
    return OS_SeekFile(m_hFile, offsetLow, (int32_t)offsetHigh, origin);
}

uint32_t COrvSource::GetFrameRange(uint32_t*, uint32_t*, uint32_t*, uint32_t*) { return DEMUX_ERR_NOT_OFFERED; }
