// Instance state of the motion-JPEG decoder, shared by its layers. It lives at
// the 64-byte-aligned start of the caller's work memory.
#pragma once
#include <cstddef>
#include <cstdint>

namespace mjpeg {

// Bytes reserved for the state at the start of the work memory.
constexpr int kStateReserve = 14592;
// Watermark collection area behind everything else, and how much of it fills.
constexpr int kUserDataArea = 161024;
constexpr int kUserDataMax = 160000;
// Largest padded width or height.
constexpr int kMaxPadded = 6400;

// Normalised sampling codes (H1 V1 H2 V2 H3 V3 0 0, one hex digit each).
constexpr uint32_t kCodeGray = 0x11000000;
constexpr uint32_t kCode444 = 0x11111100;
constexpr uint32_t kCode440 = 0x12111100;
constexpr uint32_t kCode422 = 0x21111100;
constexpr uint32_t kCode420 = 0x22111100;
constexpr uint32_t kCodeMixedA = 0x22122100;  // Cb 1x2, Cr 2x1
constexpr uint32_t kCodeMixedB = 0x22211200;  // Cb 2x1, Cr 1x2

// Packs the factors of the first three components and normalises the result.
uint32_t NormaliseSamplingCode(const int h[3], const int v[3]);
bool IsKnownSamplingCode(uint32_t code);
// Block group (MCU size in samples) of a known code.
void SamplingBlockGroup(uint32_t code, int* mw, int* mh);
// Padded size for a known code: unchanged when both are multiples of the
// block group, else both rounded up.
void PaddedSize(uint32_t code, int width, int height, int* pw, int* ph);
// Halving shifts (horizontal, vertical) of components 0..2 for a known code.
void HalvingShifts(uint32_t code, int hs[3], int vs[3]);

// One Huffman table slot, with the lookup built from it before each scan.
struct HuffSlot {
    int32_t valid;
    uint8_t counts[16];
    uint8_t symbols[256];
    uint8_t lookLen[256];   // code length for an 8-bit prefix, 0 when longer
    uint8_t lookSym[256];
    int32_t maxCode[18];    // per length 1..16; [17] is the sentinel
    int32_t valOffset[17];
    int32_t symbolCount;
};

// Block output routine: inverse transform, limit, optional halving, write;
// leaves the block cleared.
using BlockOutFn = void (*)(uint8_t* dst, int stride, int16_t* block, int colParity, int rowParity);

struct FrameComponent {
    int id;
    int h, v;   // as written
    int tq;
};

struct ScanComponent {
    int frameIndex;
    int td, ta;
    int blocksPerMcu;
    int h, v;
    int32_t pred;
};

struct State {
    alignas(16) int16_t block[64];

    // Fixed at creation.
    int width, height;
    int padW, padH;
    uint32_t createCode;
    int createComponents;
    int createProgressive;
    int hasInternal;
    uint8_t* intPlane[3];           // internal 4:2:0 picture (Y, Cb, Cr)
    int16_t* store[3];              // progressive coefficient stores
    uint8_t* history[3];            // per block: highest zigzag position reached
    int storeBlocksPerRow[3];
    int storeBlockRows[3];
    uint8_t* userData;

    BlockOutFn direct420;
    BlockOutFn outTable[4];

    // Tables, kept from picture to picture.
    int16_t quant[4][64];
    HuffSlot dc[4];
    HuffSlot ac[4];

    // Frame description (last SOF).
    FrameComponent fc[4];
    int nf;
    uint32_t code;
    int h1, v1;           // first component as written
    int hmax, vmax;       // largest factors as written
    int hs[3], vs[3];
    int progressive;

    // Scan description (last SOS).
    ScanComponent sc[4];
    int ns;
    int mcuCols, mcuRows;
    int ss, se, ah, al;

    int restartInterval;
    int restartCountdown;

    // Per picture.
    int frameSeen;
    int scanDecoded;
    uint64_t coverage[4];
    int eobrun;
    int userEnabled;
    int userCount;
    int userOverflow;
    uint8_t wmSlots[32];

    // Target planes of the current picture.
    uint8_t* plane[3];
    int stride[3];
    int planeW[3];
    int planeH[3];
};

static_assert(sizeof(State) + 64 <= static_cast<size_t>(kStateReserve), "state must fit its reserve");

}  // namespace mjpeg
