/*
 * Feeds a recording from disk through a stream buffer to the owner's output, forward or group by
 * group backward, and answers questions about key frames. Opening reads the header and lets a file
 * manager parse the file; if an index callback is set, the manager stays to build the index and
 * reports through IndexMessage. The first call that needs the index copies it into arrays held
 * here and retires the manager. Buffer and index work runs under m_csBuffer, taken through
 * CFileSourceScope; m_csFile guards the file handle, m_csInfo the stream information and the index
 * callback.
 */
#include "source/FileSource.h"

#include <cmath>
#include <cstring>
#include <new>

#include "graph/Source.h"
#include "source/SourceBuffer.h"
#include "splitter/ByteOrder.h"

namespace {
// The file source whose index message is being handled on this thread: a
// file manager it lets go of there must outlive the handler.
thread_local const CFileSource* t_pInHandler = nullptr;

// Distance in either direction without wrapping: 3 and 5 give 2, where a plain unsigned 3 - 5
// would give 4294967294.
uint32_t Abs32(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }
} // namespace

// A record is little-endian: the offset in bytes 0 to 7, nine 32-bit values from byte 8, a
// reserved one at byte 44.
void ReadRefValueItem(const uint8_t* b, REF_VALUE_ITEM* r)
{
    r->nOffset = (uint64_t)ReadLE32(b) | ((uint64_t)ReadLE32(b + 4) << 32);
    // The nine members from nTime on are filled as if they were an array, so they must stay
    // adjacent, 32 bits wide and in this order: i = 1 reads byte 12 into nFrameNum.
    uint32_t* f = &r->nTime;
    for (int i = 0; i < 9; ++i)
        f[i] = ReadLE32(b + 8 + 4 * i);
    r->nReserved = ReadLE32(b + 44);
}

void WriteRefValueItem(const REF_VALUE_ITEM& r, uint8_t* b)
{
    WriteLE32(b, (uint32_t)r.nOffset);
    WriteLE32(b + 4, (uint32_t)(r.nOffset >> 32));
    // Same order as the members ReadRefValueItem fills; a change here has to be made there too.
    const uint32_t v[9] = {r.nTime, r.nFrameNum, r.nYear, r.nMonth, r.nDay, r.nHour, r.nMinute, r.nSecond,
                           r.nMillisecond};
    for (int i = 0; i < 9; ++i)
        WriteLE32(b + 8 + 4 * i, v[i]);
}

// The buffer lock for one call; a file manager let go of inside is destroyed
// after the outermost scope has left the lock, since destroying it waits for
// the index thread, whose callback may want this lock.
class CFileSourceScope {
public:
    // Scopes nest, for instance when SetPosition calls HasIndex, so m_csBuffer must be a lock that
    // its own thread can take again. The depth is changed only while it is held.
    explicit CFileSourceScope(CFileSource* s) : m_p(s)
    {
        OS_Lock(&s->m_csBuffer);
        ++s->m_nLockDepth;
    }
    ~CFileSourceScope()
    {
        // Decided before the unlock, since afterwards another thread may change the depth.
        bool outer = --m_p->m_nLockDepth == 0;
        OS_Unlock(&m_p->m_csBuffer);
        if (outer)
            m_p->DestroyRetired();
    }
    CFileSourceScope(const CFileSourceScope&) = delete;
    CFileSourceScope& operator=(const CFileSourceScope&) = delete;

private:
    CFileSource* m_p;
};

CFileSource::CFileSource(CSource* owner, uint32_t index, uint32_t value)
    : m_nValue(value), m_nIndex(index), m_pOwner(owner)
{
    OS_InitLock(&m_csFile);
    OS_InitLock(&m_csBuffer);
    OS_InitLock(&m_csInfo);
}

CFileSource::~CFileSource()
{
    // The locks go last because Close and DestroyRetired still take them.
    Close();
    DestroyRetired();
    OS_DeleteLock(&m_csInfo);
    OS_DeleteLock(&m_csBuffer);
    OS_DeleteLock(&m_csFile);
}

// Parks the manager in a free slot instead of destroying it, because callers hold the buffer lock
// here and the index thread may be waiting for it. The outermost scope destroys it later.
void CFileSource::RetireManager()
{
    if (!m_pManager)
        return;
    for (FM_HANDLE& r : m_pRetired) {
        if (!r) {
            r = m_pManager;
            m_pManager = nullptr;
            return;
        }
    }
    // Never more than one manager per opening and one left from before.
    FM_Destroy(m_pManager);
    m_pManager = nullptr;
}

void CFileSource::DestroyRetired()
{
    // Inside the index callback the manager's own thread is running, and destroying the manager
    // would wait for that thread. The slots stay filled until a later scope outside the handler
    // empties them.
    if (t_pInHandler == this)
        return;
    FM_HANDLE gone[2];
    // The handles are taken out under the lock and destroyed after it, so two threads cannot
    // destroy the same one and none waits with the lock held.
    OS_Lock(&m_csBuffer);
    for (int i = 0; i < 2; ++i) {
        gone[i] = m_pRetired[i];
        m_pRetired[i] = nullptr;
    }
    OS_Unlock(&m_csBuffer);
    for (FM_HANDLE h : gone)
        FM_Destroy(h);
}

