/*
 * Cuts one recording or joins several by copying their streams into a temporary file, which is
 * checked and then committed to the target. A session does one run at a time: BeginRun claims it,
 * and EndRun releases it on every way out after that. Files are queued beforehand with
 * AddToMergeList, and MergeFileInList uses the queue up. During a run other threads may poll
 * GetPercent or call Stop; the copy sees a stop through its progress callback. The mutex guards
 * the running flag and the queue, while the percentage and the stop flag are atomics.
 */
#include "ClipSession.h"

#include <cmath>
#include <memory>
#include <new>

#include "ClipTrace.h"
#include "Cliplib.h"
#include "CopySource.h"
#include "CopyWriter.h"
#include "OutputCheck.h"
#include "OutputTarget.h"
#include "SpanCopy.h"

namespace {
constexpr int64_t kSecondUs = 1000000;
} // namespace

CClipSession* CClipSession::Create()
{
    // Runs before the session exists, so the logging choice is in place before any file is opened
    // through it. The caller gets null when memory runs out.
    QuietFfmpegUnlessTraced();
    return new (std::nothrow) CClipSession();
}

// Claims the session, or returns false and changes nothing if a run is active. Clearing the stop
// flag here means that a stop reaches only the run it was called in.
bool CClipSession::BeginRun()
{
    std::lock_guard<std::mutex> lock(m_mx);
    if (m_bRunning)
        return false;
    m_bRunning = true;
    m_bStopRun = false;
    m_nPercent = 0;
    return true;
}

// Hands its argument back so that callers can write return EndRun(code). Only success sets 100; a
// failed or stopped run keeps the last percentage it reached until the next BeginRun.
int32_t CClipSession::EndRun(int32_t result)
{
    std::lock_guard<std::mutex> lock(m_mx);
    // A stop that came in time wins over a late success: the caller asked
    // for nothing to be left.
    if (result == CLIPLIB_OK)
        m_nPercent = 100;
    m_bRunning = false;
    m_bStopRun = false;
    return result;
}

void CClipSession::Advance(double share)
{
    // Written as a negated test so that NaN is turned away along with zero and negative shares.
    if (!(share > 0))
        return;
    uint32_t p = (uint32_t)std::floor(share * 100.0);
    // 100 is kept for EndRun, so a poller does not see a finished run while the copy is still
    // being checked or committed. A share of 0.456 gives 45, and 1.0 gives 99.
    if (p > 99)
        p = 99;
    uint32_t cur = m_nPercent.load();
    // Raises the value but never lowers it. A failed exchange reloads cur, so the loop ends once p
    // is stored or the stored value is already as high.
    while (p > cur && !m_nPercent.compare_exchange_weak(cur, p)) {
    }
}

// Finish must come first, because the check reads the written file back and compares it with what
// the writer recorded. The callers commit the file only after this returns CLIPLIB_OK.
int32_t CClipSession::FinishAndCheck(CCopyWriter& writer, const std::string& path)
{
    if (!writer.Finish())
        return (int32_t)CLIPLIB_ERR_FAILED;
    if (!CheckWrittenCopy(path, writer.VideoTimes(), writer.AudioUs(), writer.KeepsTimes()))
        return (int32_t)CLIPLIB_ERR_CHECK;
    return CLIPLIB_OK;
}

int32_t CClipSession::ClearMergeList()
{
    std::lock_guard<std::mutex> lock(m_mx);
    if (m_bRunning)
        return (int32_t)CLIPLIB_ERR_BUSY;
    m_vQueued.clear();
    // The shape goes with the list: a stale one would outlive the files it was taken from.
    m_queuedShape = MediaShape();
    return CLIPLIB_OK;
}

