#include "audiodec/mpa/MpaDec.h"

#include <cstddef>
#include <cstring>
#include <mad.h>

namespace {

constexpr uint32_t kBlockSize = 30112;
constexpr uint32_t kAlignment = 128;
constexpr size_t kMaxFrameBytes = 2881;  // MPEG-2 Layer II, 160 kbit/s at 8 kHz, padded

// Everything an instance owns lives in its block, libmad's lazily allocated
// Layer III areas included: they are pointed into the block at creation, so
// libmad never allocates and nothing needs releasing.
struct Instance {
    uint8_t reserved[8];
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    unsigned char mainData[MAD_BUFFER_MDLEN];
    alignas(8) mad_fixed_t overlap[2][32][18];
};
static_assert(sizeof(Instance) <= kBlockSize, "the decoder fits its work block");

// The frame length a header announces, or 0 when the header is not one libmad
// decodes by length (free format) or not a header at all.
size_t FrameLength(const uint8_t* p)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return 0;
    const int version = (p[1] >> 3) & 3;  // 0 MPEG 2.5, 2 MPEG-2, 3 MPEG-1
    const int layer = 4 - ((p[1] >> 1) & 3);
    const int brIndex = p[2] >> 4;
    const int srIndex = (p[2] >> 2) & 3;
    const int padding = (p[2] >> 1) & 1;
    if (version == 1 || layer == 4 || brIndex == 0 || brIndex == 15 || srIndex == 3)
        return 0;
    static const int kBitrate[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    };
    static const int kRate[3] = {44100, 48000, 32000};
    const bool lsf = version != 3;
    const int bitrate = kBitrate[lsf ? 1 : 0][layer - 1][brIndex] * 1000;
    int rate = kRate[srIndex];
    if (version == 2)
        rate /= 2;
    else if (version == 0)
        rate /= 4;
    if (layer == 1)
        return static_cast<size_t>((12 * bitrate / rate + padding) * 4);
    const int slots = (layer == 3 && lsf) ? 72 : 144;
    return static_cast<size_t>(slots * bitrate / rate + padding);
}

// Layer III keeps for the next frame only the bytes that the following
// header's main_data_begin asks for. Behind a lone frame there is no header,
// so the last 511 bytes of main data (the reservoir this frame used, then its
// own) are kept instead: no later frame reaches further back.
constexpr unsigned kReservoirBytes = 511;

void KeepReservoir(mad_stream* st, const uint8_t* frame, size_t len, const unsigned char* saved, unsigned savedLen)
{
    const int layer = 4 - ((frame[1] >> 1) & 3);
    if (layer != 3)
        return;
    const bool lsf = ((frame[1] >> 3) & 1) == 0;
    const bool crc = (frame[1] & 1) == 0;
    const bool mono = (frame[3] >> 6) == 3;
    const size_t side = 4 + (crc ? 2 : 0) + (lsf ? (mono ? 9 : 17) : (mono ? 17 : 32));
    if (len <= side)
        return;
    const uint8_t* si = frame + 4 + (crc ? 2 : 0);
    unsigned begin = lsf ? si[0] : unsigned((si[0] << 1) | (si[1] >> 7));
    if (begin > savedLen)
        begin = 0;
    const size_t space = len - side;
    const size_t fromFrame = space < kReservoirBytes ? space : kReservoirBytes;
    const size_t fromSaved = begin < kReservoirBytes - fromFrame ? begin : kReservoirBytes - fromFrame;
    unsigned char* md = *st->main_data;
    std::memcpy(md, saved + savedLen - fromSaved, fromSaved);
    std::memcpy(md + fromSaved, frame + len - fromFrame, fromFrame);
    st->md_len = static_cast<unsigned>(fromSaved + fromFrame);
}

// Position of the next header from `from`, or `end` when there is none whose
// four bytes lie in the input.
const uint8_t* FindSync(const uint8_t* from, const uint8_t* end)
{
    for (const uint8_t* p = from; p + 4 <= end; ++p) {
        if (p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 && ((p[1] >> 3) & 3) != 1 && ((p[1] >> 1) & 3) != 0 &&
            (p[2] >> 4) != 15 && ((p[2] >> 2) & 3) != 3)
            return p;
    }
    return end;
}

} // namespace

int16_t MPADEC_ConvertSample(int32_t sample, uint32_t* dither)
{
    const uint32_t old = *dither;
    *dither = *dither * 1664525u + 1013904223u;
    const int64_t v = static_cast<int64_t>(sample) + (*dither & 0x1FFF) - (old & 0x1FFF) + 4096;
    if (v >= (1 << 28))
        return 32767;
    if (v < -(1 << 28))
        return -32768;
    return static_cast<int16_t>(v >> 13);
}