// Turns the manager's text into an index state, completes the frame range if needed and then tells
// the player. A text other than the two known ones sets INDEX_NONE.
int CFileSource::IndexMessage(void* manager, const char* text, void* user)
{
    CFileSource* fs = static_cast<CFileSource*>(user);
    if (!fs)
        return 0;
    uint32_t state = INDEX_NONE;
    if (text && std::strcmp(text, "Index createdone!!") == 0)
        state = INDEX_BUILT;
    else if (text && std::strcmp(text, "Index revise!!") == 0)
        state = INDEX_REVISED;
    // Stored before the player is told, so that a callback which asks for the index already finds
    // it.
    fs->m_nIndexState = state;

    if (state == INDEX_BUILT) {
        // Frame numbers the head and tail scans could not give come from the index.
        OS_Lock(&fs->m_csInfo);
        STREAM_VIDEO_INFO* v = fs->m_stInfo.nVideoCount ? fs->m_stInfo.pVideo[0] : nullptr;
        if (v && v->nFirstFrameLow == 0xFFFFFFFF && v->nLastFrameLow == 0xFFFFFFFF) {
            // Local copies go in, so a failed call leaves the stored range as it was.
            uint32_t fl = v->nFirstFrameLow, fh = v->nFirstFrameHigh, ll = v->nLastFrameLow, lh = v->nLastFrameHigh;
            if (FM_FixFrameRange(manager, &fl, &fh, &ll, &lh) == 0) {
                v->nFirstFrameLow = fl;
                v->nFirstFrameHigh = fh;
                v->nLastFrameLow = ll;
                v->nLastFrameHigh = lh;
            }
        }
        OS_Unlock(&fs->m_csInfo);
    }

    // The callback and its user value are read together under the lock but called outside it,
    // which leaves the callback free to use methods that take m_csInfo.
    OS_Lock(&fs->m_csInfo);
    QD_FILE_INDEX_CB cb = fs->m_pfnIndex;
    void* cbUser = fs->m_pIndexUser;
    OS_Unlock(&fs->m_csInfo);
    if (cb && fs->m_pOwner) {
        // The former value is put back afterwards, so a handler nested on the same thread does not
        // clear the mark of the outer one.
        const CFileSource* outer = t_pInHandler;
        t_pInHandler = fs;
        cb(fs->m_pOwner->GetPlayer(), state == INDEX_BUILT ? 0u : QD_ERR_FILE_END, cbUser);
        t_pInHandler = outer;
    }
    return 0;
}

// The first callback stays; once one is set, further calls get QD_ERR_STATE. It has to be set
// before OpenFile, because Prepare looks at it to decide whether the manager is kept for indexing.
uint32_t CFileSource::SetIndexCallback(QD_FILE_INDEX_CB cb, void* user)
{
    OS_Lock(&m_csInfo);
    uint32_t r = QD_OK;
    if (m_pfnIndex) {
        r = QD_ERR_STATE;
    } else {
        m_pfnIndex = cb;
        m_pIndexUser = user;
    }
    OS_Unlock(&m_csInfo);
    return r;
}

// Each stream record owns its two time records, so they go first. The pointers that GetStreamInfo
// handed out are dangling after this.
void CFileSource::FreeStreamInfo()
{
    OS_Lock(&m_csInfo);
    for (STREAM_VIDEO_INFO*& v : m_stInfo.pVideo) {
        if (v) {
            delete v->pStartAbsTime;
            delete v->pEndAbsTime;
            delete v;
            v = nullptr;
        }
    }
    for (STREAM_AUDIO_INFO*& a : m_stInfo.pAudio) {
        if (a) {
            delete a->pStartAbsTime;
            delete a->pEndAbsTime;
            delete a;
            a = nullptr;
        }
    }
    for (STREAM_PRIVATE_INFO*& p : m_stInfo.pPrivate) {
        if (p) {
            delete p->pStartAbsTime;
            delete p->pEndAbsTime;
            delete p;
            p = nullptr;
        }
    }
    std::memset(&m_stInfo, 0, sizeof(m_stInfo));
    OS_Unlock(&m_csInfo);
}

namespace {
template <class T>
bool CopyRecord(const T* in, T** out)
{
    *out = nullptr;
    if (!in)
        return true;
    T* r = new (std::nothrow) T(*in);
    if (!r)
        return false;
    // The plain copy still points at the input's times. They are cleared before anything can fail,
    // so that FreeStreamInfo never deletes what belongs to the input.
    r->pStartAbsTime = r->pEndAbsTime = nullptr;
    *out = r;
    if (in->pStartAbsTime && !(r->pStartAbsTime = new (std::nothrow) QD_SYSTEM_TIME(*in->pStartAbsTime)))
        return false;
    if (in->pEndAbsTime && !(r->pEndAbsTime = new (std::nothrow) QD_SYSTEM_TIME(*in->pEndAbsTime)))
        return false;
    return true;
}
} // namespace

// Makes a deep copy, since the manager that supplied the input may be retired soon after. It is
// all or nothing: a failed allocation frees what was copied so far.
uint32_t CFileSource::CopyStreamInfo(const STREAM_INFO& in)
{
    FreeStreamInfo();
    OS_Lock(&m_csInfo);
    STREAM_INFO& s = m_stInfo;
    std::memcpy(&s, &in, sizeof(s));
    // The block copy brought over the input's record pointers. They are zeroed so that a failure
    // halfway leaves only own records and nulls to free.
    std::memset(s.pVideo, 0, sizeof(s.pVideo));
    std::memset(s.pAudio, 0, sizeof(s.pAudio));
    std::memset(s.pPrivate, 0, sizeof(s.pPrivate));
    bool ok = true;
    for (int i = 0; ok && i < 8; ++i)
        ok = CopyRecord(in.pVideo[i], &s.pVideo[i]);
    for (int i = 0; ok && i < 4; ++i)
        ok = CopyRecord(in.pAudio[i], &s.pAudio[i]);
    for (int i = 0; ok && i < 4; ++i)
        ok = CopyRecord(in.pPrivate[i], &s.pPrivate[i]);
    OS_Unlock(&m_csInfo);
    if (!ok) {
        FreeStreamInfo();
        return QD_ERR_NO_MEMORY;
    }
    return QD_OK;
}

