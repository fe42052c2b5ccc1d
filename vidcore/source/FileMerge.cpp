// Merge: queued recordings, whole or by time range, joined into one file on
// a thread of its own, frame numbers and times renumbered to run on across
// the files. The end is reported through the merge callback (kind 2).
#include <cstring>
#include <mutex>
#include <vector>

#include "source/FileManager.h"

// The merge callback gets one of these two texts; a merge ended by StopMerge without a failure
// calls no callback.
const char* const FM_TEXT_MERGE_DONE = "Merge Files Done!!";
const char* const FM_TEXT_MERGE_FAILED = "Merge Files Failed!!";

namespace {
enum : int32_t { MERGE_RECORDS = 100 };

// The manager whose merge runs on this thread: its callback may start the
// next merge or stop, and must not wait for its own thread.
thread_local const CFileManager* t_pMerging = nullptr;

// Gives 0 when the file has no video stream or no record for it, so two files without video
// compare as equal in AddMergeFile.
uint32_t VideoCodecOf(const STREAM_INFO& info)
{
    return info.nVideoCount && info.pVideo[0] ? info.pVideo[0]->nCodec : 0;
}
uint32_t AudioCodecOf(const STREAM_INFO& info)
{
    return info.nAudioCount && info.pAudio[0] ? info.pAudio[0]->nCodec : 0;
}
} // namespace

// Index callback used while a range is queued: the done text sets the flag that AddMergeFile waits
// on, other texts are ignored.
int CFileManager::OnMergeIndex(void* owner, const char* text, void*)
{
    if (owner && text && std::strcmp(text, INDEX_TEXT_DONE) == 0)
        static_cast<CFileManager*>(owner)->m_nMergeIndexReady = 1;
    return 0;
}

// Opens the file through the manager itself, so m_nSystemFormat below is that of the file just
// opened. The record is queued and the byte total raised only after the checks have passed, so a
// refused file leaves both as they were.
uint32_t CFileManager::AddMergeFile(const char* path, const FM_RANGE* range)
{
    if (!path)
        return FM_ERR_PARAM;
    // The merge thread owns the list and the demultiplexer pair meanwhile.
    if (MergeRunning())
        return FM_ERR_OPEN;
    // Refused here so that the bounded copy into szPath further down cannot cut a path short.
    if (std::strlen(path) > MAX_PATH_CHARS)
        return FM_ERR_FILE;
    if (range && range->nEnd < range->nStart)
        return FM_ERR_PARAM;
    if (!m_pMergeList) {
        m_pMergeList = new (std::nothrow) COrvSample;
        if (!m_pMergeList || m_pMergeList->Create(MERGE_RECORDS) != 0) {
            delete m_pMergeList;
            m_pMergeList = nullptr;
            return FM_ERR_NO_MEMORY;
        }
    }
    m_pfnIndex = nullptr;

    OS_FILE f = OS_OpenFile(path, 1);
    if (!f)
        return FM_ERR_FILE;
    int64_t size = OS_GetFileSize(f);
    OS_CloseFile(f);

    STREAM_INFO info;
    if (OpenFile(path, &info) != FM_OK)
        return FM_ERR_FORMAT;
    uint64_t bytes = size > 0 ? (uint64_t)size : 0, keyOffset = 0;
    if (range) {
        // Cleared before the callback is installed; a 1 left by an earlier range would end the
        // wait before this file's index is there.
        m_nMergeIndexReady = 0;
        KEY_FRAME_NODE first{}, last{};
        if (SetCallback(FM_CB_INDEX, &CFileManager::OnMergeIndex, this) != FM_OK ||
            WaitForIndex(&m_nMergeIndexReady) != FM_OK ||
            LocateFrame(1, nullptr, 0, 0, 0, range->nStart, &first) != DEMUX_OK ||
            LocateFrame(1, nullptr, 0, 0, 0, range->nEnd, &last) != DEMUX_OK)
            return FM_ERR_FORMAT;
        // Reading will start at the key frame found for the range's start. The byte count is an
        // estimate for the progress: key frames at 1000000 and 5000000 give 4000000, and a range
        // within one group gives 0.
        keyOffset = KeyFrameOffset(first);
        bytes = KeyFrameOffset(last) > keyOffset ? KeyFrameOffset(last) - keyOffset : 0;
    }

    int32_t queued = 0;
    m_pMergeList->GetItemCount(&queued);
    uint32_t video = VideoCodecOf(info), audio = AudioCodecOf(info);
    // The first queued file sets the reference and later ones must match its system format and
    // video codec. Audio is looser: a file without audio joins any queue, and the first one that
    // has audio sets the codec for those after it.
    if (queued > 0) {
        if (m_nSystemFormat != m_nRefSystemFormat || video != m_nRefVideoCodec)
            return FM_ERR_FORMAT;
        if (m_nRefAudioCodec && audio && audio != m_nRefAudioCodec)
            return FM_ERR_FORMAT;
    } else {
        m_nRefSystemFormat = m_nSystemFormat;
        m_nRefVideoCodec = video;
        m_nRefAudioCodec = 0;
    }
    SAMPLE_ITEM* item = m_pMergeList->GetFreeItem();
    if (!item)
        return FM_ERR_NO_MERGE_RECORD;
    // Taken over only once a record is there, so a file refused for want of one does not leave its
    // audio codec behind.
    if (audio)
        m_nRefAudioCodec = audio;
    std::memset(item->szPath, 0, sizeof(item->szPath));
    std::strncpy(item->szPath, path, MAX_PATH_CHARS);
    item->nStart = range ? range->nStart : 0;
    item->nStartWord = range ? range->nStartWord : 0;
    // A whole file gets the largest 32-bit value as its end; RunMerge passes nEnd to WriteFrame
    // for each frame.
    item->nEnd = range ? range->nEnd : 0xFFFFFFFF;
    item->nEndWord = range ? range->nEndWord : 0xFFFFFFFF;
    item->nKeyOffset = keyOffset;
    m_pMergeList->AddItem(item);
    m_nBytesToMerge += bytes;
    return FM_OK;
}

