// Playback for voice talk: a ring of fixed-size PCM blocks (about 240 ms)
// queued to the sound output in turn.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/wave/WaveFormat.h"

struct WAVEOUT_DEVICE;

class CWaveOut {
public:
    CWaveOut();
    ~CWaveOut();
    CWaveOut(const CWaveOut&) = delete;
    CWaveOut& operator=(const CWaveOut&) = delete;

    // 0, or -1 with the last error set (12 open, 17 argument, 30 device, 41 memory).
    int32_t Open(const WAVE_FORMAT* format, uint32_t blockSize);
    // 0, or -1 when not open.
    int32_t Close();
    // Copies up to one block into the next block of the ring and queues it;
    // -1 ("no free block!") when that block is still queued.
    int32_t InputData(const uint8_t* data, uint32_t length);
    // The same 16-bit volume on both channels.
    int32_t SetVolume(uint32_t volume);
    bool IsOpen() const { return m_open; }
    uint32_t BufferCount() const { return m_bufferCount; }
    uint32_t DoneCount() const { return m_done.load(); }

private:
    struct Block;
    static void DeviceCallback(WAVEOUT_DEVICE* device, uint32_t message, uintptr_t instance, uintptr_t param1,
                               uintptr_t param2);
    void FreeBlocks();

    uint32_t m_bufferCount = 1;
    uint32_t m_blockSize = 0;
    Block* m_blocks = nullptr;
    bool m_open = false;
    WAVEOUT_DEVICE* m_device = nullptr;
    uint32_t m_written = 0;
    std::atomic<uint32_t> m_done{0};
};

// The playback object, open; null with the last error set.
CWaveOut* WaveOut_Create(const WAVE_FORMAT* format, uint32_t blockSize);
// 0; null: error 17, -1; not open: -1 and the object is kept.
int32_t WaveOut_Destroy(CWaveOut* wave);
// 0 when queued; -1 when no block is free or the data is null; null object: error 17.
int32_t WaveOut_InputData(CWaveOut* wave, const uint8_t* data, uint32_t length);
// 0; -1 when not open or refused; null object: error 17.
int32_t WaveOut_SetVolume(CWaveOut* wave, uint32_t volume);
