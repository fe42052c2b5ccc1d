/*
 * Finds a JPEG picture's size and sampling layout, computes the work memory for it, builds a
 * decoder inside that memory and runs pictures through it. The values from MJPGDEC_ParseHeader
 * feed MJPGDEC_GetMemSize and then MJPGDEC_Create, which must receive the same size, layout and
 * progressive flag, since both derive the memory layout separately. MJPGDEC_Decode points the
 * state at either the caller's planes or internal padded ones, hands over to DecodePicture, and
 * crops the internal planes out afterwards. User data gathered in the work memory is read back
 * last, through the same handle.
 */
#include "codecs/mjpeg/MjpegDec.h"

#include "codecs/mjpeg/MjpegIdct.h"
#include "codecs/mjpeg/MjpegMarkers.h"
#include "codecs/mjpeg/MjpegState.h"

#include <cstring>
#include <new>

using namespace mjpeg;

namespace {

inline int CeilDiv(int a, int b) { return (a + b - 1) / b; }

int ComponentsOf(uint32_t code) { return code == kCodeGray ? 1 : 3; }

// Factors of component i in a normalised code.
int CodeH(uint32_t code, int i) { return static_cast<int>((code >> (28 - 8 * i)) & 15); }
// Each component takes one byte from the top, H in the high nibble and V in the low: in
// 0x22111100, component 0 has V = 2 and component 1 has V = 1.
int CodeV(uint32_t code, int i) { return static_cast<int>((code >> (24 - 8 * i)) & 15); }

// Bytes of the coefficient stores for a progressive picture.
uint64_t StoreBytes(uint32_t code, int pw, int ph)
{
    // Bytes per luma pixel at two bytes per coefficient: 4:2:0 has 1.5 samples per pixel, hence 3.
    int k;
    switch (code) {
    case kCodeGray: k = 2; break;
    case kCode444: k = 6; break;
    case kCode420: k = 3; break;
    default: k = 4; break;
    }
    const uint64_t c = static_cast<uint64_t>(pw) * ph * k;
    // Adds one history byte per block of 128 bytes, rounded up to 64: a 16x16 4:2:0 picture needs
    // 768 bytes for 6 blocks, plus 64, so 832.
    return c + (c / 128 + 63) / 64 * 64;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Expects p at the segment's length field, just behind the marker. Width and height are stored
// before the checks, so they count only when the result is MJPGDEC_OK.
int32_t ReadFrameHeader(const uint8_t* p, const uint8_t* end, int progressive, MJPGDEC_HEADER_PARAM* header)
{
    if (end - p < 8)
        return MJPGDEC_ERR_CORRUPT;
    const int lf = p[0] << 8 | p[1];
    const int precision = p[2];
    header->height = p[3] << 8 | p[4];
    header->width = p[5] << 8 | p[6];
    const int nf = p[7];
    // The length must match the component count exactly, 17 for three components, which also
    // bounds the reads in the loop below.
    if (precision != 8 || lf != 8 + 3 * nf || nf < 1 || nf > 4 || end - p < 8 + 3 * nf)
        return MJPGDEC_ERR_CORRUPT;
    int h[3] = {0, 0, 0}, v[3] = {0, 0, 0};
    // A fourth component is accepted and counted, but its factors do not enter the sampling code.
    for (int i = 0; i < nf && i < 3; ++i) {
        h[i] = p[9 + 3 * i] >> 4;
        v[i] = p[9 + 3 * i] & 15;
    }
    const uint32_t code = NormaliseSamplingCode(h, v);
    if (!IsKnownSamplingCode(code))
        return MJPGDEC_ERR_CORRUPT;
    header->imageInfo->samplingCode = code;
    header->imageInfo->componentCount = nf;
    header->imageInfo->progressive = progressive;
    return MJPGDEC_OK;
}

}  // namespace

int32_t MJPGDEC_ParseHeader(const uint8_t* data, int32_t length, MJPGDEC_HEADER_PARAM* header)
{
    if (!header || !header->imageInfo || length <= 0)
        return MJPGDEC_ERR_ARG;
    if (!data)
        return MJPGDEC_ERR_POINTER;
    const uint8_t* p = data;
    const uint8_t* const end = data + length;
    for (;;) {
        // Advancing one byte at a time passes over stuffed zeros and fill bytes: in FF FF D8 the
        // first FF is skipped and the second starts the marker.
        while (p + 1 < end && !(p[0] == 0xFF && p[1] >= 0xC0 && p[1] != 0xFF))
            ++p;
        if (p + 1 >= end)
            return MJPGDEC_ERR_CORRUPT;
        const int marker = p[1];
        p += 2;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)
            return ReadFrameHeader(p, end, marker == 0xC2, header);
        if (marker == 0xC3)
            return MJPGDEC_ERR_UNSUPPORTED;
        // Start and end of image carry no length field, so the scan resumes right behind them.
        if (marker == 0xD8 || marker == 0xD9)
            continue;
        if (end - p < 2)
            return MJPGDEC_ERR_CORRUPT;
        const int len = p[0] << 8 | p[1];
        // The length includes its own two bytes. A segment that reaches the end of the data is
        // rejected too, since no frame header could follow it.
        if (len >= end - p)
            return MJPGDEC_ERR_CORRUPT;
        p += len;
    }
}