// The entries point into the array of times, so both arrays are freed together.
void CFileSource::FreeIndex()
{
    delete[] m_pIndexNodes;
    m_pIndexNodes = nullptr;
    delete[] m_pIndexTimes;
    m_pIndexTimes = nullptr;
    m_nIndexCount = 0;
}

uint32_t CFileSource::ClearOpenState()
{
    m_nIndexState = INDEX_NONE;
    m_nIndexCount = 0;
    m_nEndOfFile = m_nHeaderPushed = 0;
    m_nDataStart = 0;
    m_nFileEndedInSegment = 0;
    // The first read after opening must go to the file before the output is asked.
    m_nNeedData = 1;
    std::memset(m_byHeader, 0, sizeof(m_byHeader));
    return QD_OK;
}

// Everything happens in one scope, so the retired manager is destroyed only when the scope ends.
// The buffer is emptied and kept for the next opening.
uint32_t CFileSource::Close()
{
    CFileSourceScope scope(this);
    FreeIndex();
    FreeStreamInfo();
    RetireManager();
    OS_Lock(&m_csFile);
    if (m_hFile) {
        OS_CloseFile(m_hFile);
        m_hFile = nullptr;
    }
    m_nFileSize = 0;
    OS_Unlock(&m_csFile);
    if (m_pBuffer)
        m_pBuffer->Reset();
    return ClearOpenState();
}

uint32_t CFileSource::Release()
{
    Close();
    return QD_OK;
}

// Called by OpenFile with m_byHeader filled. Any result other than 0 makes the caller close
// everything again, so nothing is undone here.
uint32_t CFileSource::Prepare(const char* path)
{
    if (!m_pManager) {
        uint32_t r = FM_Create(&m_pManager);
        if (r != 0)
            return r;
    }
    STREAM_INFO info{};
    uint32_t r = FM_Open(m_pManager, path, &info);
    if (r != 0)
        return r;
    r = CopyStreamInfo(info);
    if (r != QD_OK)
        return r;
    // A file that does not begin with a known media header gets one built from its stream
    // information, so the bytes put in front of the data in the buffer are a media header in
    // either case.
    uint32_t tag = ReadMediaTag(m_byHeader);
    if (tag != MEDIA_TAG_ZQWB && !IsOlderMediaTag(tag))
        RebuildHeader(m_stInfo, m_byHeader);
    m_nDataStart = info.nDataOffset;
    OS_Lock(&m_csInfo);
    bool wantIndex = m_pfnIndex != nullptr;
    OS_Unlock(&m_csInfo);
    // With an imported index, or with nobody to tell, the manager has done its work. Without
    // either index, positions of type 1 and 2 are then limited to value 0.
    if (m_pIndexNodes || !wantIndex) {
        RetireManager();
        return QD_OK;
    }
    return FM_SetIndexCallback(m_pManager, FM_CB_INDEX, IndexMessage, this);
}

uint32_t CFileSource::OpenFile(const char* path, uint32_t* streamCount)
{
    if (!path)
        return QD_ERR_PARAM;
    CFileSourceScope scope(this);
    // An index imported before opening stays.
    if (m_hFile || m_pManager)
        Close();
    OS_Lock(&m_csFile);
    m_hFile = OS_OpenFile(path, 1);
    if (!m_hFile) {
        OS_Unlock(&m_csFile);
        return QD_ERR_FILE_END;
    }
    int64_t size = OS_GetFileSize(m_hFile);
    m_nFileSize = size > 0 ? (uint64_t)size : 0;
    uint32_t got = OS_ReadFile(m_hFile, MEDIA_HEADER_SIZE, m_byHeader);
    OS_Unlock(&m_csFile);
    // A file shorter than the media header is refused.
    if (got != MEDIA_HEADER_SIZE) {
        Close();
        return QD_ERR_FILE_END;
    }
    if (Prepare(path) != 0) {
        Close();
        return QD_ERR_NOT_SUPPORTED;
    }
    if (streamCount)
        *streamCount = 1;
    if (!m_pOwner)
        return QD_ERR_STATE;
    uint16_t type = (uint16_t)m_stInfo.nSystemFormat;
    return m_pOwner->CreateOutput(m_nIndex, &type);
}

// Fills in the counts and the first record of each kind. The records are lent, not copied: they
// stay with this object and last until the next Close or successful CopyStreamInfo.
uint32_t CFileSource::GetStreamInfo(STREAM_INFO* out)
{
    if (!out)
        return QD_ERR_PARAM;
    OS_Lock(&m_csInfo);
    const STREAM_INFO& s = m_stInfo;
    out->nDemux = s.nDemux;
    out->nSystemFormat = s.nSystemFormat;
    out->nVideoCount = s.nVideoCount;
    out->nPrivateCount = s.nPrivateCount;
    out->pVideo[0] = s.pVideo[0];
    out->pPrivate[0] = s.pPrivate[0];
    // With this tag, a zero in the 16 bits at offset 12 of the header hides the audio, even if the
    // scan found an audio stream.
    if (ReadMediaTag(m_byHeader) == MEDIA_TAG_ZQWB && ReadLE16(m_byHeader + 12) == 0) {
        out->nAudioCount = 0;
        out->pAudio[0] = nullptr;
    } else {
        out->nAudioCount = s.nAudioCount;
        out->pAudio[0] = s.pAudio[0];
    }
    OS_Unlock(&m_csInfo);
    return QD_OK;
}

uint32_t CFileSource::GetPictureSize(uint32_t* width, uint32_t* height)
{
    OS_Lock(&m_csInfo);
    if (width)
        *width = m_stInfo.nWidth;
    if (height)
        *height = m_stInfo.nHeight;
    OS_Unlock(&m_csInfo);
    return QD_OK;
}

