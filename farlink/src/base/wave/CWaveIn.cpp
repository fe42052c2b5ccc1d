/*
 * Captures PCM sound on a thread that reads the input into a ring of buffers and passes each
 * filled one to the caller's callback. Open checks the arguments, opens the input, allocates the
 * ring and starts the thread. Close depends on who calls it: another thread aborts the input,
 * joins and frees, while a call from inside the callback only leaves a flag, and the capture
 * thread cleans up after the callback returns. The thread-local t_inCallback tells the two apart,
 * and m_running lets a single close win.
 */
#include "base/wave/CWaveIn.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>

#include "PcmInput.h"
#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"

namespace {
// The capture object whose callback this thread is running, if any.
thread_local CWaveIn* t_inCallback = nullptr;
// Guards the thread member against the capture thread detaching itself.
std::mutex g_threadLock;
}  // namespace

CWaveIn::CWaveIn() = default;

// When Capture deletes the object itself, m_running is already false, so nothing is closed twice.
CWaveIn::~CWaveIn() {
    if (m_running.load() && t_inCallback != this) Close();
}

int32_t CWaveIn::Open(const WAVE_FORMAT* format, uint32_t bufferSize, WAVEIN_DATA_CALLBACK callback, uintptr_t user) {
    // m_input is tested as well because a close from the callback clears m_running at once, while
    // the input and buffers stay until the capture thread leaves.
    if (m_running.load() || m_input) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    if (!format || !callback || bufferSize == 0) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // At least one buffer, so a large buffer size still captures.
    m_bufferCount = WaveBufferCount(format->nAvgBytesPerSec, bufferSize);
    // At 16000 bytes a second, 640-byte buffers give 25 * 240 / 1000 = 6, but 4000-byte ones give
    // 4 * 240 / 1000 = 0, which is raised to 1. Capture also divides by this count.
    if (m_bufferCount == 0) m_bufferCount = 1;
    m_bufferSize = bufferSize;
    m_callback = callback;
    m_user = user;

    PCM_FORMAT pcm{format->nSamplesPerSec, format->nChannels, format->wBitsPerSample};
    // A format tag other than 1 leaves m_input null and so ends in the same error as a device that
    // won't open.
    if (format->wFormatTag == 1) m_input = CPcmInput::Open(pcm);
    if (!m_input) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "waveInOpen failed[syserr: %d]!", errno);
        SetLastErrorNumber(FLK_ERR_OPEN_LOCAL_AUDIO);
        m_bufferCount = 0;
        return -1;
    }

    bool failed = false;
    // The trailing parentheses zero the entries, so FreeBuffers can run after a partial
    // allocation: freeing a null pData does nothing.
    m_buffers = new (std::nothrow) Buffer[m_bufferCount]();
    if (!m_buffers) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Alloc WaveIn resource error[syserr: %d]!", errno);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        m_input.reset();
        m_bufferCount = 0;
        return -1;
    }
    for (uint32_t i = 0; i < m_bufferCount; ++i) {
        m_buffers[i].pData = static_cast<uint8_t*>(std::calloc(1, bufferSize));
        if (!m_buffers[i].pData) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Alloc WaveIn resource error[syserr: %d]!", errno);
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            failed = true;
            continue;
        }
        m_buffers[i].nLength = bufferSize;
        ++m_queued;
    }
    if (!failed) {
        // Set before the thread starts, or Capture could see false and leave without reading.
        m_running.store(true);
        try {
            // The first callback may close the object before this assignment is finished. The lock
            // makes the detach in Capture wait until m_thread holds the handle.
            std::lock_guard<std::mutex> l(g_threadLock);
            m_thread = std::thread([this] { Capture(); });
        } catch (const std::system_error& e) {
            m_running.store(false);
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "waveInStart failed syserr: %d", e.code().value());
            SetLastErrorNumber(FLK_ERR_OPEN_LOCAL_AUDIO);
            failed = true;
        }
    }
    if (failed) {
        FreeBuffers();
        m_input.reset();
        return -1;
    }
    return 0;
}

void CWaveIn::Capture() {
    t_inCallback = this;
    uint32_t next = 0;
    bool closeHere = false;
    while (m_running.load()) {
        Buffer& b = m_buffers[next];
        if (!m_input->Read(b.pData, b.nLength)) break;
        b.nBytesRecorded = b.nLength;
        // Read may have blocked while another thread closed, so the flag is tested again before
        // the callback.
        if (!m_running.load()) break;
        m_callback(b.pData, b.nBytesRecorded, m_user);
        if (m_closeOnExit.load()) {
            closeHere = true;
            break;
        }
        next = (next + 1) % m_bufferCount;  // queued again
    }
    t_inCallback = nullptr;
    if (!closeHere) return;
    // Closed from inside the callback: nobody joins this thread, so it
    // releases what the object holds itself.
    {
        // A std::thread that is still joinable when destroyed ends the program, so it is detached
        // before the object can be deleted.
        std::lock_guard<std::mutex> l(g_threadLock);
        m_thread.detach();
    }
    FreeBuffers();
    m_input.reset();
    // Set by WaveIn_Destroy on this same thread. No member may be touched after this.
    if (m_deleteOnExit) delete this;
}

void CWaveIn::FreeBuffers() {
    if (m_buffers) {
        for (uint32_t i = 0; i < m_bufferCount; ++i) std::free(m_buffers[i].pData);
        delete[] m_buffers;
    }
    m_buffers = nullptr;
    m_bufferCount = 0;
    m_queued = 0;
}

int32_t CWaveIn::Close() {
    // One close wins when the callback and another thread close at once.
    if (!m_running.exchange(false)) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    if (t_inCallback == this) {
        m_closeOnExit.store(true);
        return 0;
    }
    // The thread may be inside Read, where it can't look at m_running, so the input is aborted
    // before the join.
    m_input->Abort();
    {
        std::unique_lock<std::mutex> l(g_threadLock);
        // Moved out so the join runs without g_threadLock, which all capture objects share; a
        // callback opening another capture would otherwise block against this join.
        std::thread t = std::move(m_thread);
        l.unlock();
        if (t.joinable()) t.join();
    }
    FreeBuffers();
    m_input.reset();
    return 0;
}

CWaveIn* WaveIn_Create(const WAVE_FORMAT* format, uint32_t bufferSize, WAVEIN_DATA_CALLBACK callback,
                       uintptr_t user) {
    CWaveIn* wave = new (std::nothrow) CWaveIn;
    if (!wave) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return nullptr;
    }
    if (wave->Open(format, bufferSize, callback, user) != 0) {
        delete wave;
        return nullptr;
    }
    return wave;
}

int32_t WaveIn_Destroy(CWaveIn* wave) {
    if (!wave) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // From the callback, the delete is left to Capture, which still uses the object after the
    // callback returns.
    const bool fromCallback = t_inCallback == wave;
    if (fromCallback) wave->m_deleteOnExit = true;
    if (wave->Close() != 0) {
        wave->m_deleteOnExit = false;
        return -1;
    }
    if (!fromCallback) delete wave;
    return 0;
}
