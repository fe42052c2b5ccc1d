// The 48-byte header of a group of the maker's stream (system format 1), and
// the picture-size table its size code refers to. A byte format: little-endian,
// read and written field by field.
#pragma once
#include <cstddef>
#include <cstdint>

struct GROUP_HEADER {
    uint32_t dwStartWord;   // always 1
    uint32_t dwFrameNum;    // 0x1000 + number of the group's first frame
    uint32_t dwClock;       // 1/64-second ticks
    uint32_t dwStandard;    // 0x1000 or 0x1001
    uint32_t dwBlockCount;  // 0x1000 + blocks (0..16)
    uint32_t dwSizeCode;    // table code, or width | height << 16
    uint32_t dwGroupType;
    uint32_t dwFrameRate;   // 0x1000 + frames per second (0: not given)
    uint16_t wTimeWord;     // bit 15: bits 5..14 ms, bits 0..3 sub-tick
    uint16_t wMilliseconds; // used when bit 15 of the time word is clear
    uint8_t byReserved[8];
    uint32_t dwAbsTime;     // year-2000:6 month:4 day:5 hour:5 minute:6 second:6
};
static_assert(sizeof(GROUP_HEADER) == 48, "GROUP_HEADER is 48 bytes");
static_assert(offsetof(GROUP_HEADER, wTimeWord) == 32 && offsetof(GROUP_HEADER, byReserved) == 36 &&
                  offsetof(GROUP_HEADER, dwAbsTime) == 44,
              "GROUP_HEADER offsets");

enum : uint32_t {
    GROUP_HEADER_SIZE = 48,
    GROUP_MAX_BLOCKS = 16,
    GROUP_START_WORD = 1,
};

// Group types.
enum : uint32_t {
    GROUP_VIDEO_KEY = 0x1001,
    GROUP_VIDEO_KEY2 = 0x1002,
    GROUP_VIDEO_P = 0x1003,
    GROUP_VIDEO_P_B1 = 0x1004,
    GROUP_VIDEO_P_B2 = 0x1005,
    GROUP_AUDIO = 0x1006,
    GROUP_AUDIO2 = 0x1007,
    GROUP_PRIVATE2 = 0x2001,
    GROUP_PRIVATE3 = 0x3001,
    GROUP_PRIVATE4 = 0x4001,
    GROUP_PRIVATE5 = 0x5001,
};

void ReadGroupHeader(const uint8_t* bytes, GROUP_HEADER* out);
void WriteGroupHeader(const GROUP_HEADER& in, uint8_t* bytes);

// Picture size for a size code and the video standard (0x1001 or 0x1002);
// a pair outside the table gives width = code & 0xFFFF, height = code >> 16.
void GetGroupPictureSize(uint32_t sizeCode, uint32_t standard, int32_t* width, int32_t* height);