// The buffer is fetched from the owner on first need; after a failure the pointer stays null and
// the next call tries again.
uint32_t CFileSource::EnsureBuffer()
{
    if (!m_pBuffer)
        m_pBuffer = m_pOwner ? m_pOwner->GetStreamBuffer(m_nIndex) : nullptr;
    return m_pBuffer ? QD_OK : QD_ERR_NO_MEMORY;
}

// Makes room when the buffer is full, which happens when the output found nothing to take in all
// of it. If growing fails, room stays 0 and the callers skip the read.
void CFileSource::GetReadSpace(uint8_t** space, uint32_t* room)
{
    m_pBuffer->GetWriteSpace(space, room);
    if (*room > 0)
        return;
    uint32_t size = m_pBuffer->GetSize();
    if (size < BUFFER_GROW_LIMIT) {
        // Doubles up to the limit; from just over half of it the size goes straight to the limit,
        // so it never passes it.
        uint32_t grown = size > BUFFER_GROW_LIMIT / 2 ? BUFFER_GROW_LIMIT : 2 * size;
        if (m_pBuffer->Resize(grown) != QD_OK)
            return;
    } else {
        // At the limit one byte is given up so that reading can go on. It counts as part of the
        // segment, or the backward read would run one byte too far.
        m_pBuffer->Consume(1);
        m_nSegmentRemaining = m_nSegmentRemaining > 0 ? m_nSegmentRemaining - 1 : 0;
    }
    m_pBuffer->GetWriteSpace(space, room);
}

void CFileSource::EmptyBuffer()
{
    if (EnsureBuffer() != QD_OK)
        return;
    m_pBuffer->Reset();
    // A position set before the first read holds: the header goes in front
    // of the bytes from there, and reading does not rewind to the data start.
    if (!m_nHeaderPushed && m_pBuffer->InputData(m_byHeader, MEDIA_HEADER_SIZE) == QD_OK)
        m_nHeaderPushed = 1;
}

// True only if the file pointer landed exactly on the offset asked for.
bool CFileSource::SeekFile(uint64_t offset)
{
    OS_Lock(&m_csFile);
    int64_t at = OS_SeekFile(m_hFile, (uint32_t)offset, (int32_t)(offset >> 32), 0);
    OS_Unlock(&m_csFile);
    return at == (int64_t)offset;
}

// Offers all buffered bytes to the output, which reports how many it left. Of 1000 bytes with 200
// left, 800 are consumed and the 200 stay in front of the next read.
uint32_t CFileSource::HandOver()
{
    CBaseOutput* out = m_pOwner ? m_pOwner->GetOutput(m_nIndex) : nullptr;
    if (!out)
        return QD_ERR_STATE;
    uint8_t* data = nullptr;
    uint32_t length = 0;
    m_pBuffer->GetData(&data, &length);
    if (!data || length == 0)
        return QD_ERR_NEED_DATA;
    // Preset to the full length, so an output that does not set it consumes nothing; a value above
    // the length counts the same way.
    uint32_t left = length;
    uint32_t r = out->OutputData(data, length, &left);
    uint32_t used = left <= length ? length - left : 0;
    m_pBuffer->Consume(used);
    m_nSegmentRemaining -= used;
    // Consumption can run past the segment's end: 500 remaining and 800 used would give -300, and
    // ReadDataBackward tests for exactly 0.
    if (m_nSegmentRemaining < 0)
        m_nSegmentRemaining = 0;
    return r;
}

// One call makes at most one file read and one hand-over. The file is read only after the output
// has asked for more, so the units already buffered are used up first.
uint32_t CFileSource::ReadData()
{
    CFileSourceScope scope(this);
    if (!m_hFile)
        return QD_ERR_PARAM;
    if (EnsureBuffer() != QD_OK)
        return QD_ERR_NO_MEMORY;
    // The header goes in once per opening, and the file pointer moves to the data start so that
    // the file's own header is not read again as data.
    if (!m_nHeaderPushed) {
        uint32_t r = m_pBuffer->InputData(m_byHeader, MEDIA_HEADER_SIZE);
        if (r != QD_OK)
            return r;
        m_nHeaderPushed = 1;
        SeekFile(m_nDataStart);
    }
    if (m_nNeedData && !m_nEndOfFile) {
        uint8_t* space = nullptr;
        uint32_t room = 0;
        GetReadSpace(&space, &room);
        if (space && room > 0) {
            OS_Lock(&m_csFile);
            uint32_t got = OS_ReadFile(m_hFile, room, space);
            OS_Unlock(&m_csFile);
            if (got == 0)
                m_nEndOfFile = 1;
            m_pBuffer->CommitWrite(got);
        }
    }
    uint32_t r = HandOver();
    m_nNeedData = r == QD_ERR_NEED_DATA;
    // The end is reported only when the output wants more and the file has none; until then what
    // is left in the buffer is still handed over.
    if (m_nNeedData && m_nEndOfFile)
        return QD_ERR_FILE_END;
    return r;
}

