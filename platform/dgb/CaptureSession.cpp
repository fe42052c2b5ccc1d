#include "CaptureSession.h"

#include "DgbLog.h"

#include <chrono>
#include <ctime>

namespace dgb {

namespace {

// libstdc++'s steady clock is CLOCK_MONOTONIC: its times are the capture clock's.
using Clock = std::chrono::steady_clock;

} // namespace

CaptureSession::~CaptureSession() { Stop(); }

int CaptureSession::Start(const ENCODED_STREAM_PARA& para, DGB_StreamCallBack cb, void* user)
{
    Stop();
    m_para = para;
    m_cb = cb;
    m_user = user;
    int r = m_grabber.Open();
    if (r != 0)
        return r;
    m_usesShm = m_grabber.UsesShm();
    r = m_encoder.Open(para);
    if (r != 0) {
        m_grabber.Close();
        return r;
    }
    if (!m_packer.Open(para.nWidth, para.nHeight, para.nFrameRate, para.nBitRate)) {
        m_encoder.Close();
        m_grabber.Close();
        return int(DGB_ERR_MEMORY);
    }
    m_firstUs = -1;
    m_delivered = 0;
    m_skipped = 0;
    m_stop = false;
    try {
        m_thread = std::thread(&CaptureSession::Run, this);
    } catch (...) {
        m_packer.Close();
        m_encoder.Close();
        m_grabber.Close();
        return int(DGB_ERR_THREAD);
    }
    return 0;
}

void CaptureSession::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    m_packer.Close();
    m_encoder.Close();
    m_grabber.Close();
}

bool CaptureSession::MakeFrame(int64_t timeUs)
{
    ScreenImage img;
    bool resized = false;
    if (!m_grabber.Grab(img, resized))
        return false;
    if (resized)
        Log("screen now " + std::to_string(img.width) + "x" + std::to_string(img.height));
    if (!m_scaler.Scale(img, m_encoder.Picture()))
        return false;
    EncodedUnit unit;
    if (!m_encoder.Encode(timeUs, unit))
        return false;
    if (!unit.length)
        return true;
    if (m_firstUs < 0)
        m_firstUs = timeUs;
    uint32_t len = 0;
    const uint8_t* ps = m_packer.Pack(unit.data, unit.length, unit.key, timeUs - m_firstUs, len);
    if (!ps)
        return false;
    ENCODED_STREAM s{};
    s.pData = const_cast<uint8_t*>(ps);
    s.nLength = len;
    s.nFrameKind = unit.key ? DGB_FRAME_KEY : DGB_FRAME_OTHER;
    s.nTimeStamp = timeUs;
    if (m_cb)
        m_cb(&s, m_user);
    ++m_delivered;
    return true;
}

void CaptureSession::Run()
{
    const auto period = std::chrono::nanoseconds(1000000000LL / m_para.nFrameRate);
    const Clock::time_point start = Clock::now();
    int64_t n = 0;
    Clock::time_point deadline = start;
    for (;;) {
        {
            std::unique_lock<std::mutex> l(m_lock);
            m_wake.wait_until(l, deadline, [this] { return m_stop; });
            if (m_stop)
                break;
        }
        // The picture's time is its slot on the capture clock's frame grid: times
        // step by whole frame periods, with gaps where frames were skipped.
        const int64_t slotUs =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline.time_since_epoch()).count();
        if (!MakeFrame(slotUs)) {
            // The server gone ends the capture; a single failed picture is skipped.
            if (!m_grabber.Connected()) {
                Log("X server connection lost, capture ends");
                break;
            }
            ++m_skipped;
        }
        // The next deadline of the fixed grid still ahead: deadlines already
        // passed are skipped, never caught up.
        ++n;
        const Clock::time_point now = Clock::now();
        if (start + n * period <= now) {
            const int64_t due = (now - start) / period + 1;
            m_skipped += uint64_t(due - n);
            n = due;
        }
        deadline = start + n * period;
    }
}

} // namespace dgb
