// The MPEG-2 video decoder (video codec type 2): a flat family of functions
// over an instance that lives in work memory the caller provides.
#pragma once
#include <cstdint>

// Results: 1 success; the failures below.
enum : int32_t {
    MPEG2DEC_OK = 1,
    MPEG2DEC_E_HANDLE = int32_t(0x80000001),    // null handle, record or output pointer
    MPEG2DEC_E_ARGUMENT = int32_t(0x80000002),  // null or short memory, null input or planes
    MPEG2DEC_E_RANGE = int32_t(0x80000003),     // size limits, lengths, selections
    MPEG2DEC_E_STREAM = int32_t(0x80000005),    // no complete frame, bad header or slice
    MPEG2DEC_E_UNSUPPORTED = int32_t(0x80000006),  // chroma format or scalable extension
};

// Creation record.
struct MPEG2DEC_PARAM {
    void* workMemory;   // any alignment
    int32_t workSize;   // in: bytes available; out: bytes needed
    int32_t width;
    int32_t height;
};

// Decode record; callers clear it before filling it.
struct MPEG2DEC_FRAME {
    uint8_t* luma0;
    uint8_t* cb0;
    uint8_t* cr0;
    uint8_t* luma1;
    uint8_t* cb1;
    uint8_t* cr1;
    uint8_t* luma2;
    uint8_t* cb2;
    uint8_t* cr2;
    int32_t widthOut;
    int32_t heightOut;
    const uint8_t* input;
    int32_t inputLength;
    int32_t reserved[9];
};

// Three plane pointers of one picture.
struct MPEG2DEC_PLANES {
    uint8_t* luma;
    uint8_t* cb;
    uint8_t* cr;
};

// Picture record of MPEG2DEC_DecodePicture.
struct MPEG2DEC_PICTURE {
    const uint8_t* input;
    int32_t inputLength;
    int32_t codingType;  // out: 1 I, 2 P, 3 B
    MPEG2DEC_PLANES* planes;
    int32_t untouched;
    int32_t cleared;     // set to 0 by the call
};

// One start-code-headed unit of input for MPEG2DEC_DecodeUnits.
struct MPEG2DEC_UNIT {
    const uint8_t* input;
    int32_t inputLength;
};

typedef void* MPEG2DEC_HANDLE;

int32_t MPEG2DEC_GetMemSize(MPEG2DEC_PARAM* param);
int32_t MPEG2DEC_Create(MPEG2DEC_PARAM* param, MPEG2DEC_HANDLE* handle);
int32_t MPEG2DEC_Decode(MPEG2DEC_HANDLE handle, MPEG2DEC_FRAME* frame);
int32_t MPEG2DEC_DecodePicture(MPEG2DEC_HANDLE handle, MPEG2DEC_PICTURE* picture);
int32_t MPEG2DEC_DecodeUnits(MPEG2DEC_HANDLE handle, const MPEG2DEC_UNIT* units, int32_t count,
                             int32_t selection, MPEG2DEC_FRAME* frame);
int32_t MPEG2DEC_SetOutputMode(MPEG2DEC_HANDLE handle, int32_t mode);
int32_t MPEG2DEC_SetSkipLevel(MPEG2DEC_HANDLE handle, int32_t level);
int32_t MPEG2DEC_EnableUserData(MPEG2DEC_HANDLE handle, int32_t flag);
int32_t MPEG2DEC_GetReferenceSize(MPEG2DEC_HANDLE handle, int32_t* size);
int32_t MPEG2DEC_SaveReference(MPEG2DEC_HANDLE handle, uint8_t* buffer);
int32_t MPEG2DEC_LoadReference(MPEG2DEC_HANDLE handle, const uint8_t* buffer);
int32_t MPEG2DEC_GetVersion();
// width and height of the sequence header at the start of the data
int32_t MPEG2DEC_GetSequenceSize(const uint8_t* data, int32_t length, int32_t* size);
// type of the first picture in the data: 0 I, 1 P, 2 B
int32_t MPEG2DEC_ParseHeader(const uint8_t* data, int32_t length, int32_t* type);