int32_t MJPGDEC_GetMemSize(MJPGDEC_PARAM* param)
{
    if (!param || !param->imageInfo)
        return MJPGDEC_ERR_ARG;
    const uint32_t code = param->imageInfo->samplingCode;
    if (!IsKnownSamplingCode(code))
        return MJPGDEC_ERR_SIZE;
    if (param->width <= 0 || param->height <= 0)
        return MJPGDEC_ERR_ARG;
    // The size is the sum of the areas that MJPGDEC_Create lays out; a change to one must be made
    // in both.
    int pw, ph;
    PaddedSize(code, param->width, param->height, &pw, &ph);
    if (pw > kMaxPadded || ph > kMaxPadded)
        return MJPGDEC_ERR_UNSUPPORTED;
    uint64_t size = kStateReserve + kUserDataArea;
    // Internal planes are needed only when padding changes the size; one luma plane and two
    // quarter-size chroma planes make 3 / 2.
    if (pw != param->width || ph != param->height)
        size += static_cast<uint64_t>(pw) * ph * 3 / 2;
    if (param->imageInfo->progressive)
        size += StoreBytes(code, pw, ph);
    param->memSize = static_cast<uint32_t>(size);
    return MJPGDEC_OK;
}

int32_t MJPGDEC_Create(MJPGDEC_PARAM* param, void** handle)
{
    if (!handle)
        return MJPGDEC_ERR_ARG;
    *handle = nullptr;
    if (!param || !param->imageInfo)
        return MJPGDEC_ERR_ARG;
    if (!param->workMemory)
        return MJPGDEC_ERR_POINTER;
    const uint32_t code = param->imageInfo->samplingCode;
    if (!IsKnownSamplingCode(code))
        return MJPGDEC_ERR_UNSUPPORTED;
    if (param->width <= 0 || param->height <= 0)
        return MJPGDEC_ERR_ARG;

    // Rounds the address up to a multiple of 64: 0x1010 becomes 0x1040.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(param->workMemory) + 63) & ~uintptr_t(63);
    uint8_t* const base = reinterpret_cast<uint8_t*>(start);
    std::memset(base, 0, kStateReserve);
    // The state is constructed in the caller's memory, so that memory must outlive the handle.
    State* s = new (base) State();
    s->width = param->width;
    s->height = param->height;
    PaddedSize(code, s->width, s->height, &s->padW, &s->padH);
    s->createCode = code;
    s->createComponents = param->imageInfo->componentCount;
    s->createProgressive = param->imageInfo->progressive ? 1 : 0;
    // Motion-JPEG pictures often leave out their Huffman tables, so the standard ones are loaded
    // beforehand.
    MJPGDEC_SetDefaultHuffman(s);
    SelectBlockRoutines(*s);

    size_t off = kStateReserve;
    const size_t lumaBytes = static_cast<size_t>(s->padW) * s->padH;
    if (s->padW != s->width || s->padH != s->height) {
        s->hasInternal = 1;
        s->intPlane[0] = base + off;
        s->intPlane[1] = s->intPlane[0] + lumaBytes;
        s->intPlane[2] = s->intPlane[1] + lumaBytes / 4;
        off += lumaBytes * 3 / 2;
    }
    if (s->createProgressive) {
        const int n = ComponentsOf(code);
        // Counts whole MCUs, partial ones included: width 35 with H = 2 gives 3 columns, so 6 luma
        // blocks per row.
        const int cols = CeilDiv(s->width, 8 * CodeH(code, 0));
        const int rows = CeilDiv(s->height, 8 * CodeV(code, 0));
        size_t blocks = 0;
        for (int i = 0; i < n; ++i) {
            s->storeBlocksPerRow[i] = CodeH(code, i) * cols;
            s->storeBlockRows[i] = CodeV(code, i) * rows;
            s->store[i] = reinterpret_cast<int16_t*>(base + off);
            const size_t b = static_cast<size_t>(s->storeBlocksPerRow[i]) * s->storeBlockRows[i];
            std::memset(s->store[i], 0, b * 128);
            off += b * 128;
            blocks += b;
        }
        uint8_t* hist = base + off;
        std::memset(hist, 0, blocks);
        // The history bytes of all components lie together behind the last coefficient store,
        // which is why they need a second loop.
        for (int i = 0; i < n; ++i) {
            s->history[i] = hist;
            hist += static_cast<size_t>(s->storeBlocksPerRow[i]) * s->storeBlockRows[i];
        }
        off += (blocks + 63) / 64 * 64;
    }
    s->userData = base + off;
    *handle = s;
    return MJPGDEC_OK;
}