// Type 0 takes the bits of a float as a share of the file size, type 1 a time and type 2 a frame
// number. The latter two go to a key frame through the index.
uint32_t CFileSource::SetPosition(uint32_t type, uint32_t value)
{
    CFileSourceScope scope(this);
    if (!m_hFile)
        return QD_ERR_PARAM;
    // Without an index the one time or frame that can be found is 0, the start of the data. Type 0
    // needs no index and goes on below.
    if (!HasIndex()) {
        if (type == 1 || type == 2) {
            if (value != 0)
                return QD_ERR_STATE;
            SeekFile(m_nDataStart);
            EmptyBuffer();
            m_nEndOfFile = 0;
            return QD_OK;
        }
    } else if (!m_pIndexNodes) {
        // A failed load stops only the types that need the index.
        uint32_t r = LoadIndex();
        if (r != QD_OK && (type == 1 || type == 2))
            return r;
    }
    uint64_t offset;
    if (type == 0) {
        float fraction;
        std::memcpy(&fraction, &value, sizeof(fraction));
        // A size of 1000000 and a fraction of 0.25 give offset 250000. The negated test also sends
        // a NaN to the data start, as do offsets that fall inside the header.
        double at = std::trunc((double)m_nFileSize * (double)fraction);
        offset = !(at >= (double)m_nDataStart) ? m_nDataStart : (uint64_t)at;
    } else if (type == 1 || type == 2) {
        if (!m_pIndexNodes || m_nIndexCount == 0)
            return QD_ERR_STATE;
        // The call replaces value with the key of the entry it found, so the anchor stored for
        // backward reading is the key frame's own time or number, not the one asked for.
        uint32_t i = FindEntry(type, &value);
        BeginSegment(i);
        offset = KeyFrameOffset(m_pIndexNodes[i]);
        SetReversePosition(type, value);
    } else {
        return QD_ERR_PARAM;
    }
    if (!SeekFile(offset))
        return QD_ERR_FILE_END;
    EmptyBuffer();
    m_nEndOfFile = 0;
    return QD_OK;
}

// Reports where the file pointer stands, so bytes read into the buffer but not yet handed over
// count as passed: 250000 of 1000000 gives 0.25. Just the file lock is taken, not the buffer lock.
uint32_t CFileSource::GetPosition(uint32_t type, float* value)
{
    if (!value)
        return QD_ERR_PARAM;
    OS_Lock(&m_csFile);
    uint32_t r = QD_OK;
    if (!m_hFile) {
        r = QD_ERR_STATE;
    } else if (type == 0) {
        int64_t at = OS_SeekFile(m_hFile, 0, 0, 1);
        *value = m_nFileSize == 0 || at < 0 ? 0.0f : (float)((double)at / (double)m_nFileSize);
    } else {
        r = type == 1 || type == 2 ? QD_ERR_NOT_SUPPORTED : QD_ERR_PARAM;
    }
    OS_Unlock(&m_csFile);
    return r;
}

uint32_t CFileSource::SetBufferValue(uint32_t kind, uint32_t size)
{
    if (kind != 0)
        return QD_ERR_NOT_SUPPORTED;
    // A size outside the range is replaced by the default, not refused.
    if (size < BUFFER_MIN || size > BUFFER_MAX)
        size = BUFFER_DEFAULT;
    CFileSourceScope scope(this);
    if (!m_pBuffer || m_pBuffer->GetSize() == size)
        return QD_OK;
    return m_pBuffer->Resize(size);
}

uint32_t CFileSource::GetBufferValue(uint32_t kind, uint32_t* value)
{
    if (kind != 0)
        return QD_ERR_NOT_SUPPORTED;
    CFileSourceScope scope(this);
    if (!m_pBuffer)
        return QD_ERR_STATE;
    if (!value)
        return QD_ERR_PARAM;
    *value = m_pBuffer->GetSize();
    return QD_OK;
}

uint32_t CFileSource::ResetBuffer(uint32_t kind)
{
    if (kind != 0)
        return QD_OK;
    CFileSourceScope scope(this);
    if (m_pBuffer)
        m_pBuffer->Reset();
    // The buffered part of a backward segment is gone, so the segment counts as done and the next
    // backward read picks a new one.
    m_nNeedData = 1;
    m_nSegmentDone = 1;
    m_nSegmentRemaining = 0;
    return QD_OK;
}

// Lets a caller work on the buffer directly: command 1 drops bytes, command 0 drops bytes, refills
// from the file and lends out what is there. The lent pointer goes into the buffer itself and
// holds only until the buffer changes.
uint32_t CFileSource::AccessBuffer(SOURCE_ACCESS* access, uint32_t flag)
{
    CFileSourceScope scope(this);
    if (!m_pBuffer)
        return QD_ERR_STATE;
    if (!access || !access->pCmd || flag != 0)
        return QD_ERR_PARAM;
    switch (access->pCmd->nCommand) {
    case 1:
        m_pBuffer->Consume(access->pCmd->nCount);
        return QD_OK;
    case 0: {
        m_pBuffer->Consume(access->pCmd->nCount);
        uint8_t* space = nullptr;
        uint32_t room = 0;
        // The buffer is not grown here; when it is full the read is skipped and the present
        // contents are returned.
        m_pBuffer->GetWriteSpace(&space, &room);
        if (space && room > 0) {
            OS_Lock(&m_csFile);
            uint32_t got = m_hFile ? OS_ReadFile(m_hFile, room, space) : 0;
            OS_Unlock(&m_csFile);
            if (got == 0)
                return QD_ERR_FILE_END;
            m_pBuffer->CommitWrite(got);
        }
        m_pBuffer->GetData(&access->pData, &access->nLength);
        return QD_OK;
    }
    default:
        return QD_ERR_PARAM;
    }
}

int CFileSource::HasIndex()
{
    CFileSourceScope scope(this);
    // True for entries already held here as well as for an index that is built but still with the
    // manager. The state is atomic because IndexMessage sets it without the buffer lock.
    return m_nIndexCount != 0 || m_nIndexState.load() == INDEX_BUILT ? 1 : 0;
}

uint32_t CFileSource::SetReversePosition(uint32_t type, uint32_t value)
{
    CFileSourceScope scope(this);
    m_nReverseType = type;
    m_nReverseValue = value;
    return QD_OK;
}

uint32_t CFileSource::GetIndexCount()
{
    CFileSourceScope scope(this);
    return m_nIndexCount;
}

