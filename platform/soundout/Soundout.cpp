#include "Soundout.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "PcmOutput.h"

namespace {

// How much sound may wait in a handle's queue before blocks are refused; the
// caller keeps the rest and offers it again.
constexpr uint32_t kQueueMilliseconds = 400;

class CSoundOut {
public:
    explicit CSoundOut(uintptr_t window) : m_window(window) {}
    ~CSoundOut() { CloseDevice(); }

    int32_t SetParam(const SOUT_FORMAT& f) {
        if (f.wFormatTag != 1 || f.nChannels == 0 || (f.wBitsPerSample != 8 && f.wBitsPerSample != 16))
            return SOUT_ERR_PARAM;
        CloseDevice();
        PCM_FORMAT pcm{f.nSamplesPerSec, f.nChannels, f.wBitsPerSample};
        std::unique_ptr<CPcmOutput> out = CPcmOutput::Open(pcm);
        if (!out) return SOUT_ERR_DEVICE;
        std::lock_guard<std::mutex> lock(m_lock);
        m_output = std::move(out);
        m_queued = 0;
        m_blocks.clear();
        m_quit = false;
        m_thread = std::thread([this] { Run(); });
        return SOUT_OK;
    }

    int32_t Query(uint32_t* devices, uint32_t* isNull) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (devices) *devices = 1;
        if (isNull) *isNull = (m_output && m_output->IsNullDevice()) ? 1 : 0;
        return SOUT_OK;
    }

    int32_t SetPlaying(bool playing) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_output) return SOUT_ERR_STATE;
        m_playing = playing;
        m_wake.notify_all();
        return SOUT_OK;
    }

    int32_t SetVolume(uint16_t v) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_volume = v;
        return SOUT_OK;
    }
    uint16_t Volume() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_volume;
    }
    int32_t Adjust(int32_t v) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_adjust = std::max(-100, std::min(100, v));
        return SOUT_OK;
    }

    int32_t Input(const uint8_t* data, uint32_t length) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_output) return SOUT_ERR_STATE;
        uint32_t limit = uint32_t(uint64_t(PcmBytesPerSecond(m_output->Format())) * kQueueMilliseconds / 1000);
        if (!m_blocks.empty() && m_queued + length > limit) return SOUT_ERR_BUSY;
        try {
            m_blocks.emplace_back(data, data + length);
        } catch (const std::bad_alloc&) {
            return SOUT_ERR_MEMORY;
        }
        m_queued += length;
        m_wake.notify_all();
        return SOUT_OK;
    }

    int32_t Empty() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_blocks.clear();
        m_queued = 0;
        if (m_output) m_discard = true;
        return SOUT_OK;
    }

private:
    void CloseDevice() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_quit = true;
            m_wake.notify_all();
        }
        if (m_thread.joinable()) m_thread.join();
        std::lock_guard<std::mutex> lock(m_lock);
        m_output.reset();
    }

    // Volume and amplification are applied to the queued copy only.
    void Scale(std::vector<uint8_t>& block, uint16_t volume, int32_t adjust, int bits) {
        // Factor in 1/65535 steps of full scale, times (100 + adjust) percent.
        const int64_t num = int64_t(volume) * (100 + adjust);
        const int64_t den = int64_t(65535) * 100;
        if (num == den) return;
        if (bits == 16) {
            for (size_t i = 0; i + 1 < block.size(); i += 2) {
                int16_t s = int16_t(block[i] | (block[i + 1] << 8));
                int64_t v = int64_t(s) * num / den;
                v = std::max<int64_t>(-32768, std::min<int64_t>(32767, v));
                block[i] = uint8_t(v & 0xFF);
                block[i + 1] = uint8_t((v >> 8) & 0xFF);
            }
        } else {
            for (uint8_t& b : block) {
                int64_t v = (int64_t(b) - 128) * num / den;
                v = std::max<int64_t>(-128, std::min<int64_t>(127, v));
                b = uint8_t(v + 128);
            }
        }
    }

    void Run() {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || m_discard || (m_playing && !m_blocks.empty()); });
            if (m_quit) return;
            if (m_discard) {
                m_discard = false;
                CPcmOutput* out = m_output.get();
                lock.unlock();
                out->Discard();
                lock.lock();
                continue;
            }
            std::vector<uint8_t> block = std::move(m_blocks.front());
            m_blocks.pop_front();
            m_queued -= uint32_t(block.size());
            uint16_t volume = m_volume;
            int32_t adjust = m_adjust;
            CPcmOutput* out = m_output.get();
            lock.unlock();
            Scale(block, volume, adjust, out->Format().nBitsPerSample);
            out->Write(block.data(), block.size());
            lock.lock();
        }
    }

    uintptr_t m_window;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::unique_ptr<CPcmOutput> m_output;
    std::thread m_thread;
    std::deque<std::vector<uint8_t>> m_blocks;
    uint32_t m_queued = 0;
    bool m_playing = false;
    bool m_quit = false;
    bool m_discard = false;
    uint16_t m_volume = 0xFFFF;
    int32_t m_adjust = 0;
};

