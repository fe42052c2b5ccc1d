#include "decoder/AudioCodecTable.h"

#include "audiodec/aac/AacDec.h"
#include "audiodec/amrnb/AmrDec.h"
#include "audiodec/g711/G711Dec.h"
#include "audiodec/g7221/G7221Dec.h"
#include "audiodec/g7231/G7231Dec.h"
#include "audiodec/g726/G726Dec.h"
#include "audiodec/g729/G729ABDec.h"
#include "audiodec/mpa/MpaDec.h"

namespace {

const AUDIO_CODEC_ENTRY kAudioCodecs[] = {
    // Layer I/II/III: 1152 samples, two channels.
    {AUDIO_TYPE_MPEG, MPADEC_GetMemSize, MPADEC_Create, MPADEC_Decode, 0, 4608, 0, 0, true, true},
    // 1024 samples a channel, two channels.
    {AUDIO_TYPE_AAC, AACDEC_GetMemSize, AACDEC_Create, AACDEC_Decode, 0, 4096, 0, 0, true, true},
    // One 160-sample frame a call.
    {AUDIO_TYPE_AMRNB, AMRDEC_GetMemSize, AMRDEC_Create, AMRDEC_Decode, 0, 320, 0, 0, true, false},
    {AUDIO_TYPE_G711U, G711DEC_GetMemSize, G711DEC_Create, G711DEC_Decode, 64000, 640, 8000, 16, false, false},
    {AUDIO_TYPE_G711A, G711DEC_GetMemSize, G711DEC_Create, G711DEC_Decode, 64000, 640, 8000, 16, false, false},
    // Two frames a call in the default frame mode; 24 and 32 kbit/s streams
    // are created at their own rate.
    {AUDIO_TYPE_G7221, G7221DEC_GetMemSize, G7221DEC_Create, G7221DEC_Decode, -2, 1280, 16000, 0, true, false},
    {AUDIO_TYPE_G7231, G7231DEC_GetMemSize, G7231DEC_Create, G7231DEC_Decode, 5300, 480, 0, 0, true, false},
    // 320 samples a call by default.
    {AUDIO_TYPE_G726_0, G726DEC_GetMemSize, G726DEC_Create, G726DEC_Decode, -1, 640, 8000, 16, true, false},
    {AUDIO_TYPE_G726_1, G726DEC_GetMemSize, G726DEC_Create, G726DEC_Decode, -1, 640, 8000, 16, true, false},
    {AUDIO_TYPE_G726_2, G726DEC_GetMemSize, G726DEC_Create, G726DEC_Decode, 16000, 640, 8000, 16, true, false},
    {AUDIO_TYPE_G729, G729ABDEC_GetMemSize, G729ABDEC_Create, G729ABDEC_Decode, 0, 160, 0, 0, true, false},
};

}  // namespace

const AUDIO_CODEC_ENTRY* FindAudioCodec(uint32_t type)
{
    for (const AUDIO_CODEC_ENTRY& e : kAudioCodecs)
        if (e.wType == (type & 0xFFFF))
            return &e;
    return nullptr;
}