int32_t CClipSession::AddToMergeList(const char* path, int32_t startMs, int32_t endMs)
{
    // Equal start and end times pass; only a negative start or an end before the start is refused.
    if (!path || !*path || startMs < 0 || endMs < startMs)
        return (int32_t)CLIPLIB_ERR_PARAM;
    std::lock_guard<std::mutex> lock(m_mx);
    if (m_bRunning)
        return (int32_t)CLIPLIB_ERR_BUSY;
    CCopySource src;
    // The file is opened at once, so an unreadable or unlike file is refused here and the queue
    // stays as it was. The lock is held meanwhile, so a merge cannot start between the comparison
    // and the push.
    int32_t r = src.Open(path);
    if (r != CLIPLIB_OK)
        return r;
    const MediaShape shape = ShapeOf(src.Video(), src.Audio());
    if (!m_vQueued.empty()) {
        r = CompareShapes(m_queuedShape, shape);
        if (r != CLIPLIB_OK)
            return r;
    }
    // The sound's form is set by the first file that has sound.
    if (m_vQueued.empty())
        m_queuedShape = shape;
    else if (!m_queuedShape.audioCodec) {
        // Reached when the files queued so far have no sound. Only the sound fields are taken
        // over; the picture's form stays that of the first file.
        m_queuedShape.audioCodec = shape.audioCodec;
        m_queuedShape.sampleRate = shape.sampleRate;
        m_queuedShape.channels = shape.channels;
    }
    // The caller's 0 and length describe the whole file.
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
    // Needs no lock: BeginRun has set the running flag, and AddToMergeList and ClearMergeList
    // refuse while it is set. A bad target name or a busy session returns above this line and
    // leaves the list intact.
    queued.swap(m_vQueued);
    m_queuedShape = MediaShape();
    if (queued.empty())
        return EndRun((int32_t)CLIPLIB_ERR_EMPTY);
    COutputTarget out;
    if (!out.Prepare(target, queued))
        return EndRun((int32_t)CLIPLIB_ERR_TARGET);

    // Every file opens again, as it is now: the writer takes the pictures'
    // form from the first, the sound's from the first that has sound.
    std::vector<std::unique_ptr<CCopySource>> sources;
    const AVCodecParameters* audio = nullptr;
    for (const std::string& path : queued) {
        sources.push_back(std::make_unique<CCopySource>());
        int32_t r = sources.back()->Open(path);
        // Compared again because a file may have changed since it was queued. The reference is the
        // first file's picture form with the first sound form found so far.
        if (r == CLIPLIB_OK && sources.size() > 1)
            r = CompareShapes(ShapeOf(sources.front()->Video(), audio),
                              ShapeOf(sources.back()->Video(), sources.back()->Audio()));
        if (r != CLIPLIB_OK)
            return EndRun(r);
        if (!audio)
            audio = sources.back()->Audio();
    }
    // Declared after the output target and the sources, so it is destroyed before them on every
    // return.
    CCopyWriter writer;
    int32_t r = writer.Open(out.TempPath(), target, sources.front()->Video(), audio);
    int64_t at = 0;
    for (size_t i = 0; r == CLIPLIB_OK && i < sources.size(); ++i) {
        const double length = (double)sources[i]->DurationUs();
        const size_t n = sources.size();
        auto progress = [&](int64_t pos) {
            // Each file gets an equal part of the bar, whatever its length. Halfway through the
            // second of four files this gives (1 + 0.5) / 4 = 0.375, shown as 37.
            if (pos >= 0 && length > 0)
                Advance((i + std::min(1.0, pos / length)) / n);
            return !m_bStopRun.load();
        };
        SpanCopyResult span;
        r = CopySpan(*sources[i], writer, 0, INT64_MAX, at, progress, &span);
        // The end of this span is where the next file starts in the output, so the times run on
        // from file to file.
        at = span.endUs;
        sources[i].reset(); // its file closes as soon as it is copied
    }
    // Tested before r, so a copy broken off by the callback is reported as stopped, whatever
    // CopySpan returned.
    if (m_bStopRun)
        return EndRun((int32_t)CLIPLIB_ERR_STOPPED);
    if (r == CLIPLIB_OK)
        r = FinishAndCheck(writer, out.TempPath());
    // Asks again because a stop may arrive during the finish and the check, which do not call the
    // progress callback. The target is not committed in that case.
    if (r == CLIPLIB_OK && m_bStopRun)
        r = (int32_t)CLIPLIB_ERR_STOPPED;
    if (r == CLIPLIB_OK && !out.Commit())
        r = (int32_t)CLIPLIB_ERR_FAILED;
    return EndRun(r);
}

int32_t CClipSession::Clip(const char* source, uint32_t startMs, uint32_t endMs, const char* target)
{
    if (!source || !*source || !target || !*target || endMs < startMs)
        return (int32_t)CLIPLIB_ERR_PARAM;
    if (!BeginRun())
        return (int32_t)CLIPLIB_ERR_BUSY;
    CCopySource src;
    int32_t r = src.Open(source);
    if (r != CLIPLIB_OK)
        return EndRun(r);
    COutputTarget out;
    if (!out.Prepare(target, {source}))
        return EndRun((int32_t)CLIPLIB_ERR_TARGET);
    const int64_t from = (int64_t)startMs * 1000;
    int64_t to = (int64_t)endMs * 1000;
    // Marks are whole seconds, and a file's length in them is the time of
    // its last picture, cut to the second: an end there is the file's end.
    const int64_t length = src.DurationUs();
    // With a length of 3000000 and a step of 40000 the last picture is at 2960000, which cuts to
    // 2000000. An end mark of 2000 ms or more then copies through to the end instead of losing the
    // last 0.96 s.
    const int64_t last = length - src.FrameStepUs();
    if (length > 0 && to >= last / kSecondUs * kSecondUs)
        to = INT64_MAX;
    CCopyWriter writer;
    r = writer.Open(out.TempPath(), target, src.Video(), src.Audio());
    if (r == CLIPLIB_OK) {
        // The span's length, measured from the start mark. From 1 s to 3 s it is 2000000, so
        // position 2000000 gives 0.5. A start at or past the file's end makes it zero or negative,
        // and the callback then reports no progress.
        const double share = (double)(to == INT64_MAX ? length : std::min(to, length)) - from;
        auto progress = [&](int64_t pos) {
            if (pos >= 0 && share > 0)
                Advance(std::min(1.0, (pos - from) / share));
            return !m_bStopRun.load();
        };
        SpanCopyResult span;
        r = CopySpan(src, writer, from, to, 0, progress, &span);
    }
    if (m_bStopRun)
        return EndRun((int32_t)CLIPLIB_ERR_STOPPED);
    if (r == CLIPLIB_OK)
        r = FinishAndCheck(writer, out.TempPath());
    if (r == CLIPLIB_OK && m_bStopRun)
        r = (int32_t)CLIPLIB_ERR_STOPPED;
    if (r == CLIPLIB_OK && !out.Commit())
        r = (int32_t)CLIPLIB_ERR_FAILED;
    return EndRun(r);
}

int32_t CClipSession::GetPercent(uint32_t* percent)
{
    // Takes no lock, so polling does not wait while AddToMergeList is opening a file.
    if (!percent)
        return (int32_t)CLIPLIB_ERR_PARAM;
    *percent = m_nPercent.load();
    return CLIPLIB_OK;
}

int32_t CClipSession::Stop()
{
    // Only sets the flag and returns, without waiting for the run to end. With no run active it
    // does nothing and still returns CLIPLIB_OK.
    std::lock_guard<std::mutex> lock(m_mx);
    if (m_bRunning)
        m_bStopRun = true;
    return CLIPLIB_OK;
}
