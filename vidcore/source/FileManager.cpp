/*
 * Opens a recording by working out its system format, creating the matching source and
 * demultiplexer, and linking them before the source opens the file. Frames are then pulled from
 * the demultiplexer, with the source feeding it whenever it runs dry. Source, demultiplexer and
 * header block belong to the manager and are released together, on destruction, before another
 * open and after a failed one. Index, search and progress calls are mostly passed on to the
 * source, so they need an open file. The flat functions at the end check the handle and forward to
 * the manager.
 */
#include "source/FileManager.h"

#include <cstring>
#include <new>

#include "demux/OrvDefDemux.h"
#include "demux/OrvSource.h"
#include "demux/OrvTsDemux.h"
#include "demux/Mpeg2PsSource.h"
#include "demux/Mpeg2TsSource.h"
#include "demux/OrvPsDemux.h"
#include "os/OsFile.h"
#include "source/MediaHeader.h"
#include "source/StreamProbe.h"
#include "splitter/ByteOrder.h"

CFileManager::~CFileManager()
{
    // The merge thread works on this manager's pair: it ends first.
    ReleaseMerge();
    ClosePair();
    m_pfnIndex = m_pfnExtra = m_pfnMergeDone = nullptr;
}

void CFileManager::ClosePair()
{
    // The source is detached from the demultiplexer while both still exist. The pointers are
    // nulled afterwards, so this can run repeatedly and later calls see that no file is open.
    if (m_pSource)
        m_pSource->SetDemux(nullptr);
    // Deleting the source ends its index thread.
    delete m_pSource;
    m_pSource = nullptr;
    delete m_pDemux;
    m_pDemux = nullptr;
    delete[] m_pHeaderBlock;
    m_pHeaderBlock = nullptr;
}

// Leaves a media header at the start of m_pHeaderBlock and sets m_nSystemFormat. The header comes
// from the file's first bytes, from a search of the first block, or is built from a probe. The
// block is allocated without freeing an earlier one, so ClosePair must have run before; on failure
// it stays allocated for the caller's ClosePair.
uint32_t CFileManager::ReadHeader(const char* path)
{
    OS_FILE f = OS_OpenFile(path, 1);
    if (!f)
        return FM_ERR_FILE;
    m_pHeaderBlock = new (std::nothrow) uint8_t[HEADER_BLOCK_SIZE]();
    if (!m_pHeaderBlock) {
        OS_CloseFile(f);
        return FM_ERR_NO_MEMORY;
    }
    uint8_t* b = m_pHeaderBlock;
    // A file shorter than one media header is refused outright, before any search or probe.
    if (OS_ReadFile(f, MEDIA_HEADER_SIZE, b) != MEDIA_HEADER_SIZE) {
        OS_CloseFile(f);
        return FM_ERR_FILE;
    }
    uint32_t tag = ReadMediaTag(b);
    uint32_t result = FM_OK;
    if (tag == MEDIA_TAG_4ZQB || tag == MEDIA_TAG_4WQB || tag == MEDIA_TAG_4WVB) {
        m_nSystemFormat = SYSTEM_FORMAT_MAKER;
    } else if (tag == MEDIA_TAG_ZQWB) {
        m_nSystemFormat = ReadLE16(b + 8);
    } else {
        // A short read is fine here: n counts only the bytes that arrived, which bounds the
        // search.
        uint32_t n = MEDIA_HEADER_SIZE + OS_ReadFile(f, HEADER_BLOCK_SIZE - MEDIA_HEADER_SIZE, b + MEDIA_HEADER_SIZE);
        uint32_t at = 0, format = 0;
        if (FindHeader(b, n, &at, &format)) {
            m_nSystemFormat = format;
            // The header is moved to the front because the pair is given the block's start. The
            // two ranges overlap when at is smaller than the header size, which rules out memcpy.
            std::memmove(b, b + at, MEDIA_HEADER_SIZE);
        } else {
            STREAM_PROBE_INFO probe;
            if (StreamProbe_File(path, &probe) != PROBE_OK) {
                result = FM_ERR_FILE;
            } else {
                // Overwrites the file bytes read into the block, which held no usable header.
                BuildHeader(probe, b, &format);
                m_nSystemFormat = format;
            }
        }
    }
    OS_CloseFile(f);
    return result;
}

