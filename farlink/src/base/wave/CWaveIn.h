// Capture for voice talk and broadcast: a ring of buffers (about 240 ms)
// filled from the sound input on a capture thread, each handed to the
// caller's callback and then queued again.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "base/wave/WaveFormat.h"

class CPcmInput;

// (buffer data, bytes recorded, user value), on the capture thread.
typedef void (*WAVEIN_DATA_CALLBACK)(uint8_t* data, uint32_t length, uintptr_t user);

class CWaveIn {
public:
    CWaveIn();
    ~CWaveIn();
    CWaveIn(const CWaveIn&) = delete;
    CWaveIn& operator=(const CWaveIn&) = delete;

    // 0, or -1 with the last error set (12 open, 17 argument, 30 device, 41 memory).
    int32_t Open(const WAVE_FORMAT* format, uint32_t bufferSize, WAVEIN_DATA_CALLBACK callback, uintptr_t user);
    // Stops capture and waits for a callback that is running, so none comes
    // after it returns; from inside the callback it does not wait, and the
    // capture thread frees the object once the callback returns.
    // 0, or -1 with error 12 when not running.
    int32_t Close();
    bool IsRunning() const { return m_running.load(); }

private:
    friend int32_t WaveIn_Destroy(CWaveIn* wave);
    struct Buffer {
        uint8_t* pData;
        uint32_t nLength;
        uint32_t nBytesRecorded;
    };
    void Capture();
    void FreeBuffers();

    uint32_t m_bufferCount = 0;
    uint32_t m_bufferSize = 0;
    Buffer* m_buffers = nullptr;
    std::atomic<bool> m_running{false};
    std::unique_ptr<CPcmInput> m_input;
    uintptr_t m_user = 0;
    WAVEIN_DATA_CALLBACK m_callback = nullptr;
    uint32_t m_queued = 0;
    std::thread m_thread;
    std::atomic<bool> m_closeOnExit{false};
    bool m_deleteOnExit = false;  // set on the capture thread's own call
};

// The capture object, running; null with the last error set.
CWaveIn* WaveIn_Create(const WAVE_FORMAT* format, uint32_t bufferSize, WAVEIN_DATA_CALLBACK callback,
                       uintptr_t user);
// 0; null: error 17, -1; not running: error 12, -1 and the object is kept.
int32_t WaveIn_Destroy(CWaveIn* wave);
