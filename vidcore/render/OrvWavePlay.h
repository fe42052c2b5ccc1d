// Plays 16-bit PCM blocks on the wave-out device through a ring of 15
// buffers of 8,192 bytes, with a volume for both channels and a sample gain.
#pragma once
#include <atomic>
#include <cstdint>

#include "WaveOut.h"
#include "decoder/DecodedAudioInfo.h"
#include "os/OsLock.h"
#include "render/IWave.h"

class COrvWavePlay : public IWave {
public:
    enum { BUFFER_COUNT = 15, BUFFER_BYTES = 8192 };

    // ownerLock guards the first build of the process's device list; Open
    // refuses to run without it.
    COrvWavePlay(OS_CRITICAL_SECTION* ownerLock, intptr_t second);
    ~COrvWavePlay() override;

    uint32_t Open(const DECODED_AUDIO_INFO* format) override;
    uint32_t Close() override;
    uint32_t Write(const void* frame) override;
    uint32_t Pause(int32_t flag) override;
    uint32_t Reset() override;
    uint32_t SetVolume(uint16_t volume) override;
    uint32_t GetVolume(uint16_t* volume) override;
    uint32_t SetGain(int16_t gain) override;

    uint32_t WriteCount() const { return m_nWriteCount; }
    uint32_t DoneCount() const { return m_nDoneCount.load(); }

    // The process's device list: at most 16 devices.
    static int DeviceCount();

private:
    static void OnWaveDone(WAVEOUT_DEVICE*, uint32_t message, uintptr_t instance, uintptr_t, uintptr_t);

    OS_CRITICAL_SECTION* m_pOwnerLock;
    WAVEOUT_DEVICE* m_hWave = nullptr;
    DECODED_AUDIO_INFO m_stFormat{};
    int32_t m_nBufferCount = BUFFER_COUNT;
    uint32_t m_nVolume = 0x7FFF7FFF;
    int32_t m_bFirstOpen = 1;
    WAVEOUT_BUFFER* m_pHeaders = nullptr;
    uint32_t m_nWriteCount = 0;
    std::atomic<uint32_t> m_nDoneCount{0};
    intptr_t m_nSecond;
    int16_t m_nGain = 0;
};
