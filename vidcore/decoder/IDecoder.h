// A decoder adapter on one pin of the decoder module. Operations an adapter
// does not offer answer "not supported".
#pragma once
#include <cstdint>

#include "graph/ErrorCodes.h"
#include "graph/GraphTypes.h"

struct DECODE_INPUT {
    const uint8_t* pData;
    uint32_t nLength;
    void* pFrameInfo;
};
struct DECODE_OUTPUT {
    uint8_t* pData;
    uint32_t nLength;
    void* pFrameInfo;
};
// A private-data block an adapter gives back.
struct PRIVATE_OUTPUT {
    uint8_t* pBlock;
    uint32_t nSize;
};

// Bits of the decode-type flags word.
enum : uint32_t {
    DECODE_VIDEO = 0x01,
    DECODE_AUDIO = 0x02,
    DECODE_KEY_ONLY = 0x04,
    DECODE_SKIP_B1 = 0x08,
    DECODE_SKIP_B2 = 0x10,
    DECODE_WAIT_KEY = 0x20,
    DECODE_WATERMARK = 0x40,
    DECODE_AUDIO_CB_ONLY = 0x80,
    DECODE_FLAGS_INITIAL = 0x23,
    DECODE_FLAGS_CLOSED = 0x03,
};

// Codec type codes.
enum : uint32_t {
    CODEC_ORV264 = 1,
    CODEC_MPEG2 = 2,
    CODEC_MPEG4 = 3,
    CODEC_MJPEG = 4,
    CODEC_H264 = 0x100,
    CODEC_MPEG_AUDIO = 0x2000,
    CODEC_AAC = 0x2001,
    CODEC_AMRNB = 0x3000,
    CODEC_G711U = 0x7110,
    CODEC_G711A = 0x7111,
    CODEC_G7221 = 0x7221,
    CODEC_G7231 = 0x7231,
    CODEC_G726 = 0x7260,
    CODEC_G726B = 0x7261,
    CODEC_G726_16K = 0x7262,
    CODEC_G729 = 0x7290,
    // CODEC_PRIVATE_DATA (0xBDBF) is with the frame records.
};

enum DECODER_KIND { DECODER_NONE = 0, DECODER_VIDEO, DECODER_AUDIO, DECODER_PRIVATE };
// Which adapter serves a codec code; DECODER_NONE for a code without one.
DECODER_KIND GetDecoderKind(uint32_t codec);

class IDecoder {
public:
    virtual ~IDecoder() = default;
    virtual uint32_t DecodeFrame(DECODE_INPUT* /*in*/, DECODE_OUTPUT* /*out*/) { return QD_ERR_NOT_SUPPORTED; }
    // All three null: send what could not be sent before.
    virtual uint32_t InputData(const uint8_t* data, uint32_t length, void* frameInfo) = 0;
    virtual uint32_t SetDecodeType(uint32_t /*flags*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t RegisterDecodeCB(QD_DECODE_CB /*cb*/, void* /*user*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t ResetBuffer() { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t ParsePrivateData(DECODE_INPUT* /*in*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetPrivateData(PRIVATE_OUTPUT* /*out*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t Close() { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t SetOutputLimit(uint32_t /*kind*/, uint32_t /*timeStamp*/, uint32_t /*offset*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t SetPostProcess(uint32_t /*kind*/, uint32_t /*value*/) { return QD_ERR_NOT_SUPPORTED; }
    virtual uint32_t GetPostProcess(uint32_t /*kind*/, uint32_t* /*value*/) { return QD_ERR_NOT_SUPPORTED; }
    // The input has ended: what an adapter still holds goes out.
    virtual uint32_t Drain() { return QD_OK; }
    // The same for a synchronous caller of DecodeFrame: what is still held
    // comes back as DecodeFrame gives it; nothing held is a failure.
    virtual uint32_t DrainFrame(DECODE_OUTPUT* /*out*/) { return QD_ERR_DECODE; }
};
