// The Intervox stand-in: one sound card (number 1) whose capture comes from
// the platform's sound input at 16 kHz and whose playback goes to the
// platform's sound output at each stream's own rate. Capture and play ports
// share one numbering, so that a port's last error names one port.
#include "Intervox.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "IntervoxCodec.h"
#include "PcmInput.h"
#include "PcmOutput.h"

namespace {

constexpr int32_t kPortCount = 64;
constexpr size_t kMaxFrameBytes = 4096;
constexpr size_t kMaxQueuedFrames = 64;  // 2.5 s and more of any type
const char kCardName[] = "default";

enum class Kind { Free, Capture, Play };

struct Port {
    Kind kind = Kind::Free;
    // Set before start, read by the port's thread.
    INTERVOX_DATA_CALLBACK output = nullptr;
    void* outputUser = nullptr;
    int32_t outputType = 0;
    INTERVOX_DATA_CALLBACK pcm = nullptr;
    void* pcmUser = nullptr;
    INTERVOX_DATA_CALLBACK decoded = nullptr;
    void* decodedUser = nullptr;
    int32_t streamType = 0;
    std::thread thread;
    bool running = false;
    // Capture: the open input, aborted by a stop.
    std::unique_ptr<intervox::FrameEncoder> encoder;
    std::unique_ptr<CPcmInput> input;
    // Play: frames waiting for the play thread.
    std::unique_ptr<intervox::FrameDecoder> decoder;
    std::unique_ptr<CPcmOutput> sound;
    std::deque<std::vector<uint8_t>> queue;
    bool stopping = false;
    float volume = 1.0f;
};

// One lock for the table; the threads take it only around the play queue
// and the volume.
std::mutex g_lock;
std::condition_variable g_queued;
Port g_ports[kPortCount];
// Read by callbacks too, which may run while a call waits for their thread.
std::atomic<int32_t> g_errors[kPortCount + 1];  // [0]: calls without a valid port

void SetError(int32_t port, int32_t error) { g_errors[port >= 0 && port < kPortCount ? port + 1 : 0] = error; }

int32_t Fail(int32_t port, int32_t error)
{
    SetError(port, error);
    return 0;
}

int32_t Succeed(int32_t port)
{
    SetError(port, INTERVOX_OK);
    return 1;
}

// The port when it exists and is of the kind; else null and the error.
Port* Find(int32_t port, Kind kind)
{
    if (port < 0 || port >= kPortCount || g_ports[port].kind != kind) {
        SetError(port, INTERVOX_E_PARAM);
        return nullptr;
    }
    return &g_ports[port];
}

int32_t NewPort(int32_t* out, void* info, Kind kind)
{
    if (out == nullptr || info == nullptr) {
        return Fail(-1, INTERVOX_E_PARAM);
    }
    if (std::strncmp(static_cast<const char*>(info), kCardName, sizeof kCardName) != 0) {
        *out = -1;
        return Fail(-1, INTERVOX_E_NO_DEVICE);
    }
    for (int32_t i = 0; i < kPortCount; ++i) {
        if (g_ports[i].kind == Kind::Free) {
            g_ports[i] = Port();
            g_ports[i].kind = kind;
            *out = i;
            return Succeed(i);
        }
    }
    *out = -1;
    return Fail(-1, INTERVOX_E_ALLOC);
}

void CaptureLoop(Port* p)
{
    std::vector<uint8_t> block(intervox::kCaptureBlockBytes);
    while (p->input->Read(block.data(), block.size())) {
        if (p->pcm != nullptr) {
            INTERVOX_DATA d{block.data(), static_cast<uint32_t>(block.size()), 0};
            p->pcm(&d, p->pcmUser);
        }
        if (p->encoder != nullptr) {
            int16_t samples[intervox::kCaptureBlockBytes / 2];
            std::memcpy(samples, block.data(), block.size());
            p->encoder->Encode(samples, [p](const uint8_t* frame, size_t length) {
                INTERVOX_DATA d{const_cast<uint8_t*>(frame), static_cast<uint32_t>(length), 0};
                p->output(&d, p->outputUser);
            });
        }
    }
}

void PlayLoop(Port* p)
{
    std::vector<int16_t> pcm;
    while (true) {
        std::vector<uint8_t> frame;
        float volume;
        {
            std::unique_lock<std::mutex> guard(g_lock);
            g_queued.wait(guard, [p] { return p->stopping || !p->queue.empty(); });
            if (p->stopping) {
                return;
            }
            frame = std::move(p->queue.front());
            p->queue.pop_front();
            volume = p->volume;
        }
        pcm.clear();
        if (!p->decoder->Decode(frame.data(), frame.size(), pcm)) {
            continue;
        }
        if (volume != 1.0f) {
            for (int16_t& s : pcm) {
                s = static_cast<int16_t>(static_cast<float>(s) * volume);
            }
        }
        if (p->decoded != nullptr) {
            INTERVOX_DATA d{pcm.data(), static_cast<uint32_t>(pcm.size() * 2), 0};
            p->decoded(&d, p->decodedUser);
        }
        p->sound->Write(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2);
    }
}

// Ends the port's thread; the caller holds no lock. Nothing of the port is
// called back once it returns.
void Halt(Port* p)
{
    if (!p->running) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(g_lock);
        p->stopping = true;
    }
    if (p->input != nullptr) {
        p->input->Abort();
    }
    g_queued.notify_all();
    p->thread.join();
    p->running = false;
    p->input.reset();
    p->sound.reset();
    std::lock_guard<std::mutex> guard(g_lock);
    p->queue.clear();
    p->stopping = false;
}