// The byte total goes with the list, since GetMergeProgress divides by it. FM_ERR_PARAM means that
// no list has been created yet.
uint32_t CFileManager::ClearMergeList()
{
    if (!m_pMergeList)
        return FM_ERR_PARAM;
    if (MergeRunning())
        return FM_ERR_OPEN;
    m_pMergeList->ResetItems();
    m_nBytesToMerge = 0;
    return FM_OK;
}

uint32_t CFileManager::StartMerge(const char* target)
{
    if (!target)
        return FM_ERR_PARAM;
    if (MergeRunning())
        return FM_ERR_OPEN;
    // The callback is the only way the caller learns the merge's end.
    if (!m_pfnMergeDone)
        return FM_ERR_NO_CALLBACK;
    // RunMerge clears the running flag before it calls back, so the earlier thread may still be in
    // its callback. It is waited for and its handle closed before the handle is overwritten.
    if (m_hMergeThread) {
        if (t_pMerging == this)
            return FM_ERR_OPEN;
        OS_WaitThread(m_hMergeThread);
        OS_CloseThreadHandle(m_hMergeThread);
        m_hMergeThread = nullptr;
    }
    // All of this is set before the thread exists, because the thread reads it. Setting the
    // running flag here, not on the thread, makes a second call right after this one fail even if
    // the thread has not begun.
    m_strMergeTarget = target;
    m_nStopRequest = 0;
    m_nMergeFinished = 0;
    m_nBytesWritten = 0;
    m_nProgressOf = 1;
    m_bMergeRunning = true;
    // Held until the handle is stored: a merge that ends at once and is
    // destroyed from its callback reads the handle on its own thread.
    std::lock_guard<std::mutex> lock(m_mxMergeThread);
    m_hMergeThread = OS_CreateThread(nullptr, &CFileManager::MergeThread, this);
    if (!m_hMergeThread) {
        m_bMergeRunning = false;
        return FM_ERR_NO_MEMORY;
    }
    return FM_OK;
}

// RunMerge looks at the request between files and between frames, so the wait lasts until the
// current frame is done. From the merge callback the request is only noted, as a thread cannot
// wait for itself.
uint32_t CFileManager::StopMerge()
{
    m_nStopRequest = 1;
    if (m_hMergeThread && t_pMerging != this) {
        OS_WaitThread(m_hMergeThread);
        OS_CloseThreadHandle(m_hMergeThread);
        m_hMergeThread = nullptr;
    }
    return FM_OK;
}

// Called from the merge callback, the object is still in use by RunMerge and MergeThread below it
// on the stack, so deletion is left to MergeThread.
void CFileManager::Release()
{
    if (t_pMerging == this) {
        m_nStopRequest = 1;
        m_bDeleteAfterMerge = true;
        return;
    }
    delete this;
}

void CFileManager::ReleaseMerge()
{
    // The thread must be gone first: it holds records of the list and gives them back at its end.
    StopMerge();
    delete m_pMergeList;
    m_pMergeList = nullptr;
}

uint32_t CFileManager::GetMergeProgress(float* value) const
{
    if (m_nProgressOf == 2)
        return GetClipProgress(value);
    // Needed because the byte total is already back at 0 after a finished merge, which would
    // otherwise read as 0 percent.
    if (m_nMergeFinished) {
        *value = 100.0f;
        return FM_OK;
    }
    uint64_t total = m_nBytesToMerge, done = m_nBytesWritten;
    // 30000000 of 120000000 bytes give 25. The cap matters for ranges, whose total is an estimate
    // that the written bytes can exceed.
    double p = total ? (double)done / (double)total * 100.0 : 0.0;
    *value = (float)(p > 100.0 ? 100.0 : p);
    return FM_OK;
}

