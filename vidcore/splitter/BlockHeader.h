// The 20-byte header in front of every block of the maker's group stream and
// of every coded video frame a splitter sends on. A byte format: little-endian,
// read and written field by field.
#pragma once
#include <cstddef>
#include <cstdint>

struct BLOCK_HEADER {
    uint16_t wBlockType;   // 0x1001..0x1005 audio/video, 0x2001.. private
    uint16_t wWord2;       // written as 7
    uint32_t dwWord4;      // written as 0
    uint32_t dwFlags;      // 0x20 interlaced, 0x100 AES-encrypted data
    uint8_t byByte12;      // written as 15
    uint8_t byByte13;      // written as 2
    uint16_t wWord14;      // written as 0
    uint32_t dwLength;     // bytes of data behind the header
};
static_assert(sizeof(BLOCK_HEADER) == 20, "BLOCK_HEADER is 20 bytes");
static_assert(offsetof(BLOCK_HEADER, dwFlags) == 8 && offsetof(BLOCK_HEADER, byByte12) == 12 &&
                  offsetof(BLOCK_HEADER, dwLength) == 16,
              "BLOCK_HEADER offsets");

enum : uint32_t {
    BLOCK_HEADER_SIZE = 20,
    BLOCK_FLAG_INTERLACED = 0x20,
    BLOCK_FLAG_ENCRYPTED = 0x100,
    BLOCK_MAX_LENGTH = 1024000, // a block's length must lie below 1,024,001
};

void ReadBlockHeader(const uint8_t* bytes, BLOCK_HEADER* out);
void WriteBlockHeader(const BLOCK_HEADER& in, uint8_t* bytes);

// A header as a splitter writes it in front of a frame that had none:
// block type from the frame type, flags 21 for H.264 (codec 0x100), else 0.
BLOCK_HEADER MakeBlockHeader(int32_t frameType, uint32_t codec, uint32_t length);

// Block type in the known list and length below 1,024,001.
bool IsValidBlockHeader(const BLOCK_HEADER& h);
bool IsVideoBlockType(uint16_t type);
bool IsAudioBlockType(uint16_t type);
bool IsPrivateBlockType(uint16_t type);