// The API's calls on one port are the caller's to serialise, as with the
// library the stand-in replaces; the table itself is guarded.
std::mutex g_apiLock;

}  // namespace

INTERVOX_API int32_t INTERVOX_GetSoundCardNum(uint32_t* count)
{
    if (count == nullptr) {
        return Fail(-1, INTERVOX_E_PARAM);
    }
    *count = 1;
    return Succeed(-1);
}

INTERVOX_API int32_t INTERVOX_GetOneSoundCardInfo(uint32_t card, void* info)
{
    if (info == nullptr) {
        return Fail(-1, INTERVOX_E_PARAM);
    }
    if (card != 1) {
        return Fail(-1, INTERVOX_E_NO_DEVICE);
    }
    std::memset(info, 0, INTERVOX_CARD_INFO_SIZE);
    std::memcpy(info, kCardName, sizeof kCardName);
    return Succeed(-1);
}

INTERVOX_API int32_t INTERVOX_CreateCaptureHandle(int32_t* capturePort, void* info)
{
    std::lock_guard<std::mutex> api(g_apiLock);
    return NewPort(capturePort, info, Kind::Capture);
}

INTERVOX_API int32_t INTERVOX_CreatePlayHandle(int32_t* playPort, void* info)
{
    std::lock_guard<std::mutex> api(g_apiLock);
    return NewPort(playPort, info, Kind::Play);
}

INTERVOX_API int32_t INTERVOX_RegisterOutputDataCallBack(int32_t capturePort, int32_t type,
                                                         INTERVOX_DATA_CALLBACK callback, void* user)
{
    std::lock_guard<std::mutex> api(g_apiLock);
    Port* p = Find(capturePort, Kind::Capture);
    if (p == nullptr) {
        return 0;
    }
    if (!intervox::TypeKnown(type)) {
        return Fail(capturePort, INTERVOX_E_TYPE);
    }
    if (p->running) {
        return Fail(capturePort, INTERVOX_E_ORDER);
    }
    p->output = callback;
    p->outputUser = user;
    p->outputType = callback != nullptr ? type : 0;
    return Succeed(capturePort);
}

INTERVOX_API int32_t INTERVOX_RegisterCaptureDataCallBack(int32_t capturePort, INTERVOX_DATA_CALLBACK callback,
                                                          void* user)
{
    std::lock_guard<std::mutex> api(g_apiLock);
    Port* p = Find(capturePort, Kind::Capture);
    if (p == nullptr) {
        return 0;
    }
    if (p->running) {
        return Fail(capturePort, INTERVOX_E_ORDER);
    }
    p->pcm = callback;
    p->pcmUser = user;
    return Succeed(capturePort);
}

INTERVOX_API int32_t INTERVOX_RegisterDecodeDataCallBack(int32_t playPort, INTERVOX_DATA_CALLBACK callback,
                                                         void* user)
{
    std::lock_guard<std::mutex> api(g_apiLock);
    Port* p = Find(playPort, Kind::Play);
    if (p == nullptr) {
        return 0;
    }
    if (p->running) {
        return Fail(playPort, INTERVOX_E_ORDER);
    }
    p->decoded = callback;
    p->decodedUser = user;
    return Succeed(playPort);
}

INTERVOX_API int32_t INTERVOX_OpenStream(int32_t playPort, int32_t type)
{
    std::lock_guard<std::mutex> api(g_apiLock);
    Port* p = Find(playPort, Kind::Play);
    if (p == nullptr) {
        return 0;
    }
    if (!intervox::TypeKnown(type)) {
        return Fail(playPort, INTERVOX_E_TYPE);
    }
    if (p->running) {
        return Fail(playPort, INTERVOX_E_ORDER);
    }
    p->decoder = intervox::FrameDecoder::Create(type);
    if (p->decoder == nullptr) {
        return Fail(playPort, INTERVOX_E_DECODE);
    }
    p->streamType = type;
    return Succeed(playPort);
}