// Copies the finished index out of the manager and then retires it, so this succeeds once per
// index. While the index is still being built it returns QD_ERR_STATE and keeps the manager.
uint32_t CFileSource::LoadIndex()
{
    if (!m_pManager)
        return QD_ERR_STATE;
    uint32_t state = m_nIndexState.load();
    if (state != INDEX_BUILT) {
        // A revised state means that no built index will be taken from this manager, so it is let
        // go.
        if (state == INDEX_REVISED)
            RetireManager();
        return QD_ERR_STATE;
    }
    KEY_FRAME_NODE first{};
    uint32_t count = 0;
    if (FM_GetIndex(m_pManager, &first, &count) != 0 || count == 0) {
        m_nIndexCount = 0;
        return QD_ERR_FILE_END;
    }
    FreeIndex();
    m_pIndexNodes = new (std::nothrow) KEY_FRAME_NODE[count]();
    m_pIndexTimes = new (std::nothrow) QD_SYSTEM_TIME[count]();
    if (!m_pIndexNodes || !m_pIndexTimes) {
        FreeIndex();
        return QD_ERR_NO_MEMORY;
    }
    const KEY_FRAME_NODE* n = &first;
    uint32_t i = 0;
    for (; n && i < count; ++i, n = n->pNext) {
        KEY_FRAME_NODE& e = m_pIndexNodes[i];
        e.nOffsetHigh = n->nOffsetHigh;
        e.nOffsetLow = n->nOffsetLow;
        e.nTimeHigh = n->nTimeHigh;
        e.nTimeLow = n->nTimeLow;
        e.nFrameHigh = n->nFrameHigh;
        e.nFrameLow = n->nFrameLow;
        e.nSize = n->nSize;
        // An entry without a wall-clock time keeps the zeroed one. pAbsTime is set either way, and
        // GetRefValue relies on that.
        if (n->pAbsTime)
            m_pIndexTimes[i] = *n->pAbsTime;
        e.pAbsTime = &m_pIndexTimes[i];
        // The links are rebuilt within the new array, since those of the source list must not be
        // followed once the manager is gone.
        e.pPrev = i > 0 ? &m_pIndexNodes[i - 1] : nullptr;
        if (i > 0)
            m_pIndexNodes[i - 1].pNext = &e;
    }
    // The number actually copied, in case the list ends before the count it announced.
    m_nIndexCount = i;
    RetireManager();
    return QD_OK;
}

uint32_t CFileSource::EnsureIndex() { return m_pIndexNodes ? QD_OK : LoadIndex(); }

// Compares by the low 32 bits only: the frame number for kind 2, the time for any other kind.
uint32_t CFileSource::Key(uint32_t kind, uint32_t i) const
{
    return kind == 2 ? m_pIndexNodes[i].nFrameLow : m_pIndexNodes[i].nTimeLow;
}

// Finds the last entry whose key is not above the value, or the first entry if the value lies
// before all of them. It needs at least one entry and ascending keys. With keys 0, 40, 80, 120 and
// value 100 the middle entry is 2, the bounds become 2 and 3, and entry 2 is returned with value
// set to 80.
uint32_t CFileSource::FindEntry(uint32_t kind, uint32_t* value)
{
    const uint32_t v = *value;
    const uint32_t last = m_nIndexCount - 1;
    uint32_t found;
    if (Key(kind, 0) >= v) {
        found = 0;
    } else if (v >= Key(kind, last)) {
        found = last;
    } else {
        uint32_t mid = m_nIndexCount / 2, a, b;
        if (v == Key(kind, mid)) {
            found = mid;
            a = b = 0;
        } else if (v < Key(kind, mid)) {
            a = 0;
            b = mid;
            found = UINT32_MAX;
        } else {
            a = mid;
            b = last;
            found = UINT32_MAX;
        }
        // The value stays strictly between the keys at a and b while the gap is halved, and
        // neighbours end the search at the lower one. For value 20 in the same keys the bounds go
        // from 0 and 2 to 0 and 1, which gives entry 0.
        while (found == UINT32_MAX) {
            if (Key(kind, a) >= v || a + 1 == b) {
                found = a;
            } else if (v >= Key(kind, b)) {
                found = b;
            } else {
                uint32_t m = (a + b) / 2;
                if (v < Key(kind, m))
                    b = m;
                else if (v == Key(kind, m))
                    found = m;
                else
                    a = m;
            }
        }
    }
    *value = Key(kind, found);
    return found;
}

// A segment runs from its key frame to the next one, or to the file's end for the last. Offsets
// 1000 and 5000 in a file of 9000 bytes give 4000 for both entries.
void CFileSource::BeginSegment(uint32_t found)
{
    const uint64_t here = KeyFrameOffset(m_pIndexNodes[found]);
    const uint64_t next = found + 1 < m_nIndexCount ? KeyFrameOffset(m_pIndexNodes[found + 1]) : m_nFileSize;
    m_nSegmentRemaining = next > here ? (int64_t)(next - here) : 0;
    m_nSegmentEntry = found;
}

void CFileSource::ExtendSegment()
{
    // The pictures an open group shows before its key frame are coded after
    // that key frame, from the group before: the segment goes on through the
    // next group, and the decoder keeps of it only those pictures. The
    // maker's group stream has closed groups and keeps its segments.
    MEDIA_HEADER h{};
    if (ReadMediaTag(m_byHeader) != MEDIA_TAG_ZQWB)
        return;
    ReadMediaHeader(m_byHeader, &h);
    if (h.wSystemFormat != 2 && h.wSystemFormat != 3)
        return;
    const uint32_t i = m_nSegmentEntry;
    if (i + 1 >= m_nIndexCount)
        return;
    // With key frames at 1000, 5000 and 9000, the segment of the first grows from 4000 to 8000
    // bytes. The last entry has no group after it and was left alone above.
    const uint64_t here = KeyFrameOffset(m_pIndexNodes[i]);
    const uint64_t end = i + 2 < m_nIndexCount ? KeyFrameOffset(m_pIndexNodes[i + 2]) : m_nFileSize;
    if (end > here)
        m_nSegmentRemaining = (int64_t)(end - here);
}