uint32_t MPADEC_GetMemSize(const AUDIODEC_PARAM*, AUDIODEC_MEMTAB* memtab)
{
    if (!memtab)
        return AUDIODEC_E_NULL;
    memtab->nSize = kBlockSize;
    memtab->nAlignment = kAlignment;
    return AUDIODEC_OK;
}

uint32_t MPADEC_Create(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab, void** handle)
{
    if (!param || !memtab || !memtab->pBase)
        return AUDIODEC_E_NULL;
    if (memtab->nSize < kBlockSize)
        return AUDIODEC_E_BLOCK_SMALL;
    Instance* d = static_cast<Instance*>(memtab->pBase);
    mad_stream_init(&d->stream);
    mad_frame_init(&d->frame);
    mad_synth_init(&d->synth);
    d->stream.main_data = &d->mainData;
    d->frame.overlap = &d->overlap;
    std::memset(d->overlap, 0, sizeof d->overlap);
    if (handle)
        *handle = d;
    return AUDIODEC_OK;
}

uint32_t MPADEC_Decode(void* handle, AUDIODEC_IO* io)
{
    if (!handle)
        return AUDIODEC_E_HANDLE;
    if (!io || !io->pInput || !io->pOutput)
        return AUDIODEC_E_NULL;
    Instance* d = static_cast<Instance*>(handle);
    mad_stream& st = d->stream;
    const uint8_t* const begin = io->pInput;
    const uint8_t* const end = begin + io->nInputLen;
    // A frame that ends within libmad's guard bytes of the input's end is
    // decoded from a zero-padded copy, so one frame per call decodes.
    unsigned char padded[kMaxFrameBytes + MAD_BUFFER_GUARD];

    // A header found after skipped bytes may be a chance pattern: it counts only
    // when another header follows its frame, or its frame ends the input.
    // A frame that runs past the input is remembered and the search goes on, so
    // a chance pattern cannot hide a real frame after it.
    const uint8_t* incomplete = nullptr;
    const uint8_t* at = begin;
    for (;; ++at) {
        at = FindSync(at, end);
        if (at == end) {
            const uint8_t* stop = incomplete ? incomplete : (end - begin > 3 ? end - 3 : begin);
            io->nConsumed = static_cast<uint32_t>(stop - begin);
            return AUDIODEC_NEED_MORE;
        }
        const size_t len = FrameLength(at);
        const size_t left = static_cast<size_t>(end - at);
        if (at != begin && len && left >= len + 4 && !FrameLength(at + len))
            continue;
        const uint8_t* frameStart = at;
        size_t bufLen = left;
        if (len && len <= left && left < len + MAD_BUFFER_GUARD && len <= kMaxFrameBytes) {
            std::memcpy(padded, at, len);
            std::memset(padded + len, 0, MAD_BUFFER_GUARD);
            frameStart = padded;
            bufLen = len + MAD_BUFFER_GUARD;
        }
        mad_stream_buffer(&st, frameStart, bufLen);
        st.error = MAD_ERROR_NONE;
        // The reservoir as it was, since decoding rearranges it.
        unsigned char saved[kReservoirBytes];
        const unsigned reservoir = st.md_len < kReservoirBytes ? st.md_len : kReservoirBytes;
        if (frameStart == padded)
            std::memcpy(saved, *st.main_data + st.md_len - reservoir, reservoir);
        if (mad_frame_decode(&d->frame, &st) == 0) {
            if (frameStart == padded)
                KeepReservoir(&st, at, len, saved, reservoir);
            const size_t used = frameStart == padded ? len : static_cast<size_t>(st.next_frame - st.buffer);
            io->nConsumed = static_cast<uint32_t>((at - begin) + used);
            break;
        }
        if (st.error == MAD_ERROR_BUFLEN) {
            if (!incomplete)
                incomplete = at;
            continue;
        }
        if (!MAD_RECOVERABLE(st.error))
            return 0;
        // Damage: skip this sync word and look for the next frame.
    }

    const mad_header& h = d->frame.header;
    const unsigned channels = h.mode == MAD_MODE_SINGLE_CHANNEL ? 1 : 2;
    mad_synth_frame(&d->synth, &d->frame);
    const unsigned n = d->synth.pcm.length;
    uint32_t dither = kMpaDitherSeed;
    int16_t* out = io->pOutput;
    for (unsigned i = 0; i < n; ++i) {
        *out++ = MPADEC_ConvertSample(d->synth.pcm.samples[0][i], &dither);
        if (channels == 2)
            *out++ = MPADEC_ConvertSample(d->synth.pcm.samples[1][i], &dither);
    }
    io->nProduced = n * channels * 2;
    io->nChannels = channels;
    io->nSampleRate = h.samplerate;
    return AUDIODEC_OK;
}
