// Clip: a time range of a recording copied frame by frame, unchanged, into a
// new file, behind the recording's leading unit (its media header). Also the
// frame writer that clip and merge share.
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "source/FileManager.h"

bool CFileManager::IsSameFile(const char* a, const char* b)
{
    struct stat sa, sb;
    if (stat(a, &sa) != 0 || stat(b, &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int CFileManager::OnClipIndex(void* owner, const char* text, void*)
{
    if (owner && text && std::strcmp(text, INDEX_TEXT_DONE) == 0)
        static_cast<CFileManager*>(owner)->m_nClipIndexReady = 1;
    return 0;
}

uint32_t CFileManager::WaitForIndex(std::atomic<uint32_t>* ready, bool stoppable)
{
    // The index thread always ends with its "done" message; a source that
    // could not start the thread has no index to wait for.
    while (!ready->load()) {
        if (!m_pSource)
            return FM_ERR_NO_DEMUX;
        if (stoppable && m_nStopRequest)
            return FM_ERR_OPEN;
        uint32_t count = 0;
        if (m_pSource->GetKeyFrameList(nullptr, &count) == DEMUX_OK)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return FM_OK;
}

uint32_t CFileManager::WriteFrame(OS_FILE target, uint32_t endTime, bool rewrite)
{
    const DEMUX_FRAME_INFO& f = m_stFrame;
    bool write = false;
    uint32_t result = FRAME_WRITTEN;
    switch (f.nKind) {
    case DEMUX_KIND_KEY:
    case DEMUX_KIND_VIDEO_P: {
        const STREAM_VIDEO_INFO* v = m_stInfo.nVideoCount ? m_stInfo.pVideo[0] : nullptr;
        uint32_t start = v ? v->nStartTimeLow : 0;
        if (f.nTimeLow - start > endTime)
            result = RANGE_DONE;
        else
            write = true;
        break;
    }
    case DEMUX_KIND_VIDEO_B:
    case DEMUX_KIND_AUDIO: write = true; break;
    default: break; // private data stays behind
    }
    m_nBytesWritten += f.nLength;
    if (!write || !f.nLength)
        return result;
    const uint8_t* bytes = f.pData;
    if (rewrite) {
        m_vScratch.assign(f.pData, f.pData + f.nLength);
        m_stRenumber.Rewrite(m_nSystemFormat, f, m_vScratch.data(), f.nLength);
        bytes = m_vScratch.data();
    }
    return OS_WriteFile(target, f.nLength, bytes) == f.nLength ? FRAME_WRITTEN : WRITE_FAILED;
}

uint32_t CFileManager::Clip(const char* source, const FM_RANGE* range, const char* target)
{
    if (!source || !target || !range || range->nEnd < range->nStart)
        return FM_ERR_PARAM;
    // Creating the target would empty the recording it is cut from.
    if (IsSameFile(source, target))
        return FM_ERR_PARAM;
    if (MergeRunning())
        return FM_ERR_OPEN;
    // A stop meant for an earlier run does not end this one.
    m_nStopRequest = 0;
    m_nClipFinished = 0;
    m_nClipFrom = range->nStart;
    m_nClipTo = range->nEnd;
    m_nClipAt = range->nStart;
    m_nProgressOf = 2;
    OS_FILE out = OS_OpenFile(target, 2);
    if (!out)
        return FM_ERR_FILE;
    uint32_t r = RunClip(source, range, out);
    OS_CloseFile(out);
    // A failed or stopped clip leaves no half-written file behind, and no
    // progress, as a merge that did not finish.
    if (r != FM_OK) {
        OS_DeleteFile(target);
        m_nClipAt = m_nClipFrom.load();
    } else {
        m_nClipFinished = 1;
    }
    return r;
}

uint32_t CFileManager::RunClip(const char* source, const FM_RANGE* range, OS_FILE out)
{
    STREAM_INFO info;
    if (OpenFile(source, &info) != FM_OK)
        return FM_ERR_OPEN;
    m_nClipIndexReady = 0;
    if (SetCallback(FM_CB_INDEX, &CFileManager::OnClipIndex, this) != FM_OK ||
        WaitForIndex(&m_nClipIndexReady, true) != FM_OK || ReadFrame(&m_stFrame) != FM_OK ||
        OS_WriteFile(out, m_stFrame.nLength, m_stFrame.pData) != m_stFrame.nLength ||
        m_pSource->SeekByTime(range->nStart, nullptr) != DEMUX_OK)
        return FM_ERR_OPEN;
    // Progress runs to the range's end or the file's, whichever comes first.
    const STREAM_VIDEO_INFO* v = m_stInfo.nVideoCount ? m_stInfo.pVideo[0] : nullptr;
    const uint64_t span = v ? VideoTimeSpan(*v) : 0;
    if (span && span < range->nEnd)
        m_nClipTo = span > range->nStart ? (uint32_t)span : range->nStart;
    uint32_t w = FRAME_WRITTEN;
    while (w == FRAME_WRITTEN && !m_nStopRequest && ReadFrame(&m_stFrame) == FM_OK) {
        w = WriteFrame(out, range->nEnd, false);
        if (w == FRAME_WRITTEN)
            NoteClipFrame();
    }
    if (m_nStopRequest || w == WRITE_FAILED)
        return FM_ERR_OPEN;
    return FM_OK;
}

void CFileManager::NoteClipFrame()
{
    const DEMUX_FRAME_INFO& f = m_stFrame;
    if (f.nKind != DEMUX_KIND_KEY && f.nKind != DEMUX_KIND_VIDEO_P)
        return;
    const STREAM_VIDEO_INFO* v = m_stInfo.nVideoCount ? m_stInfo.pVideo[0] : nullptr;
    m_nClipAt = f.nTimeLow - (v ? v->nStartTimeLow : 0);
}

uint32_t CFileManager::GetClipProgress(float* value) const
{
    if (m_nClipFinished) {
        *value = 100.0f;
        return FM_OK;
    }
    const uint32_t from = m_nClipFrom, to = m_nClipTo, at = m_nClipAt;
    double p = 0.0;
    if (to > from && at > from)
        p = (double)(at - from) / (double)(to - from) * 100.0;
    *value = (float)(p > 100.0 ? 100.0 : p);
    return FM_OK;
}

uint32_t FM_Clip(FM_HANDLE fm, const char* source, const FM_RANGE* range, const char* target)
{
    return fm ? static_cast<CFileManager*>(fm)->Clip(source, range, target) : FM_ERR_HANDLE;
}