int CFileSource::FindKeyFrame(uint32_t type, uint32_t value, QD_FRAME_POS* pos)
{
    if (!pos || m_nIndexState.load() != INDEX_BUILT || type != 1)
        return 0;
    CFileSourceScope scope(this);
    // The caller's record is reused under another layout, copied in and out as bytes, so it must
    // be at least as large as the result structure.
    FIND_KEY_FRAME_RESULT res{};
    std::memcpy(&res, pos, sizeof(res));
    res.nFound = 1;
    std::memcpy(pos, &res, sizeof(res));
    if (EnsureIndex() != QD_OK || m_nIndexCount == 0)
        return 0;
    uint32_t key = value;
    FindEntry(1, &key);
    res.nTime = key;
    // The entry can lie on either side of the value: key 80 for value 100 gives 20, and a first
    // key of 40 for value 10 gives 30.
    res.nDistance = Abs32(key, value);
    std::memcpy(pos, &res, sizeof(res));
    return 1;
}

// Works for times and frame numbers alike and reports the entry FindEntry picks: the key frame at
// or before the value.
uint32_t CFileSource::GetKeyFramePos(uint32_t type, uint32_t value, QD_FRAME_POS* pos)
{
    CFileSourceScope scope(this);
    if (!pos || !m_hFile)
        return QD_ERR_PARAM;
    if (!HasIndex())
        return QD_ERR_NOT_SUPPORTED;
    uint32_t r = EnsureIndex();
    if (r != QD_OK)
        return r;
    if ((type != 1 && type != 2) || m_nIndexCount == 0)
        return type != 1 && type != 2 ? QD_ERR_PARAM : QD_ERR_STATE;
    uint32_t i = FindEntry(type, &value);
    const KEY_FRAME_NODE& e = m_pIndexNodes[i];
    // The record holds a 32-bit offset: a key frame beyond 4 GiB cannot be reported.
    if (e.nOffsetHigh != 0)
        return QD_ERR_NOT_SUPPORTED;
    pos->nFilePos = e.nOffsetLow;
    pos->nFrameNum = e.nFrameLow;
    pos->nTimeStamp = e.nTimeLow;
    return QD_OK;
}

uint32_t CFileSource::GetNextKeyFramePos(uint32_t type, uint32_t value, QD_FRAME_POS* pos)
{
    CFileSourceScope scope(this);
    if (!pos || !m_hFile)
        return QD_ERR_PARAM;
    if (!HasIndex())
        return QD_ERR_NOT_SUPPORTED;
    uint32_t r = EnsureIndex();
    if (r != QD_OK)
        return r;
    if ((type != 1 && type != 2) || m_nIndexCount == 0)
        return type != 1 && type != 2 ? QD_ERR_PARAM : QD_ERR_STATE;
    uint32_t i = FindEntry(type, &value);
    // With keys 0, 40 and 80, value 50 finds 40 and reports 80; value 80 finds the last entry and
    // has no next one.
    if (i + 1 >= m_nIndexCount)
        return QD_ERR_NO_NEXT_KEY;
    const KEY_FRAME_NODE& e = m_pIndexNodes[i + 1];
    if (e.nOffsetHigh != 0)
        return QD_ERR_NOT_SUPPORTED;
    pos->nFilePos = e.nOffsetLow;
    pos->nFrameNum = e.nFrameLow;
    pos->nTimeStamp = e.nTimeLow;
    return QD_OK;
}

// Meant to be called twice: without a buffer, or with one too small, it stores the size needed and
// returns QD_ERR_PARAM.
uint32_t CFileSource::GetRefValue(uint8_t* buffer, uint32_t* size)
{
    if (!size)
        return QD_ERR_PARAM;
    CFileSourceScope scope(this);
    uint32_t r = EnsureIndex();
    if (r != QD_OK)
        return r;
    // Multiplied in 64 bits, so that a size which does not fit the 32-bit result is noticed
    // instead of wrapping.
    uint64_t need = (uint64_t)m_nIndexCount * REF_VALUE_ITEM_SIZE;
    if (need > UINT32_MAX)
        return QD_ERR_NOT_SUPPORTED;
    if (!buffer || *size < need) {
        *size = (uint32_t)need;
        return QD_ERR_PARAM;
    }
    *size = (uint32_t)need;
    for (uint32_t i = 0; i < m_nIndexCount; ++i) {
        const KEY_FRAME_NODE& e = m_pIndexNodes[i];
        const QD_SYSTEM_TIME& t = *e.pAbsTime;
        REF_VALUE_ITEM item{KeyFrameOffset(e), e.nTimeLow, e.nFrameLow, t.wYear, t.wMonth, t.wDay, t.wHour,
                            t.wMinute, t.wSecond, t.wMilliseconds, 0};
        WriteRefValueItem(item, buffer + (size_t)i * REF_VALUE_ITEM_SIZE);
    }
    return QD_OK;
}