int32_t MJPGDEC_Decode(void* handle, MJPGDEC_FRAME* frame)
{
    if (!handle || !frame || frame->bitstreamLen <= 0)
        return MJPGDEC_ERR_ARG;
    if (!frame->bitstream || !frame->planeY || !frame->planeCb || !frame->planeCr)
        return MJPGDEC_ERR_POINTER;
    State& s = *static_cast<State*>(handle);
    if (s.hasInternal) {
        for (int i = 0; i < 3; ++i)
            s.plane[i] = s.intPlane[i];
    } else {
        s.plane[0] = frame->planeY;
        s.plane[1] = frame->planeCb;
        s.plane[2] = frame->planeCr;
    }
    // Without internal planes padW equals the width, so these strides also describe the caller's
    // packed planes.
    s.stride[0] = s.planeW[0] = s.padW;
    s.planeH[0] = s.padH;
    for (int i = 1; i < 3; ++i) {
        s.stride[i] = s.planeW[i] = s.padW / 2;
        s.planeH[i] = s.padH / 2;
    }

    const int32_t result = DecodePicture(s, frame->bitstream, frame->bitstreamLen);

    frame->outWidth = s.width & ~1;
    frame->outHeight = s.height & ~1;
    // Runs whatever the result, so after an error the caller's planes still receive the internal
    // picture's contents.
    if (s.hasInternal)
        MJPGDEC_CopyPicture(&s, frame);
    return result;
}

int32_t MJPGDEC_EnableUserData(void* handle, int32_t value)
{
    if (!handle)
        return MJPGDEC_ERR_ARG;
    static_cast<State*>(handle)->userEnabled = value;
    return MJPGDEC_OK;
}

// The block is not copied: the pointer leads into the work memory. A null argument gives a
// negative code rather than 0.
int32_t MJPGDEC_GetUserData(void* handle, const uint8_t** block)
{
    if (!handle || !block)
        return MJPGDEC_ERR_ARG;
    const State& s = *static_cast<const State*>(handle);
    if (!s.userEnabled || s.userOverflow || s.userCount == 0)
        return 0;
    *block = s.userData;
    // Only bytes of this picture count: a head or a length reaching past what
    // was collected reports nothing.
    if (s.userCount < 6)
        return 0;
    // Four tag bytes and two length bytes precede the payload: length bytes 10 00 (hex) mean 16 +
    // 6 = 22.
    const int total = Le16(s.userData + 4) + 6;
    // The accepted size grows with the padded height: 480 rows allow 30 * 30 = 900 bytes.
    const int limit = (s.padH / 16) * (s.padH / 16);
    if (total > limit || total > s.userCount)
        return 0;
    return total;
}
