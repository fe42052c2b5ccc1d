#include "PcmOutput.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

bool ValidFormat(const PCM_FORMAT& f) {
    return f.nSampleRate >= 1000 && f.nSampleRate <= 192000 && f.nChannels >= 1 && f.nChannels <= 8 &&
           (f.nBitsPerSample == 8 || f.nBitsPerSample == 16);
}

// Appends the PCM to the file SUITE_SOUND_TEE names, shared by every output
// of the process so tests see one stream.
class CTee {
public:
    static CTee& Get() {
        static CTee tee;
        return tee;
    }
    void Write(const uint8_t* data, size_t length) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_file) return;
        fwrite(data, 1, length, m_file);
        fflush(m_file);
    }

private:
    CTee() {
        const char* path = std::getenv("SUITE_SOUND_TEE");
        if (path && *path) m_file = std::fopen(path, "ab");
    }
    ~CTee() {
        if (m_file) std::fclose(m_file);
    }
    std::mutex m_lock;
    FILE* m_file = nullptr;
};

// Consumes at the format's pace against an absolute monotonic deadline, so a
// writer never runs ahead of real time by more than one block.
class CNullOutput : public CPcmOutput {
public:
    explicit CNullOutput(const PCM_FORMAT& f) : CPcmOutput(f) {}
    bool Write(const uint8_t* data, size_t length) override {
        CTee::Get().Write(data, length);
        uint32_t rate = PcmBytesPerSecond(m_format);
        auto now = std::chrono::steady_clock::now();
        if (m_deadline < now) m_deadline = now;  // an idle gap is not made up
        m_deadline += std::chrono::microseconds(uint64_t(length) * 1000000 / rate);
        std::this_thread::sleep_until(m_deadline);
        return true;
    }
    void Discard() override { m_deadline = std::chrono::steady_clock::now(); }
    bool IsNullDevice() const override { return true; }

private:
    std::chrono::steady_clock::time_point m_deadline{};
};

class CAlsaOutput : public CPcmOutput {
public:
    CAlsaOutput(const PCM_FORMAT& f, snd_pcm_t* pcm) : CPcmOutput(f), m_pcm(pcm) {}
    ~CAlsaOutput() override {
        snd_pcm_drop(m_pcm);
        snd_pcm_close(m_pcm);
    }
    bool Write(const uint8_t* data, size_t length) override {
        CTee::Get().Write(data, length);
        const size_t frameBytes = size_t(m_format.nChannels) * (m_format.nBitsPerSample / 8);
        snd_pcm_uframes_t frames = length / frameBytes;
        while (frames > 0) {
            snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, data, frames);
            if (n < 0) {
                if (snd_pcm_recover(m_pcm, int(n), 1) < 0) return false;
                continue;
            }
            data += size_t(n) * frameBytes;
            frames -= snd_pcm_uframes_t(n);
        }
        return true;
    }
    void Discard() override {
        snd_pcm_drop(m_pcm);
        snd_pcm_prepare(m_pcm);
    }
    bool IsNullDevice() const override { return false; }

private:
    snd_pcm_t* m_pcm;
};

// alsa-lib reports a missing card on stderr; the null device is the answer
// to that, so the report is not wanted.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// The handler is code of the library this is linked into: one unloaded
// must not leave alsa-lib (which may stay) calling into it.
bool g_quietSet = false;
struct QuietEnd {
    ~QuietEnd() {
        if (g_quietSet) snd_lib_error_set_handler(nullptr);
    }
} g_quietEnd;

snd_pcm_t* OpenAlsa(const PCM_FORMAT& f) {
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        snd_lib_error_set_handler(QuietAlsaErrors);
        g_quietSet = true;
    });
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
    snd_pcm_format_t format = f.nBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    // Half a second of device buffer keeps playback smooth and stops short.
    if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, f.nChannels, f.nSampleRate, 1, 500000) <
        0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

}  // namespace

uint32_t PcmBytesPerSecond(const PCM_FORMAT& f) {
    return f.nSampleRate * f.nChannels * (f.nBitsPerSample / 8);
}

std::unique_ptr<CPcmOutput> CPcmOutput::Open(const PCM_FORMAT& format) {
    if (!ValidFormat(format)) return nullptr;
    const char* device = std::getenv("SUITE_SOUND_DEVICE");
    bool forceNull = device && std::string(device) == "null";
    if (!forceNull) {
        if (snd_pcm_t* pcm = OpenAlsa(format)) return std::unique_ptr<CPcmOutput>(new CAlsaOutput(format, pcm));
    }
    return std::unique_ptr<CPcmOutput>(new CNullOutput(format));
}