uint32_t CFileManager::CreatePair()
{
    IDemuxSource* src = nullptr;
    IFileDemux* demux = nullptr;
    switch (m_nSystemFormat) {
    case SYSTEM_FORMAT_MAKER:
        src = new (std::nothrow) COrvSource;
        demux = new (std::nothrow) COrvDefDemux;
        break;
    case SYSTEM_FORMAT_PS:
        src = new (std::nothrow) CMPEG2PSSource;
        demux = new (std::nothrow) COrvPSDemux;
        break;
    case SYSTEM_FORMAT_TS:
        src = new (std::nothrow) CMPEG2TSSource;
        demux = new (std::nothrow) COrvTSDemux;
        break;
    default: return FM_ERR_FORMAT;
    }
    // Either allocation may have failed, and deleting a null pointer does nothing, so both can be
    // deleted unconditionally. A failing Create is reported as a lack of memory too.
    if (!src || src->Create() != DEMUX_OK) {
        delete src;
        delete demux;
        return FM_ERR_NO_MEMORY;
    }
    // Stored before the demultiplexer is checked, so if that fails the source is freed by OpenFile
    // through ClosePair.
    m_pSource = src;
    if (!demux || demux->Create() != DEMUX_OK) {
        delete demux;
        return FM_ERR_NO_MEMORY;
    }
    m_pDemux = demux;
    return FM_OK;
}

uint32_t CFileManager::OpenFile(const char* path, STREAM_INFO* info)
{
    if (!path || !info)
        return FM_ERR_PARAM;
    if (std::strlen(path) > MAX_PATH_CHARS)
        return FM_ERR_FILE;
    // From here on the previous recording is gone, even if the new one fails to open; the argument
    // checks above leave it open.
    ClosePair();
    std::memset(&m_stInfo, 0, sizeof(m_stInfo));
    uint32_t r = ReadHeader(path);
    if (r == FM_OK)
        r = CreatePair();
    // Each step runs only if the earlier ones succeeded. The pair is linked and both halves have
    // the media header before Open, which fills in the stream information.
    if (r == FM_OK)
        r = m_pSource && m_pDemux ? m_pSource->SetDemux(m_pDemux) : FM_ERR_NO_DEMUX;
    if (r == FM_OK)
        r = m_pSource->SetMediaHeader(m_pHeaderBlock);
    if (r == FM_OK)
        r = m_pDemux->SetMediaHeader(m_pHeaderBlock);
    if (r == FM_OK)
        r = m_pSource->Open(path, &m_stInfo);
    // The precise code is lost here: a missing file, an unknown format and a lack of memory all
    // come out as FM_ERR_OPEN.
    if (r != FM_OK) {
        ClosePair();
        return FM_ERR_OPEN;
    }
    // A flat copy: pointers inside the structure still refer to the same stream entries as
    // m_stInfo.
    std::memcpy(info, &m_stInfo, sizeof(STREAM_INFO));
    return FM_OK;
}

uint32_t CFileManager::SetCallback(uint32_t kind, DEMUX_SOURCE_CB cb, void* object)
{
    // The index and extra callbacks are handed to the source, so they need an open file and have
    // to be set again after each open. The merge callback is only stored here and can be set at
    // any time.
    switch (kind) {
    case FM_CB_INDEX:
        if (!m_pSource)
            return FM_ERR_NO_DEMUX;
        m_pfnIndex = cb;
        m_pCallbackUser = object;
        return m_pSource->SetIndexCallback(this, cb, object);
    case FM_CB_MERGE_DONE:
        // The object comes back with the callback, as with the other kinds.
        m_pfnMergeDone = cb;
        m_pMergeUser = object;
        return FM_OK;
    case FM_CB_EXTRA:
        if (!m_pSource)
            return FM_ERR_NO_DEMUX;
        m_pExtraObject = object;
        m_pfnExtra = cb;
        return m_pSource->SetExtraCallback(this, cb, m_pCallbackUser);
    default:
        return FM_ERR_OPEN;
    }
}

uint32_t CFileManager::GetIndex(KEY_FRAME_NODE* first, uint32_t* count)
{
    if (!m_pSource)
        return FM_ERR_NO_DEMUX;
    return m_pSource->GetKeyFrameList(first, count);
}

uint32_t CFileManager::LocateFrame(uint32_t kind, const QD_SYSTEM_TIME* date, uint32_t frameHigh,
                                   uint32_t frameLow, uint32_t timeHigh, uint32_t timeLow, KEY_FRAME_NODE* out)
{
    if (kind > 2)
        return FM_ERR_PARAM;
    if (!m_pSource)
        return FM_ERR_NO_DEMUX;
    return m_pSource->Locate(kind, date, frameHigh, frameLow, timeHigh, timeLow, out);
}

