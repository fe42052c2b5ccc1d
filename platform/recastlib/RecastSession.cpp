/*
 * Runs one conversion at a time on a worker thread, reading either a file or data the caller
 * pushes in. The setters store source, target and switch size under m_mx; Start needs a target,
 * and for pushed data a source too, and hands the worker what it needs. A stop joins the worker
 * while holding m_mx, so the worker must never take that lock: it takes m_mxCurrent alone, which
 * guards the conversion that progress, pause and stop act on. A pushed run may go through several
 * conversions, one per output file.
 */
#include "RecastSession.h"

#include <system_error>

#include "Conversion.h"
#include "FileProbe.h"
#include "PushQueue.h"
#include "Trace.h"

namespace rcl {

// Defined here rather than in the header, which only declares Conversion: the unique_ptr member
// needs the complete type wherever it may be destroyed.
RecastSession::RecastSession() = default;

// The worker uses this object through a plain pointer, and destroying a joinable std::thread ends
// the process, so the worker is joined before the members go.
RecastSession::~RecastSession()
{
    std::lock_guard<std::mutex> lock(m_mx);
    StopLocked();
}

// The queue is filled before the lock is taken, as no other thread can see it yet. A refused
// header still records the source, so GetSource works, but leaves the queue null, which InputData
// and StartPushed answer with RCL_ERR_NOT_BUILT.
int32_t RecastSession::SetSource(const RCL_MEDIA_INFO& info, const uint8_t* header)
{
    auto q = std::make_shared<PushQueue>();
    const int32_t r = q->SetHeader(header, (uint32_t)info.nSystemFormat);
    std::lock_guard<std::mutex> lock(m_mx);
    m_source = info;
    m_bHasSource = true;
    if (r)
        Trace("pushed data of system format %d is not cut here", info.nSystemFormat);
    // A running conversion keeps reading the queue it started with.
    m_pQueue = r ? nullptr : q;
    return 0;
}

// The copied shared_ptr keeps the queue alive even if SetSource replaces it during the call.
int32_t RecastSession::InputData(const uint8_t* data, uint32_t length)
{
    std::shared_ptr<PushQueue> q;
    bool hasSource;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        q = m_pQueue;
        hasSource = m_bHasSource;
    }
    // Outside the handle's lock: a stop waiting for the worker does not hold
    // up the caller's thread.
    return q ? q->Input(data, length) : (hasSource ? (int32_t)RCL_ERR_NOT_BUILT : (int32_t)RCL_ERR_STATE);
}

// Takes effect at the next pushed Start, which copies the value. Mode 0 ignores packageMB and
// stores 0.
int32_t RecastSession::SetFileSwitch(int32_t mode, int32_t packageMB)
{
    if (mode != 0 && mode != 1)
        return RCL_ERR_PARAM;
    if (mode == 1 && packageMB <= 0)
        return RCL_ERR_PARAM;
    std::lock_guard<std::mutex> lock(m_mx);
    // Widened before the shift: 4096 MB gives 4294967296 bytes, which no longer fits 32 bits.
    m_nSwitchBytes = mode == 1 ? (uint64_t)packageMB << 20 : 0;
    return 0;
}

// The pointer stays usable after the lock is released only on the worker: while it runs, nobody
// else replaces the conversion, and StopLocked resets it after the join.
Conversion* RecastSession::Current()
{
    std::lock_guard<std::mutex> lock(m_mxCurrent);
    return m_pConversion.get();
}

namespace {

// The n-th file of a cut stream: the stem + "_n" + the extension.
std::string NthName(const std::string& path, unsigned n)
{
    if (n == 0)
        return path;
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot counts as an extension only behind the last slash: "/rec/cam.mp4" with n = 1 gives
    // "/rec/cam_1.mp4", while "/rec.d/cam" gives "/rec.d/cam_1".
    const bool ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = ext ? path.substr(0, dot) : path;
    return stem + "_" + std::to_string(n) + (ext ? path.substr(dot) : std::string());
}

} // namespace

// Worker body of a pushed run. The first file takes the caller's path as it stands; each further
// one is made only when the last ended DONE because of a switch.
void RecastSession::RunPushed(const PushedRun& run)
{
    Conversion* first = Current();
    int32_t r = first->PreparePushed(run.queue.get(), run.source, run.path.c_str(), run.target, run.switchBytes);
    if (r) {
        Trace("pushed conversion not started: %#x", (unsigned)r);
        first->Fail();
        return;
    }
    for (unsigned n = 1;; ++n) {
        Conversion* c = Current();
        c->Run();
        if (!c->Switched() || c->GetState() != Conversion::DONE)
            return;
        auto next = std::make_unique<Conversion>();
        r = next->PreparePushed(run.queue.get(), run.source, NthName(run.path, n).c_str(), run.target, run.switchBytes);
        if (r) {
            // Stopped before the next key frame: the files written stand.
            if ((uint32_t)r != RCL_ERR_STATE)
                Trace("next file not started: %#x", (unsigned)r);
            return;
        }
        // The next conversion is installed only once prepared, so until then GetProgress sees the
        // finished one. The assignment destroys the old conversion, hence the lock against a
        // caller still using it.
        std::lock_guard<std::mutex> lock(m_mxCurrent);
        m_pConversion = std::move(next);
    }
}

