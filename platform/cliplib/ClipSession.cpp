#include "ClipSession.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "Cliplib.h"
#include "OutputTarget.h"

namespace {
// How often a stop is asked of a clip again until it has ended: the clip
// clears requests of earlier runs as it starts.
constexpr std::chrono::milliseconds kStopRepeat{5};
// Frames read at most, audio and private data in front, to find a picture.
constexpr int kFramesToFindVideo = 4096;
} // namespace

CClipSession* CClipSession::Create()
{
    FM_HANDLE fm = nullptr;
    if (FM_Create(&fm) != FM_OK || !fm)
        return nullptr;
    CClipSession* s = new (std::nothrow) CClipSession(fm);
    if (!s) {
        FM_Destroy(fm);
        return nullptr;
    }
    // Merges report their end through this; the session outlives the manager's
    // merge thread, which FM_Destroy waits for.
    if (FM_SetIndexCallback(fm, FM_CB_MERGE_DONE, &CClipSession::OnMergeEnd, s) != FM_OK) {
        delete s;
        return nullptr;
    }
    return s;
}

CClipSession::~CClipSession() { FM_Destroy(m_fm); }

int CClipSession::OnMergeEnd(void*, const char* text, void* user)
{
    CClipSession* s = static_cast<CClipSession*>(user);
    std::lock_guard<std::mutex> lock(s->m_mx);
    s->m_bMergeEnded = true;
    s->m_bMergeDone = text && std::strcmp(text, FM_TEXT_MERGE_DONE) == 0;
    s->m_cv.notify_all();
    return 0;
}

bool CClipSession::BeginRun()
{
    std::lock_guard<std::mutex> lock(m_mx);
    if (m_bRunning)
        return false;
    m_bRunning = true;
    m_bStopRun = false;
    m_bMergeEnded = m_bMergeDone = m_bClipEnded = false;
    m_nPercent = 0;
    return true;
}

int32_t CClipSession::EndRun(int32_t result)
{
    m_bFmRunning = false;
    std::lock_guard<std::mutex> lock(m_mx);
    // A stop that came in time wins over a late success: the caller asked
    // for nothing to be left.
    if (result == CLIPLIB_OK)
        m_nPercent = 100;
    m_bRunning = false;
    m_bStopRun = false;
    return result;
}

int32_t CClipSession::CheckSource(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return (int32_t)CLIPLIB_ERR_FILE;
    return CLIPLIB_OK;
}

int32_t CClipSession::OpenRecording(const char* path, uint32_t* systemFormat)
{
    int32_t r = CheckSource(path);
    if (r != CLIPLIB_OK)
        return r;
    STREAM_INFO info{};
    uint32_t fr = FM_Open(m_fm, path, &info);
    if (fr == FM_ERR_FILE)
        return (int32_t)CLIPLIB_ERR_FILE;
    if (fr != FM_OK || info.nVideoCount == 0)
        return (int32_t)CLIPLIB_ERR_FORMAT;
    // A file the engine opens but cuts no picture out of (a program stream
    // without the maker's marks) would give an empty result. The reader
    // gives up within its buffer when no frame ends there.
    DEMUX_FRAME_INFO f{};
    for (int i = 0; i < kFramesToFindVideo; ++i) {
        if (FM_ReadFrame(m_fm, &f) != FM_OK)
            return (int32_t)CLIPLIB_ERR_FORMAT;
        if (f.nKind == DEMUX_KIND_KEY || f.nKind == DEMUX_KIND_VIDEO_P || f.nKind == DEMUX_KIND_VIDEO_B) {
            *systemFormat = info.nSystemFormat;
            return CLIPLIB_OK;
        }
    }
    return (int32_t)CLIPLIB_ERR_FORMAT;
}

int32_t CClipSession::ClearMergeList()
{
    std::lock_guard<std::mutex> lock(m_mx);
    if (m_bRunning)
        return (int32_t)CLIPLIB_ERR_BUSY;
    m_vQueued.clear();
    // A manager that never had a list has nothing to clear.
    uint32_t r = FM_ClearMergeList(m_fm);
    return r == FM_OK || r == FM_ERR_PARAM ? CLIPLIB_OK : (int32_t)CLIPLIB_ERR_FAILED;
}

int32_t CClipSession::AddToMergeList(const char* path, int32_t startMs, int32_t endMs)
{
    if (!path || !*path || startMs < 0 || endMs < startMs)
        return (int32_t)CLIPLIB_ERR_PARAM;
    std::lock_guard<std::mutex> lock(m_mx);
    if (m_bRunning)
        return (int32_t)CLIPLIB_ERR_BUSY;
    uint32_t format = 0;
    int32_t r = OpenRecording(path, &format);
    if (r != CLIPLIB_OK)
        return r;
    // Only what the merge renumbers can join: a transport stream's time
    // stamps would run backwards at every join.
    if (format != SYSTEM_FORMAT_MAKER && format != SYSTEM_FORMAT_PS)
        return (int32_t)CLIPLIB_ERR_FORMAT;
    // The caller's 0 and length describe the whole file.
    uint32_t fr = FM_AddMergeFile(m_fm, path, nullptr);
    if (fr == FM_ERR_FILE)
        return (int32_t)CLIPLIB_ERR_FILE;
    if (fr != FM_OK)
        return (int32_t)CLIPLIB_ERR_FORMAT;
    m_vQueued.push_back(path);
    return CLIPLIB_OK;
}

