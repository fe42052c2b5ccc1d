// Which audio codec serves an audio type code, and what the audio adapter
// needs to know to drive it. A code whose codec is not built yet has an entry
// without functions.
#pragma once
#include <cstdint>

#include "audiodec/AudioDecoder.h"

typedef uint32_t (*AUDIODEC_GETMEMSIZE_FN)(const AUDIODEC_PARAM*, AUDIODEC_MEMTAB*);
typedef uint32_t (*AUDIODEC_CREATE_FN)(const AUDIODEC_PARAM*, AUDIODEC_MEMTAB*, void**);
typedef uint32_t (*AUDIODEC_DECODE_FN)(void*, AUDIODEC_IO*);

struct AUDIO_CODEC_ENTRY {
    uint16_t wType;
    AUDIODEC_GETMEMSIZE_FN pfnGetMemSize;  // null: not built
    AUDIODEC_CREATE_FN pfnCreate;
    AUDIODEC_DECODE_FN pfnDecode;
    int32_t nBitRate;          // first creation value; -1 takes the frame's bit rate,
                               // -2 the frame's when it is 24000 or 32000, else 16000
    uint32_t nMaxOutput;       // most PCM bytes one Decode call writes
    uint32_t nFixedRate;       // output sample rate, 0 the frame's
    uint32_t nFixedBits;       // bits per sample, 0 the frame's
    bool bNeedsHandle;         // Create must give a handle
    bool bReportsChannels;     // the IO record's channel word is the real count
};

// The entry of a type code (low 16 bits), or null outside the table.
const AUDIO_CODEC_ENTRY* FindAudioCodec(uint32_t type);
