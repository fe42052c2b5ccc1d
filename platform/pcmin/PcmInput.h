// One open sound input in a fixed PCM format. Reads block until the device
// has the bytes, so a reader thread is paced by capture as with a real card.
//
// The device is ALSA's default capture device; when it does not open, or
// SUITE_SOUND_DEVICE=null, a null device yields silence at real-time pace.
// SUITE_SOUND_SOURCE=<raw PCM file> yields that file's bytes at real-time
// pace instead (then silence), for tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "PcmOutput.h"  // PCM_FORMAT, PcmBytesPerSecond

class CPcmInput {
public:
    virtual ~CPcmInput() = default;

    // Null when the format cannot be captured on any device.
    static std::unique_ptr<CPcmInput> Open(const PCM_FORMAT& format);

    // Fills the block with whole frames; false when the device failed or
    // Abort was called.
    virtual bool Read(uint8_t* data, size_t length) = 0;
    // Makes a Read that waits, and every later one, return false soon.
    // Safe from any thread.
    virtual void Abort() = 0;
    virtual bool IsNullDevice() const = 0;
    const PCM_FORMAT& Format() const { return m_format; }

protected:
    explicit CPcmInput(const PCM_FORMAT& format) : m_format(format) {}
    PCM_FORMAT m_format;
};
