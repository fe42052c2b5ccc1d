// G.726 for voice talk (device audio type 6): the 16 kbit/s encoder and the
// 16/24/32/40 kbit/s decoder on uniform PCM at 8000 Hz in frames of 320
// samples, in the caller's memory. Code words run most significant bit first.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

enum : uint32_t {
    G726_OK = 1,
    G726_NEED_MORE = 2,             // decode: less than one frame of input
    G726_E_NULL = 0x80000000u,
    G726_E_CHANNELS = 0x80000003u,
    G726_E_SAMPLE_RATE = 0x80000004u,
    G726_E_BIT_RATE = 0x80000007u,
    G726_E_MEMORY = 0x80000009u,
};

struct G726_MEMTAB {
    void* pMem;       // filled by the caller
    uint32_t nSize;   // bytes
    uint32_t nAlign;  // bytes
};

struct G726_ENC_PARAM {
    int32_t nSampleRate;  // 8000
    int32_t nChannels;    // 1
    int32_t nBitRate;     // 16000
};

struct G726_ENC_PROC {
    const int16_t* pInput;  // 320 samples, host order
    uint8_t* pOutput;       // 80 bytes
    uint32_t nOutputLen;    // written
    uint32_t nReset;        // bit 0: restart the stream at this frame
};

struct G726_DEC_PROC {
    const uint8_t* pInput;
    int16_t* pOutput;       // 320 samples
    uint32_t nInputLen;
    uint32_t nConsumed;     // written: bits x 40
    uint32_t nOutputLen;    // written: 640
    uint32_t reserved[17];
    uint32_t nReset;        // bit 0: restart the stream at this frame
};
static_assert(offsetof(G726_DEC_PROC, nInputLen) == 16 && offsetof(G726_DEC_PROC, nReset) == 96 &&
                  sizeof(G726_DEC_PROC) == 104,
              "G726_DEC_PROC layout");

uint32_t G726_GetEncMemSize(const void* param, G726_MEMTAB* memtab);
uint32_t G726_EncCreate(const G726_ENC_PARAM* param, G726_MEMTAB* memtab, void** handle);
uint32_t G726_Encode(void* handle, G726_ENC_PROC* proc);

uint32_t G726_GetDecMemSize(const void* param, G726_MEMTAB* memtab);
uint32_t G726_DecCreate(const int32_t* bitRate, G726_MEMTAB* memtab, void** handle);
uint32_t G726_Decode(void* handle, G726_DEC_PROC* proc);

} // extern "C"