uint32_t CFileManager::ReadFrame(DEMUX_FRAME_INFO* frame)
{
    if (!frame)
        return FM_ERR_PARAM;
    if (!m_pDemux || !m_pSource)
        return FM_ERR_NO_DEMUX;
    // Asks for a frame before reading, so data already buffered is used up first, and keeps
    // feeding until one is complete. Each frame passes through m_stFrame, which clipping also
    // hands in as the output.
    while (m_pDemux->GetFrame(&m_stFrame) != DEMUX_OK) {
        const uint32_t r = m_pSource->ReadData();
        if (r == DEMUX_OK)
            continue;
        // The file's end: the frame the demultiplexer keeps open for what
        // might follow is the file's last.
        if (r != DEMUX_ERR_NONE || m_pDemux->EndOfData() != DEMUX_OK || m_pDemux->GetFrame(&m_stFrame) != DEMUX_OK)
            return FM_ERR_OPEN;
        break;
    }
    *frame = m_stFrame;
    return FM_OK;
}

uint32_t CFileManager::GetProgress(uint32_t kind, float* value)
{
    if (!value)
        return FM_ERR_PARAM;
    // Answered before the source check, because merge and clip progress comes from the manager's
    // own counters.
    if (kind == 2)
        return GetMergeProgress(value);
    if (kind != 1 && kind != 3)
        return FM_ERR_OPEN;
    if (!m_pSource)
        return FM_ERR_NO_DEMUX;
    return kind == 1 ? m_pSource->GetIndexProgress(value) : m_pSource->GetIndexRatio(value);
}

uint32_t CFileManager::FixFrameRange(uint32_t* firstLow, uint32_t* firstHigh, uint32_t* lastLow, uint32_t* lastHigh)
{
    if (!m_pSource)
        return FM_ERR_NO_DEMUX;
    return m_pSource->GetFrameRange(firstLow, firstHigh, lastLow, lastHigh);
}

namespace {
CFileManager* Fm(FM_HANDLE h) { return static_cast<CFileManager*>(h); }
} // namespace

uint32_t FM_Create(FM_HANDLE* out)
{
    // A null output pointer shares the out-of-memory code.
    if (!out)
        return FM_ERR_NO_MEMORY;
    *out = new (std::nothrow) CFileManager;
    return *out ? FM_OK : FM_ERR_NO_MEMORY;
}

uint32_t FM_Open(FM_HANDLE fm, const char* path, STREAM_INFO* info)
{
    return fm ? Fm(fm)->OpenFile(path, info) : FM_ERR_HANDLE;
}

uint32_t FM_GetIndex(FM_HANDLE fm, KEY_FRAME_NODE* first, uint32_t* count)
{
    return fm ? Fm(fm)->GetIndex(first, count) : FM_ERR_HANDLE;
}

uint32_t FM_LocateFrame(FM_HANDLE fm, uint32_t kind, const QD_SYSTEM_TIME* date, uint32_t frameHigh,
                        uint32_t frameLow, uint32_t timeHigh, uint32_t timeLow, KEY_FRAME_NODE* out)
{
    return fm ? Fm(fm)->LocateFrame(kind, date, frameHigh, frameLow, timeHigh, timeLow, out) : FM_ERR_HANDLE;
}

uint32_t FM_Destroy(FM_HANDLE fm)
{
    // Release instead of a plain delete, because this call may come from inside the merge
    // callback, while the merge thread is still using the manager. A null handle counts as
    // success.
    if (fm)
        Fm(fm)->Release();
    return FM_OK;
}

uint32_t FM_ReadFrame(FM_HANDLE fm, DEMUX_FRAME_INFO* frame)
{
    return fm ? Fm(fm)->ReadFrame(frame) : FM_ERR_HANDLE;
}

uint32_t FM_SetIndexCallback(FM_HANDLE fm, uint32_t kind, DEMUX_SOURCE_CB cb, void* object)
{
    return fm ? Fm(fm)->SetCallback(kind, cb, object) : FM_ERR_HANDLE;
}

uint32_t FM_GetProgress(FM_HANDLE fm, uint32_t kind, float* value)
{
    return fm ? Fm(fm)->GetProgress(kind, value) : FM_ERR_HANDLE;
}

uint32_t FM_FixFrameRange(FM_HANDLE fm, uint32_t* firstLow, uint32_t* firstHigh, uint32_t* lastLow,
                          uint32_t* lastHigh)
{
    return fm ? Fm(fm)->FixFrameRange(firstLow, firstHigh, lastLow, lastHigh) : FM_ERR_HANDLE;
}