int32_t CClipSession::MergeFileInList(const char* target)
{
    if (!target || !*target)
        return (int32_t)CLIPLIB_ERR_PARAM;
    if (!BeginRun())
        return (int32_t)CLIPLIB_ERR_BUSY;
    // The list is used up by the merge, whatever its end.
    std::vector<std::string> queued;
    queued.swap(m_vQueued);
    if (queued.empty()) {
        FM_ClearMergeList(m_fm);
        return EndRun((int32_t)CLIPLIB_ERR_EMPTY);
    }
    COutputTarget out;
    if (!out.Prepare(target, queued)) {
        FM_ClearMergeList(m_fm);
        return EndRun((int32_t)CLIPLIB_ERR_TARGET);
    }
    if (FM_StartMerge(m_fm, out.TempPath().c_str()) != FM_OK) {
        FM_ClearMergeList(m_fm);
        return EndRun((int32_t)CLIPLIB_ERR_FAILED);
    }
    m_bFmRunning = true;
    bool stopped = false, done = false;
    {
        std::unique_lock<std::mutex> lock(m_mx);
        m_cv.wait(lock, [&] { return m_bMergeEnded || m_bStopRun; });
        stopped = m_bStopRun;
        done = m_bMergeEnded && m_bMergeDone;
    }
    m_bFmRunning = false;
    // Waits for the merge thread, also one that has reported its end, so
    // that no thread of this call outlives it; a stopped one removes what it
    // wrote.
    FM_StopMerge(m_fm);
    FM_ClearMergeList(m_fm);
    if (stopped)
        return EndRun((int32_t)CLIPLIB_ERR_STOPPED);
    if (!done || !out.Commit())
        return EndRun((int32_t)CLIPLIB_ERR_FAILED);
    return EndRun(CLIPLIB_OK);
}

int32_t CClipSession::Clip(const char* source, uint32_t startMs, uint32_t endMs, const char* target)
{
    if (!source || !*source || !target || !*target || endMs < startMs)
        return (int32_t)CLIPLIB_ERR_PARAM;
    if (!BeginRun())
        return (int32_t)CLIPLIB_ERR_BUSY;
    uint32_t format = 0;
    int32_t r = OpenRecording(source, &format);
    if (r != CLIPLIB_OK)
        return EndRun(r);
    COutputTarget out;
    if (!out.Prepare(target, {source}))
        return EndRun((int32_t)CLIPLIB_ERR_TARGET);

    // The clip opens the source with its index thread on a manager of its
    // own, which goes when the call ends rather than with the handle.
    FM_HANDLE fm = nullptr;
    if (FM_Create(&fm) != FM_OK || !fm)
        return EndRun((int32_t)CLIPLIB_ERR_FAILED);
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_runFm = fm;
    }
    // The clip blocks; it runs on a thread of its own so that this one can
    // pass a stop on until the clip has seen it.
    const std::string temp = out.TempPath(), src = source;
    const FM_RANGE range{startMs, 0, endMs, 0};
    uint32_t fr = FM_ERR_OPEN;
    m_bFmRunning = true;
    std::thread worker([&] {
        uint32_t result = FM_Clip(fm, src.c_str(), &range, temp.c_str());
        std::lock_guard<std::mutex> lock(m_mx);
        fr = result;
        m_bClipEnded = true;
        m_cv.notify_all();
    });
    bool stopped = false;
    {
        std::unique_lock<std::mutex> lock(m_mx);
        while (!m_bClipEnded) {
            if (m_bStopRun) {
                stopped = true;
                lock.unlock();
                FM_StopMerge(fm);
                lock.lock();
                m_cv.wait_for(lock, kStopRepeat, [&] { return m_bClipEnded; });
            } else {
                m_cv.wait(lock, [&] { return m_bClipEnded || m_bStopRun; });
            }
        }
        stopped = stopped || m_bStopRun;
    }
    worker.join();
    m_bFmRunning = false;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_runFm = m_fm;
    }
    FM_Destroy(fm);
    if (stopped)
        return EndRun((int32_t)CLIPLIB_ERR_STOPPED);
    if (fr != FM_OK || !out.Commit())
        return EndRun((int32_t)CLIPLIB_ERR_FAILED);
    return EndRun(CLIPLIB_OK);
}

int32_t CClipSession::GetPercent(uint32_t* percent)
{
    if (!percent)
        return (int32_t)CLIPLIB_ERR_PARAM;
    if (m_bFmRunning) {
        float f = 0.0f;
        uint32_t got;
        {
            std::lock_guard<std::mutex> lock(m_mx);
            got = FM_GetProgress(m_runFm, FM_CB_MERGE_DONE, &f);
        }
        // Full only once the target is in place; a full reading while the
        // call runs may still be the last run's.
        if (got == FM_OK && f >= 0.0f && f < 100.0f) {
            uint32_t p = (uint32_t)std::floor(f);
            if (p > 99)
                p = 99;
            uint32_t cur = m_nPercent.load();
            while (p > cur && !m_nPercent.compare_exchange_weak(cur, p)) {
            }
        }
    }
    *percent = m_nPercent.load();
    return CLIPLIB_OK;
}

int32_t CClipSession::Stop()
{
    std::lock_guard<std::mutex> lock(m_mx);
    if (m_bRunning) {
        m_bStopRun = true;
        m_cv.notify_all();
    }
    return CLIPLIB_OK;
}
