// One open sound output in a fixed PCM format. Write blocks at the device's
// pace, so a writer thread is paced by playback as with a real card.
//
// The device is ALSA's "default"; when it does not open (no card, as on a
// build machine), or SUITE_SOUND_DEVICE=null, a null device takes the bytes
// at real-time pace instead. SUITE_SOUND_TEE=<path> appends every PCM byte
// written to that file as well.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

struct PCM_FORMAT {
    uint32_t nSampleRate;
    uint16_t nChannels;
    uint16_t nBitsPerSample;  // 8 (unsigned) or 16 (signed, little-endian)
};

class CPcmOutput {
public:
    virtual ~CPcmOutput() = default;

    // Null when the format cannot be played on either device.
    static std::unique_ptr<CPcmOutput> Open(const PCM_FORMAT& format);

    // Plays whole frames of the block; false when the device failed.
    virtual bool Write(const uint8_t* data, size_t length) = 0;
    // Drops what the device holds but has not played yet.
    virtual void Discard() = 0;
    virtual bool IsNullDevice() const = 0;
    const PCM_FORMAT& Format() const { return m_format; }

protected:
    explicit CPcmOutput(const PCM_FORMAT& format) : m_format(format) {}
    PCM_FORMAT m_format;
};

// Bytes per second of the format; 0 for a format without samples.
uint32_t PcmBytesPerSecond(const PCM_FORMAT& format);