uint32_t CFileManager::MergeThread(void* self)
{
    CFileManager* fm = static_cast<CFileManager*>(self);
    t_pMerging = fm;
    fm->RunMerge();
    // The stopped path of RunMerge returns with the flag still set, so it is cleared here for that
    // case.
    fm->m_bMergeRunning = false;
    t_pMerging = nullptr;
    if (fm->m_bDeleteAfterMerge) {
        // Destroyed from the callback: nobody waits for this thread any more.
        OS_THREAD self;
        {
            // The handle is moved out so that a StopMerge during destruction finds none and does
            // not wait for its own thread. The inner scope ends before the delete because the
            // mutex is part of the object.
            std::lock_guard<std::mutex> lock(fm->m_mxMergeThread);
            self = fm->m_hMergeThread;
            fm->m_hMergeThread = nullptr;
        }
        delete fm;
        OS_CloseThreadHandle(self);
    }
    return 0;
}

void CFileManager::RunMerge()
{
    // The records are taken off the list at the start and go back through giveBack on each way
    // out, so the queue is empty after a merge, finished or not.
    std::vector<SAMPLE_ITEM*> items;
    if (m_pMergeList)
        while (SAMPLE_ITEM* it = m_pMergeList->GetNextItem())
            items.push_back(it);
    auto giveBack = [&] {
        for (SAMPLE_ITEM* it : items)
            m_pMergeList->FreeItem(it);
        m_nBytesToMerge = 0;
    };
    // Records and flag are released before the callback, so that it finds the list free for new
    // files.
    auto fail = [&] {
        giveBack();
        m_bMergeRunning = false;
        m_pfnMergeDone(this, FM_TEXT_MERGE_FAILED, m_pMergeUser);
    };

    // Compared before the target is opened for writing, which would damage an input of the same
    // name. Failing here also leaves a target that already exists untouched.
    bool sameAsInput = false;
    for (SAMPLE_ITEM* it : items)
        sameAsInput = sameAsInput || IsSameFile(it->szPath, m_strMergeTarget.c_str());
    if (items.empty() || sameAsInput)
        return fail();
    OS_FILE out = OS_OpenFile(m_strMergeTarget.c_str(), 2);
    if (!out)
        return fail();
    m_pfnIndex = nullptr;
    // Reset once for the whole merge; between files only the shifts are cleared, which lets the
    // numbering run on.
    m_stRenumber.Reset();
    m_nHeaderPending = 1;

    bool ok = true, stopped = false;
    for (SAMPLE_ITEM* it : items) {
        if (m_nStopRequest) {
            stopped = true;
            break;
        }
        STREAM_INFO info;
        if (OpenFile(it->szPath, &info) != FM_OK) {
            ok = false;
            break;
        }
        if (m_nHeaderPending) {
            // The leading unit of the whole merge: the first file's header.
            m_nBytesWritten = 0;
            if (ReadFrame(&m_stFrame) != FM_OK ||
                OS_WriteFile(out, m_stFrame.nLength, m_stFrame.pData) != m_stFrame.nLength) {
                ok = false;
                break;
            }
            m_nHeaderPending = 0;
        }
        // The 64-bit offset is passed in halves: 0x120000000 becomes low 0x20000000 and high 1.
        m_pSource->Seek((uint32_t)it->nKeyOffset, (uint32_t)(it->nKeyOffset >> 32), 0);
        uint32_t w = FRAME_WRITTEN;
        // A failed read counts as the end of this file, not as a failed merge; of the results
        // WriteFrame can give, only WRITE_FAILED ends the whole merge.
        while (w == FRAME_WRITTEN && !m_nStopRequest && ReadFrame(&m_stFrame) == FM_OK)
            w = WriteFrame(out, it->nEnd, true);
        m_stRenumber.ClearShifts();
        if (w == WRITE_FAILED) {
            ok = false;
            break;
        }
    }
    // A stop in the middle of a file leaves the loop with no result of its own, so the request is
    // read once more. One that comes after the last frame still discards the target.
    stopped = stopped || m_nStopRequest;
    OS_CloseFile(out);
    if (stopped || !ok) {
        // A merge that did not finish leaves no partial target.
        OS_DeleteFile(m_strMergeTarget.c_str());
        // A failure is reported even when a stop was asked for as well.
        if (!ok)
            return fail();
        return giveBack();
    }
    giveBack();
    // Closed before the caller hears of it, so the file is whole when it looks.
    m_nMergeFinished = 1;
    m_bMergeRunning = false;
    m_pfnMergeDone(this, FM_TEXT_MERGE_DONE, m_pMergeUser);
}

// The four entry points below turn a null handle into FM_ERR_HANDLE and leave the other checks to
// the method.
uint32_t FM_AddMergeFile(FM_HANDLE fm, const char* path, const FM_RANGE* range)
{
    return fm ? static_cast<CFileManager*>(fm)->AddMergeFile(path, range) : FM_ERR_HANDLE;
}

uint32_t FM_ClearMergeList(FM_HANDLE fm)
{
    return fm ? static_cast<CFileManager*>(fm)->ClearMergeList() : FM_ERR_HANDLE;
}

uint32_t FM_StartMerge(FM_HANDLE fm, const char* target)
{
    return fm ? static_cast<CFileManager*>(fm)->StartMerge(target) : FM_ERR_HANDLE;
}

uint32_t FM_StopMerge(FM_HANDLE fm)
{
    return fm ? static_cast<CFileManager*>(fm)->StopMerge() : FM_ERR_HANDLE;
}
