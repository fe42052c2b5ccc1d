// The three-call interface shared by the engine's audio decoders: the caller
// sizes the work block, allocates it, creates the codec inside it and decodes
// frame by frame. No codec allocates or has a destroy call.
#pragma once
#include <cstdint>

// Audio type codes as the media header and the audio frame parameters carry them.
enum : uint16_t {
    AUDIO_TYPE_MPEG = 0x2000,
    AUDIO_TYPE_AAC = 0x2001,
    AUDIO_TYPE_AMRNB = 0x3000,
    AUDIO_TYPE_G711U = 0x7110,
    AUDIO_TYPE_G711A = 0x7111,
    AUDIO_TYPE_G7221 = 0x7221,
    AUDIO_TYPE_G7231 = 0x7231,
    AUDIO_TYPE_G726_0 = 0x7260,
    AUDIO_TYPE_G726_1 = 0x7261,
    AUDIO_TYPE_G726_2 = 0x7262,
    AUDIO_TYPE_G729 = 0x7290,
};

// Results. 1 is success; 2 means less than one whole frame of input.
enum : uint32_t {
    AUDIODEC_OK = 1,
    AUDIODEC_NEED_MORE = 2,
    AUDIODEC_E_NULL = 0x80000000,
    AUDIODEC_E_HANDLE = 0x80000001,
    AUDIODEC_E_NULL_BASE = 0x80000002,
    AUDIODEC_E_SHORT_FRAME = 0x80000005,
    AUDIODEC_E_BITRATE = 0x80000007,
    AUDIODEC_E_PARAM = 0x80000008,
    AUDIODEC_E_BLOCK = 0x80000009,
    AUDIODEC_E_BLOCK_SMALL = 0x8000000a,
};

// Creation parameters; cleared by the caller before it sets a field.
struct AUDIODEC_PARAM {
    int32_t nBitRate;       // G.722.1, G.723.1, G.726
    int32_t nFrameSamples;  // G.726: samples per call, <= 0 selects 320
    int32_t nFrameMode;     // G.722.1: 1 one frame per call, else two
    uint32_t reserved[14];
};

// The work block. Lives in memory only.
struct AUDIODEC_MEMTAB {
    void* pBase;          // set by the caller between GetMemSize and Create
    uint32_t nSize;       // written by GetMemSize; Create reads it as the block's size
    uint32_t nAlignment;  // power of two; 0 means 4
    uint32_t reserved[2];
};

// One Decode call; cleared by the caller once per input frame.
struct AUDIODEC_IO {
    const uint8_t* pInput;  // first byte not yet consumed
    int16_t* pOutput;       // where this call writes its PCM
    uint32_t nInputLen;
    uint32_t nConsumed;     // out
    uint32_t nProduced;     // out, bytes of PCM
    uint32_t nChannels;     // out (AAC, MPEG audio)
    uint32_t nSampleRate;   // out (AAC, MPEG audio)
    uint32_t nProfile;      // out (AAC)
    uint32_t reserved1[16];
    int32_t nReset;         // in (G.726): bit 0 resets the state
    int32_t nLaw;           // in (G.711): 0 mu-law, else A-law
    uint32_t reserved2[16];
};
