// Constant tables of ISO/IEC 13818-2: variable-length codes, scans, the
// default intra matrix and the non-linear quantiser scale.
#pragma once
#include <cstdint>

// One entry of a lookup on the leading bits of the stream; length 0 marks a
// bit pattern that is no code of the table.
struct Mpeg2Vlc {
    int16_t value;
    uint8_t length;
};

// A lookup table on `bits` leading bits.
struct Mpeg2VlcTable {
    int bits;
    const Mpeg2Vlc* entries;
};

// macroblock_address_increment (B-1): values 1..33, or these.
enum { MPEG2_MBA_ESCAPE = 34, MPEG2_MBA_STUFFING = 35 };
// macroblock_type flags (B-2, B-3, B-4).
enum {
    MPEG2_MB_INTRA = 1,
    MPEG2_MB_PATTERN = 2,
    MPEG2_MB_BACKWARD = 4,
    MPEG2_MB_FORWARD = 8,
    MPEG2_MB_QUANT = 16,
};
// DCT coefficient entries (B-14, B-15): run + 32 * level, or these.
enum { MPEG2_DCT_EOB = -1, MPEG2_DCT_ESCAPE = -2 };

extern const Mpeg2VlcTable kMpeg2MbaIncrement;  // 11 bits
extern const Mpeg2VlcTable kMpeg2MbTypeI;       // 6 bits
extern const Mpeg2VlcTable kMpeg2MbTypeP;
extern const Mpeg2VlcTable kMpeg2MbTypeB;
extern const Mpeg2VlcTable kMpeg2Cbp;           // 9 bits
extern const Mpeg2VlcTable kMpeg2MotionCode;    // 11 bits, sign included: -16..16
extern const Mpeg2VlcTable kMpeg2DcSizeLuma;    // 9 bits
extern const Mpeg2VlcTable kMpeg2DcSizeChroma;  // 10 bits
extern const Mpeg2VlcTable kMpeg2DctZero;       // 16 bits, sign not included
extern const Mpeg2VlcTable kMpeg2DctOne;

// Scan position -> raster index.
extern const uint8_t kMpeg2ZigzagScan[64];
extern const uint8_t kMpeg2AlternateScan[64];
// Raster order.
extern const uint8_t kMpeg2DefaultIntraMatrix[64];
// quantiser_scale by quantiser_scale_code for q_scale_type 1.
extern const uint8_t kMpeg2NonLinearQuant[32];