// Imports what GetRefValue exported, in place of an index built from the file. An index already
// there is not replaced. The entries must come in ascending order, since FindEntry searches by
// halving.
uint32_t CFileSource::SetRefValue(const uint8_t* buffer, uint32_t size)
{
    if (!buffer || size < REF_VALUE_ITEM_SIZE)
        return QD_ERR_PARAM;
    CFileSourceScope scope(this);
    if (m_nIndexState.load() == INDEX_BUILT || m_pIndexNodes)
        return QD_ERR_STATE;
    // Bytes after the last whole record are ignored.
    uint32_t count = size / REF_VALUE_ITEM_SIZE;
    // Zeroed on creation: the records carry just the low halves of time and frame number, so the
    // high halves stay 0.
    m_pIndexNodes = new (std::nothrow) KEY_FRAME_NODE[count]();
    m_pIndexTimes = new (std::nothrow) QD_SYSTEM_TIME[count]();
    if (!m_pIndexNodes || !m_pIndexTimes) {
        FreeIndex();
        return QD_ERR_NO_MEMORY;
    }
    for (uint32_t i = 0; i < count; ++i) {
        REF_VALUE_ITEM item;
        ReadRefValueItem(buffer + (size_t)i * REF_VALUE_ITEM_SIZE, &item);
        KEY_FRAME_NODE& e = m_pIndexNodes[i];
        SetKeyFrameOffset(e, item.nOffset);
        e.nTimeLow = item.nTime;
        e.nFrameLow = item.nFrameNum;
        QD_SYSTEM_TIME& t = m_pIndexTimes[i];
        t.wYear = (uint16_t)item.nYear;
        t.wMonth = (uint16_t)item.nMonth;
        t.wDay = (uint16_t)item.nDay;
        t.wHour = (uint16_t)item.nHour;
        t.wMinute = (uint16_t)item.nMinute;
        t.wSecond = (uint16_t)item.nSecond;
        t.wMilliseconds = (uint16_t)item.nMillisecond;
        e.pAbsTime = &t;
        e.pPrev = i > 0 ? &m_pIndexNodes[i - 1] : nullptr;
        if (i > 0)
            m_pIndexNodes[i - 1].pNext = &e;
    }
    m_nIndexCount = count;
    // Marks the import as a built index, so that HasIndex and FindKeyFrame accept it without a
    // manager.
    m_nIndexState = INDEX_BUILT;
    return QD_OK;
}

uint32_t CFileSource::NextBackwardSegment()
{
    // Past the first segment once the anchor has moved before its key;
    // an anchor on the first key frame still plays that segment.
    uint32_t firstKey = m_nReverseType == 2 ? m_pIndexNodes[0].nFrameLow : m_pIndexNodes[0].nTimeLow;
    // Compared as signed numbers because the anchor can step below 0: after a segment with key 0
    // it is 0xFFFFFFFF, read as -1, and the backward run ends.
    if ((int32_t)firstKey > (int32_t)m_nReverseValue)
        return QD_ERR_FILE_END;
    // Moves the anchor onto the key found, and the step by one below takes it into the group
    // before. With keys 0, 40, 80 and anchor 95, successive calls play 80, 40 and 0, leaving the
    // anchor at 79, 39 and -1.
    uint32_t r = SetPosition(m_nReverseType, m_nReverseValue);
    if (r != QD_OK)
        return r;
    // Has to follow SetPosition, which sets the plain length of the segment that is extended here.
    ExtendSegment();
    m_nNeedData = 1;
    m_nReverseValue -= 1;
    m_nSegmentDone = 0;
    m_nFileEndedInSegment = 0;
    return QD_OK;
}

// Chooses the next segment without reading it, so the caller learns its key frame number first;
// ReadDataBackward then carries on with it. In the middle of a segment it returns QD_ERR_STATE.
uint32_t CFileSource::BeginBackwardSegment(uint32_t* keyFrame)
{
    CFileSourceScope scope(this);
    if (!HasIndex() || !m_nSegmentDone)
        return QD_ERR_STATE;
    uint32_t r = EnsureIndex();
    if (r != QD_OK)
        return r;
    if (!m_pIndexNodes || m_nIndexCount == 0)
        return QD_ERR_STATE;
    if (EnsureBuffer() != QD_OK)
        return QD_ERR_NO_MEMORY;
    r = NextBackwardSegment();
    if (r != QD_OK)
        return r;
    if (keyFrame)
        *keyFrame = m_pIndexNodes[m_nSegmentEntry].nFrameLow;
    return QD_OK;
}

// Plays one group forward per segment, while the segments themselves go from the end to the start.
// A new segment begins on the call after the last one was done.
uint32_t CFileSource::ReadDataBackward()
{
    CFileSourceScope scope(this);
    if (!HasIndex())
        return QD_ERR_STATE;
    uint32_t r = EnsureIndex();
    if (r != QD_OK)
        return r;
    if (!m_pIndexNodes || m_nIndexCount == 0)
        return QD_ERR_STATE;
    if (EnsureBuffer() != QD_OK)
        return QD_ERR_NO_MEMORY;
    if (m_nSegmentDone) {
        r = NextBackwardSegment();
        if (r != QD_OK)
            return r;
    }
    if (m_nNeedData) {
        uint8_t* space = nullptr;
        uint32_t room = 0;
        GetReadSpace(&space, &room);
        // The read fills the room there is and may run into the following group. Those surplus
        // bytes are thrown away when the next segment empties the buffer.
        if (space && room > 0) {
            OS_Lock(&m_csFile);
            uint32_t got = m_hFile ? OS_ReadFile(m_hFile, room, space) : 0;
            OS_Unlock(&m_csFile);
            if (got == 0)
                return QD_ERR_FILE_END;
            m_pBuffer->CommitWrite(got);
            // A short read means that the file ended, and no more bytes than remain means that it
            // ended within the segment: with 4000 remaining, a room of 65536 and 3000 read,
            // nothing more will come.
            if (got < room && (int64_t)got <= m_nSegmentRemaining)
                m_nFileEndedInSegment = 1;
        }
    }
    r = HandOver();
    m_nNeedData = r == QD_ERR_NEED_DATA;
    // Besides being used up, a segment is done when the output wants more but the file has ended;
    // an incomplete unit at the tail would otherwise keep it open.
    if (m_nSegmentRemaining == 0 || (m_nNeedData && m_nFileEndedInSegment))
        m_nSegmentDone = 1;
    return r;
}