INTERVOX_API int32_t INTERVOX_InputStreamData(int32_t playPort, const void* data, uint32_t length)
{
    std::lock_guard<std::mutex> api(g_apiLock);
    Port* p = Find(playPort, Kind::Play);
    if (p == nullptr) {
        return 0;
    }
    if (data == nullptr || length == 0 || length > kMaxFrameBytes) {
        return Fail(playPort, INTERVOX_E_PARAM);
    }
    if (!p->running) {
        return Fail(playPort, INTERVOX_E_ORDER);
    }
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (p->queue.size() >= kMaxQueuedFrames) {
            return Fail(playPort, INTERVOX_E_PLAYBACK);
        }
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        p->queue.emplace_back(bytes, bytes + length);
    }
    g_queued.notify_all();
    return Succeed(playPort);
}

INTERVOX_API int32_t INTERVOX_StartCapture(int32_t capturePort)
{
    std::lock_guard<std::mutex> api(g_apiLock);
    Port* p = Find(capturePort, Kind::Capture);
    if (p == nullptr) {
        return 0;
    }
    if (p->running) {
        return Fail(capturePort, INTERVOX_E_ORDER);
    }
    p->encoder.reset();
    if (p->output != nullptr) {
        p->encoder = intervox::FrameEncoder::Create(p->outputType);
        if (p->encoder == nullptr) {
            return Fail(capturePort, INTERVOX_E_ENCODE);
        }
    }
    p->input = CPcmInput::Open(PCM_FORMAT{intervox::kCaptureRate, 1, 16});
    if (p->input == nullptr) {
        return Fail(capturePort, INTERVOX_E_OPEN_DEVICE);
    }
    p->running = true;
    p->thread = std::thread(CaptureLoop, p);
    return Succeed(capturePort);
}

INTERVOX_API int32_t INTERVOX_StopCapture(int32_t capturePort)
{
    std::lock_guard<std::mutex> api(g_apiLock);
    Port* p = Find(capturePort, Kind::Capture);
    if (p == nullptr) {
        return 0;
    }
    if (!p->running) {
        return Fail(capturePort, INTERVOX_E_ORDER);
    }
    Halt(p);
    return Succeed(capturePort);
}

INTERVOX_API int32_t INTERVOX_ReleaseCaptureHandle(int32_t capturePort)
{
    std::lock_guard<std::mutex> api(g_apiLock);
    Port* p = Find(capturePort, Kind::Capture);
    if (p == nullptr) {
        return 0;
    }
    Halt(p);
    *p = Port();
    return Succeed(capturePort);
}

INTERVOX_API int32_t INTERVOX_StartPlay(int32_t playPort)
{
    std::lock_guard<std::mutex> api(g_apiLock);
    Port* p = Find(playPort, Kind::Play);
    if (p == nullptr) {
        return 0;
    }
    if (p->running || p->decoder == nullptr) {
        return Fail(playPort, INTERVOX_E_ORDER);
    }
    p->sound = CPcmOutput::Open(PCM_FORMAT{intervox::TypeSampleRate(p->streamType), 1, 16});
    if (p->sound == nullptr) {
        return Fail(playPort, INTERVOX_E_OPEN_DEVICE);
    }
    p->running = true;
    p->thread = std::thread(PlayLoop, p);
    return Succeed(playPort);
}

INTERVOX_API int32_t INTERVOX_StopPlay(int32_t playPort)
{
    std::lock_guard<std::mutex> api(g_apiLock);
    Port* p = Find(playPort, Kind::Play);
    if (p == nullptr) {
        return 0;
    }
    if (!p->running) {
        return Fail(playPort, INTERVOX_E_ORDER);
    }
    Halt(p);
    return Succeed(playPort);
}

INTERVOX_API int32_t INTERVOX_SetVolume(int32_t playPort, float volume)
{
    std::lock_guard<std::mutex> api(g_apiLock);
    Port* p = Find(playPort, Kind::Play);
    if (p == nullptr) {
        return 0;
    }
    if (!(volume >= 0.0f && volume <= 1.0f)) {
        return Fail(playPort, INTERVOX_E_PARAM);
    }
    std::lock_guard<std::mutex> guard(g_lock);
    p->volume = volume;
    return Succeed(playPort);
}

INTERVOX_API int32_t INTERVOX_GetVolume(int32_t playPort, float* volume)
{
    std::lock_guard<std::mutex> api(g_apiLock);
    Port* p = Find(playPort, Kind::Play);
    if (p == nullptr) {
        return 0;
    }
    if (volume == nullptr) {
        return Fail(playPort, INTERVOX_E_PARAM);
    }
    std::lock_guard<std::mutex> guard(g_lock);
    *volume = p->volume;
    return Succeed(playPort);
}

INTERVOX_API int32_t INTERVOX_ReleasePlayHandle(int32_t playPort)
{
    std::lock_guard<std::mutex> api(g_apiLock);
    Port* p = Find(playPort, Kind::Play);
    if (p == nullptr) {
        return 0;
    }
    Halt(p);
    *p = Port();
    return Succeed(playPort);
}

INTERVOX_API int32_t INTERVOX_GetLastError(int32_t port)
{
    return g_errors[port >= 0 && port < kPortCount ? port + 1 : 0];
}
