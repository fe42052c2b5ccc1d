#include "WaveOut.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "PcmOutput.h"

struct WAVEOUT_DEVICE {
    std::unique_ptr<CPcmOutput> output;
    WAVEOUT_CALLBACK callback = nullptr;
    uintptr_t instance = 0;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<WAVEOUT_BUFFER*> queue;
    WAVEOUT_BUFFER* playing = nullptr;
    bool paused = false;
    bool quit = false;
    bool discard = false;
    uint32_t volume = 0xFFFFFFFF;
    std::thread thread;

    void Done(WAVEOUT_BUFFER* b) {
        b->nFlags = (b->nFlags & ~WAVEBUF_INQUEUE) | WAVEBUF_DONE;
        if (callback) callback(this, WAVEOUT_MSG_DONE, instance, reinterpret_cast<uintptr_t>(b), 0);
    }

    void Scale(std::vector<uint8_t>& pcm, uint32_t vol) {
        const PCM_FORMAT& f = output->Format();
        if (vol == 0xFFFFFFFF || f.nBitsPerSample != 16) return;
        const int64_t gains[2] = {int64_t(vol & 0xFFFF), int64_t(vol >> 16)};
        for (size_t i = 0, sample = 0; i + 1 < pcm.size(); i += 2, ++sample) {
            int64_t g = gains[f.nChannels >= 2 ? sample % 2 : 0];
            int16_t s = int16_t(pcm[i] | (pcm[i + 1] << 8));
            int64_t v = int64_t(s) * g / 0xFFFF;
            pcm[i] = uint8_t(v & 0xFF);
            pcm[i + 1] = uint8_t((v >> 8) & 0xFF);
        }
    }

    void Run() {
        std::unique_lock<std::mutex> l(lock);
        for (;;) {
            wake.wait(l, [this] { return quit || discard || (!paused && !queue.empty()); });
            if (quit) return;
            if (discard) {
                discard = false;
                CPcmOutput* out = output.get();
                l.unlock();
                out->Discard();
                l.lock();
                continue;
            }
            WAVEOUT_BUFFER* b = queue.front();
            queue.pop_front();
            playing = b;
            std::vector<uint8_t> pcm(b->pData, b->pData + b->nLength);
            uint32_t vol = volume;
            CPcmOutput* out = output.get();
            l.unlock();
            Scale(pcm, vol);
            out->Write(pcm.data(), pcm.size());
            l.lock();
            // A reset meanwhile has already reported it.
            if (playing == b) {
                playing = nullptr;
                Done(b);
            }
        }
    }
};

uint32_t WaveOut_GetDeviceCount() { return 1; }

uint32_t WaveOut_GetCaps(uint32_t device, WAVEOUT_CAPS* caps) {
    if (!caps || device != 0) return WAVEOUT_ERR_PARAM;
    std::memset(caps, 0, sizeof *caps);
    std::strncpy(caps->szName, "default", sizeof caps->szName - 1);
    caps->wChannels = 2;
    caps->dwSupport = 0x4;  // volume
    return WAVEOUT_OK;
}

uint32_t WaveOut_Open(WAVEOUT_DEVICE** device, int32_t id, const WAVEOUT_FORMAT* format, WAVEOUT_CALLBACK callback,
                      uintptr_t instance) {
    if (!device || !format || (id != WAVEOUT_MAPPER && id != 0)) return WAVEOUT_ERR_PARAM;
    *device = nullptr;
    if (format->wFormatTag != 1) return WAVEOUT_ERR_PARAM;
    PCM_FORMAT pcm{format->nSamplesPerSec, format->nChannels, format->wBitsPerSample};
    std::unique_ptr<CPcmOutput> out = CPcmOutput::Open(pcm);
    if (!out) return WAVEOUT_ERR_DEVICE;
    WAVEOUT_DEVICE* d = new (std::nothrow) WAVEOUT_DEVICE;
    if (!d) return WAVEOUT_ERR_MEMORY;
    d->output = std::move(out);
    d->callback = callback;
    d->instance = instance;
    d->thread = std::thread([d] { d->Run(); });
    if (callback) callback(d, WAVEOUT_MSG_OPEN, instance, 0, 0);
    *device = d;
    return WAVEOUT_OK;
}

