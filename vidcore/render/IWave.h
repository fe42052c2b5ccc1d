// A plain PCM block player on the wave-out device, without the sound library.
#pragma once
#include <cstdint>

struct DECODED_AUDIO_INFO;

class IWave {
public:
    virtual ~IWave() = default;
    virtual uint32_t Open(const DECODED_AUDIO_INFO* format) = 0;
    virtual uint32_t Close() = 0;
    // frame: a record whose first field points at the PCM; its length is the
    // PCM length of the opened format.
    virtual uint32_t Write(const void* frame) = 0;
    virtual uint32_t Pause(int32_t flag) = 0;
    virtual uint32_t Reset() = 0;
    virtual uint32_t Reserved() { return 0; }
    virtual uint32_t SetVolume(uint16_t volume) = 0;
    virtual uint32_t GetVolume(uint16_t* volume) = 0;
    virtual uint32_t SetGain(int16_t gain) = 0;
};
