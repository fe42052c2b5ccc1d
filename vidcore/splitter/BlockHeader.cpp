#include "splitter/BlockHeader.h"

#include "splitter/ByteOrder.h"
#include "splitter/FrameRecords.h"

void ReadBlockHeader(const uint8_t* b, BLOCK_HEADER* out)
{
    out->wBlockType = ReadLE16(b + 0);
    out->wWord2 = ReadLE16(b + 2);
    out->dwWord4 = ReadLE32(b + 4);
    out->dwFlags = ReadLE32(b + 8);
    out->byByte12 = b[12];
    out->byByte13 = b[13];
    out->wWord14 = ReadLE16(b + 14);
    out->dwLength = ReadLE32(b + 16);
}

void WriteBlockHeader(const BLOCK_HEADER& h, uint8_t* b)
{
    WriteLE16(b + 0, h.wBlockType);
    WriteLE16(b + 2, h.wWord2);
    WriteLE32(b + 4, h.dwWord4);
    WriteLE32(b + 8, h.dwFlags);
    b[12] = h.byByte12;
    b[13] = h.byByte13;
    WriteLE16(b + 14, h.wWord14);
    WriteLE32(b + 16, h.dwLength);
}

BLOCK_HEADER MakeBlockHeader(int32_t frameType, uint32_t codec, uint32_t length)
{
    BLOCK_HEADER h{};
    if (frameType == FRAME_TYPE_KEY)
        h.wBlockType = 0x1003;
    else if (frameType == FRAME_TYPE_P)
        h.wBlockType = 0x1004;
    else
        h.wBlockType = 0x1005;
    h.wWord2 = 7;
    h.dwWord4 = 0;
    h.dwFlags = codec == 0x100 ? 21 : 0;
    h.byByte12 = 15;
    h.byByte13 = 2;
    h.wWord14 = 0;
    h.dwLength = length;
    return h;
}

bool IsVideoBlockType(uint16_t t) { return t >= 0x1003 && t <= 0x1005; }
bool IsAudioBlockType(uint16_t t) { return t == 0x1001 || t == 0x1002; }
bool IsPrivateBlockType(uint16_t t)
{
    return (t >= 0x2001 && t <= 0x2003) || (t >= 0x3001 && t <= 0x3005) || (t >= 0x4001 && t <= 0x4004) ||
           (t >= 0x5001 && t <= 0x5004);
}

bool IsValidBlockHeader(const BLOCK_HEADER& h)
{
    uint16_t t = h.wBlockType;
    bool known = IsVideoBlockType(t) || IsAudioBlockType(t) || IsPrivateBlockType(t);
    return known && h.dwLength <= BLOCK_MAX_LENGTH;
}