uint32_t WaveOut_Reset(WAVEOUT_DEVICE* d) {
    if (!d) return WAVEOUT_ERR_PARAM;
    std::lock_guard<std::mutex> l(d->lock);
    if (d->playing) {
        d->Done(d->playing);
        d->playing = nullptr;
    }
    for (WAVEOUT_BUFFER* b : d->queue) d->Done(b);
    d->queue.clear();
    d->discard = true;
    d->wake.notify_all();
    return WAVEOUT_OK;
}

uint32_t WaveOut_Close(WAVEOUT_DEVICE* d) {
    if (!d) return WAVEOUT_ERR_PARAM;
    {
        std::lock_guard<std::mutex> l(d->lock);
        if (d->playing || !d->queue.empty()) return WAVEOUT_ERR_STILL_PLAYING;
        d->quit = true;
        d->wake.notify_all();
    }
    d->thread.join();
    if (d->callback) d->callback(d, WAVEOUT_MSG_CLOSE, d->instance, 0, 0);
    delete d;
    return WAVEOUT_OK;
}

uint32_t WaveOut_Prepare(WAVEOUT_DEVICE* d, WAVEOUT_BUFFER* b) {
    if (!d || !b || (!b->pData && b->nLength)) return WAVEOUT_ERR_PARAM;
    std::lock_guard<std::mutex> l(d->lock);
    b->nFlags |= WAVEBUF_PREPARED;
    return WAVEOUT_OK;
}

uint32_t WaveOut_Unprepare(WAVEOUT_DEVICE* d, WAVEOUT_BUFFER* b) {
    if (!d || !b) return WAVEOUT_ERR_PARAM;
    std::lock_guard<std::mutex> l(d->lock);
    if (b->nFlags & WAVEBUF_INQUEUE) return WAVEOUT_ERR_STILL_PLAYING;
    b->nFlags &= ~WAVEBUF_PREPARED;
    return WAVEOUT_OK;
}

uint32_t WaveOut_Write(WAVEOUT_DEVICE* d, WAVEOUT_BUFFER* b) {
    if (!d || !b) return WAVEOUT_ERR_PARAM;
    std::lock_guard<std::mutex> l(d->lock);
    if (!(b->nFlags & WAVEBUF_PREPARED)) return WAVEOUT_ERR_NOT_PREPARED;
    if (b->nFlags & WAVEBUF_INQUEUE) return WAVEOUT_ERR_STILL_PLAYING;
    b->nFlags = (b->nFlags & ~WAVEBUF_DONE) | WAVEBUF_INQUEUE;
    d->queue.push_back(b);
    d->wake.notify_all();
    return WAVEOUT_OK;
}

uint32_t WaveOut_Pause(WAVEOUT_DEVICE* d) {
    if (!d) return WAVEOUT_ERR_PARAM;
    std::lock_guard<std::mutex> l(d->lock);
    d->paused = true;
    return WAVEOUT_OK;
}

uint32_t WaveOut_Restart(WAVEOUT_DEVICE* d) {
    if (!d) return WAVEOUT_ERR_PARAM;
    std::lock_guard<std::mutex> l(d->lock);
    d->paused = false;
    d->wake.notify_all();
    return WAVEOUT_OK;
}

uint32_t WaveOut_SetVolume(WAVEOUT_DEVICE* d, uint32_t volume) {
    if (!d) return WAVEOUT_ERR_PARAM;
    std::lock_guard<std::mutex> l(d->lock);
    d->volume = volume;
    return WAVEOUT_OK;
}

uint32_t WaveOut_GetVolume(WAVEOUT_DEVICE* d, uint32_t* volume) {
    if (!d || !volume) return WAVEOUT_ERR_PARAM;
    std::lock_guard<std::mutex> l(d->lock);
    *volume = d->volume;
    return WAVEOUT_OK;
}
