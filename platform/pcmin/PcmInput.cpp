#include "PcmInput.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

bool ValidFormat(const PCM_FORMAT& f) {
    return f.nSampleRate >= 1000 && f.nSampleRate <= 192000 && f.nChannels >= 1 && f.nChannels <= 8 &&
           (f.nBitsPerSample == 8 || f.nBitsPerSample == 16);
}

// Silence, or a file's bytes, at the format's pace against an absolute
// monotonic deadline: a block is handed over once its time has passed.
class CNullInput : public CPcmInput {
public:
    CNullInput(const PCM_FORMAT& f, FILE* source) : CPcmInput(f), m_source(source) {
        m_deadline = std::chrono::steady_clock::now();
    }
    ~CNullInput() override {
        if (m_source) std::fclose(m_source);
    }
    bool Read(uint8_t* data, size_t length) override {
        const uint32_t rate = PcmBytesPerSecond(m_format);
        m_deadline += std::chrono::microseconds(uint64_t(length) * 1000000 / rate);
        {
            std::unique_lock<std::mutex> l(m_lock);
            if (m_wake.wait_until(l, m_deadline, [this] { return m_aborted; })) return false;
        }
        size_t got = m_source ? std::fread(data, 1, length, m_source) : 0;
        // Silence is 0x80 for unsigned 8-bit samples.
        std::memset(data + got, m_format.nBitsPerSample == 8 ? 0x80 : 0, length - got);
        return true;
    }
    void Abort() override {
        std::lock_guard<std::mutex> l(m_lock);
        m_aborted = true;
        m_wake.notify_all();
    }
    bool IsNullDevice() const override { return true; }

private:
    FILE* m_source;
    std::chrono::steady_clock::time_point m_deadline;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_aborted = false;
};

class CAlsaInput : public CPcmInput {
public:
    CAlsaInput(const PCM_FORMAT& f, snd_pcm_t* pcm) : CPcmInput(f), m_pcm(pcm) {}
    ~CAlsaInput() override {
        snd_pcm_drop(m_pcm);
        snd_pcm_close(m_pcm);
    }
    bool Read(uint8_t* data, size_t length) override {
        const size_t frameBytes = size_t(m_format.nChannels) * (m_format.nBitsPerSample / 8);
        snd_pcm_uframes_t frames = length / frameBytes;
        while (frames > 0) {
            if (m_aborted.load()) return false;
            // Short waits, so an abort is seen without a wake-up from ALSA.
            int w = snd_pcm_wait(m_pcm, 50);
            if (w == 0) continue;
            snd_pcm_sframes_t n = w < 0 ? w : snd_pcm_readi(m_pcm, data, frames);
            if (n == -EAGAIN) continue;
            if (n < 0) {
                if (snd_pcm_recover(m_pcm, int(n), 1) < 0) return false;
                continue;
            }
            data += size_t(n) * frameBytes;
            frames -= snd_pcm_uframes_t(n);
        }
        return !m_aborted.load();
    }
    void Abort() override { m_aborted.store(true); }
    bool IsNullDevice() const override { return false; }

private:
    snd_pcm_t* m_pcm;
    std::atomic<bool> m_aborted{false};
};

// alsa-lib reports a missing card on stderr; the null device is the answer
// to that, so the report is not wanted.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_t* OpenAlsa(const PCM_FORMAT& f) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsaErrors); });
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) return nullptr;
    snd_pcm_format_t format = f.nBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, f.nChannels, f.nSampleRate, 1, 500000) < 0 ||
        snd_pcm_start(pcm) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

}  // namespace

std::unique_ptr<CPcmInput> CPcmInput::Open(const PCM_FORMAT& format) {
    if (!ValidFormat(format)) return nullptr;
    const char* source = std::getenv("SUITE_SOUND_SOURCE");
    if (source && *source) {
        FILE* file = std::fopen(source, "rb");
        if (!file) return nullptr;
        return std::unique_ptr<CPcmInput>(new CNullInput(format, file));
    }
    const char* device = std::getenv("SUITE_SOUND_DEVICE");
    bool forceNull = device && std::string(device) == "null";
    if (!forceNull) {
        if (snd_pcm_t* pcm = OpenAlsa(format)) return std::unique_ptr<CPcmInput>(new CAlsaInput(format, pcm));
    }
    return std::unique_ptr<CPcmInput>(new CNullInput(format, nullptr));
}