// Called by Start with m_mx held and the previous worker already joined.
int32_t RecastSession::StartPushed(const char* dst)
{
    if (!m_bHasSource)
        return RCL_ERR_STATE;
    if (!m_pQueue)
        return RCL_ERR_NOT_BUILT;
    // The StopLocked in Start may have ended the input of this same queue.
    m_pQueue->Reopen();
    // The first file is made on the worker: it waits for the first key frame.
    {
        // The conversion must be in place before the thread starts, because RunPushed fetches it
        // through Current at once.
        std::lock_guard<std::mutex> lock(m_mxCurrent);
        m_pConversion = std::make_unique<Conversion>();
    }
    // The worker gets its own copy of the settings, so later setter calls do not reach a run in
    // progress.
    PushedRun run{m_pQueue, m_source, m_target, m_nSwitchBytes, dst};
    try {
        m_worker = std::thread([this, run] { RunPushed(run); });
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(m_mxCurrent);
        // Without a worker this conversion would never move; dropping it makes GetProgress answer
        // RCL_ERR_STATE.
        m_pConversion.reset();
        return RCL_ERR_MEMORY;
    }
    m_pRunQueue = m_pQueue;
    return 0;
}

int32_t RecastSession::GetSource(RCL_MEDIA_INFO* info)
{
    if (!info)
        return RCL_ERR_PARAM;
    std::lock_guard<std::mutex> lock(m_mx);
    if (!m_bHasSource)
        return RCL_ERR_STATE;
    *info = m_source;
    return 0;
}

// The description is read into a local first, so a refused one leaves the earlier target in force.
int32_t RecastSession::SetTarget(const RCL_MEDIA_INFO& info)
{
    ConversionTarget t;
    const int32_t r = ReadTarget(info, &t);
    if (r)
        return r;
    std::lock_guard<std::mutex> lock(m_mx);
    if (m_pConversion && m_pConversion->GetState() == Conversion::RUNNING)
        return RCL_ERR_STATE;
    m_target = t;
    m_bHasTarget = true;
    return 0;
}

int32_t RecastSession::Start(const char* src, const char* dst)
{
    if (!dst || !*dst)
        return RCL_ERR_PARAM;
    std::lock_guard<std::mutex> lock(m_mx);
    if (!m_bHasTarget)
        return RCL_ERR_STATE;
    {
        std::lock_guard<std::mutex> cur(m_mxCurrent);
        if (m_pConversion && m_pConversion->GetState() == Conversion::RUNNING)
            return RCL_ERR_STATE;
    }
    // Joins a worker that has finished but was never stopped; assigning to a joinable std::thread
    // would end the process.
    StopLocked();
    if (!src)
        return StartPushed(dst); // pushed live data
    auto c = std::make_unique<Conversion>();
    // Prepared on the caller's thread, so its failures come back from Start itself. The old
    // conversion is gone by then, and the handle is left with none.
    const int32_t r = c->Prepare(src, dst, m_target);
    if (r)
        return r;
    // The object keeps its address when the unique_ptr is moved below. Other calls cannot miss it
    // meanwhile, since m_mx is still held.
    Conversion* raw = c.get();
    try {
        m_worker = std::thread([raw] { raw->Run(); });
    } catch (const std::system_error&) {
        return RCL_ERR_MEMORY; // the conversion's destructor removes its temporary file
    }
    std::lock_guard<std::mutex> cur(m_mxCurrent);
    m_pConversion = std::move(c);
    return 0;
}

int32_t RecastSession::GetProgress(float* value)
{
    if (!value)
        return RCL_ERR_PARAM;
    std::lock_guard<std::mutex> lock(m_mx);
    // Held until the return, so the worker cannot swap the conversion away while it is being
    // asked. The value is written only in the default case.
    std::lock_guard<std::mutex> cur(m_mxCurrent);
    if (!m_pConversion)
        return RCL_ERR_STATE;
    switch (m_pConversion->GetState()) {
    case Conversion::FAILED:
        return m_pConversion->Failure();
    case Conversion::CANCELLED:
        return RCL_ERR_STATE;
    default:
        *value = m_pConversion->Progress();
        return 0;
    }
}

int32_t RecastSession::Pause(bool pause)
{
    std::lock_guard<std::mutex> lock(m_mx);
    std::lock_guard<std::mutex> cur(m_mxCurrent);
    if (!m_pConversion || m_pConversion->GetState() != Conversion::RUNNING)
        return RCL_ERR_STATE;
    m_pConversion->SetPaused(pause);
    return 0;
}

int32_t RecastSession::Stop()
{
    std::lock_guard<std::mutex> lock(m_mx);
    StopLocked();
    return 0;
}

// The caller holds m_mx. With nothing running this does no harm, so it can be repeated.
void RecastSession::StopLocked()
{
    if (m_pRunQueue && m_worker.joinable()) {
        // A pushed stream ends with its input: the file being written is
        // completed and stands under its name, like those before it.
        {
            // Resumed first, as the join below waits for the worker to finish the file. The lock
            // is released before that join, because the worker takes it too and would otherwise
            // wait forever.
            std::lock_guard<std::mutex> cur(m_mxCurrent);
            if (m_pConversion)
                m_pConversion->SetPaused(false);
        }
        m_pRunQueue->EndInput();
    } else {
        std::lock_guard<std::mutex> cur(m_mxCurrent);
        if (m_pConversion)
            m_pConversion->Cancel(); // after completion this changes nothing
    }
    if (m_worker.joinable())
        m_worker.join();
    m_pRunQueue.reset();
    std::lock_guard<std::mutex> cur(m_mxCurrent);
    m_pConversion.reset();
}

} // namespace rcl