CSoundOut* Get(SOUT_HANDLE h) { return static_cast<CSoundOut*>(h); }

}  // namespace

SOUT_API int32_t SOUT_CreateHandle(SOUT_HANDLE* handle, uintptr_t window, int32_t) {
    if (!handle) return SOUT_ERR_PARAM;
    *handle = new (std::nothrow) CSoundOut(window);
    return *handle ? SOUT_OK : SOUT_ERR_MEMORY;
}

SOUT_API int32_t SOUT_QueryDevice(SOUT_HANDLE* handle, uint32_t* devices, uint32_t* isNull) {
    if (!handle || !*handle) return SOUT_ERR_PARAM;
    return Get(*handle)->Query(devices, isNull);
}

SOUT_API int32_t SOUT_SetParam(SOUT_HANDLE handle, const SOUT_FORMAT* format, int32_t) {
    if (!handle || !format) return SOUT_ERR_PARAM;
    return Get(handle)->SetParam(*format);
}

SOUT_API int32_t SOUT_Play(SOUT_HANDLE handle) { return handle ? Get(handle)->SetPlaying(true) : SOUT_ERR_PARAM; }
SOUT_API int32_t SOUT_Stop(SOUT_HANDLE handle) { return handle ? Get(handle)->SetPlaying(false) : SOUT_ERR_PARAM; }

SOUT_API int32_t SOUT_SetVolume(SOUT_HANDLE handle, uint16_t volume) {
    return handle ? Get(handle)->SetVolume(volume) : SOUT_ERR_PARAM;
}

SOUT_API int32_t SOUT_GetVolume(SOUT_HANDLE handle, uint16_t* volume) {
    if (!handle || !volume) return SOUT_ERR_PARAM;
    *volume = Get(handle)->Volume();
    return SOUT_OK;
}

SOUT_API int32_t SOUT_AdjustWaveAudio(SOUT_HANDLE handle, int32_t value) {
    return handle ? Get(handle)->Adjust(value) : SOUT_ERR_PARAM;
}

SOUT_API int32_t SOUT_InputData(SOUT_HANDLE handle, const uint8_t* data, uint32_t length) {
    if (!handle || (!data && length)) return SOUT_ERR_PARAM;
    return Get(handle)->Input(data, length);
}

SOUT_API int32_t SOUT_EmptyBuffer(SOUT_HANDLE handle) { return handle ? Get(handle)->Empty() : SOUT_ERR_PARAM; }

SOUT_API int32_t SOUT_DestroyHandle(SOUT_HANDLE* handle) {
    if (!handle) return SOUT_ERR_PARAM;
    delete Get(*handle);
    *handle = nullptr;
    return SOUT_OK;
}
