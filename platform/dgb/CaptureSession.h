#pragma once
// One running capture: DGB's thread takes a picture of the screen at each
// absolute deadline of the frame rate, scales, encodes and packs it, and hands
// it to the callback. A picture that cannot be made by its deadline is skipped.
#include "Dgb.h"
#include "FramePacker.h"
#include "FrameScaler.h"
#include "H264Encoder.h"
#include "ScreenGrabber.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace dgb {

struct CaptureCounts {
    uint64_t delivered = 0; // frames handed to the callback
    uint64_t skipped = 0;   // deadlines passed without a picture
};

class CaptureSession {
public:
    ~CaptureSession();
    // Opens display, capture, encoder and packer, then starts the thread.
    // Returns 0 or a DGB_ERR_ code with nothing left running.
    int Start(const ENCODED_STREAM_PARA& para, DGB_StreamCallBack cb, void* user);
    // Returns once the thread has ended.
    void Stop();
    bool OnOwnThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
    CaptureCounts Counts() const { return {m_delivered.load(), m_skipped.load()}; }
    bool UsesShm() const { return m_usesShm; }

private:
    void Run();
    bool MakeFrame(int64_t timeUs);

    ENCODED_STREAM_PARA m_para{};
    DGB_StreamCallBack m_cb = nullptr;
    void* m_user = nullptr;
    ScreenGrabber m_grabber;
    FrameScaler m_scaler;
    H264Encoder m_encoder;
    FramePacker m_packer;
    bool m_usesShm = false;
    int64_t m_firstUs = -1;

    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<uint64_t> m_delivered{0}, m_skipped{0};
};

} // namespace dgb
