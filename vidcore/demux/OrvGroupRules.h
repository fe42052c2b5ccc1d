// How the file side reads the maker's group stream: the tests of a group
// header and of its blocks, the picture size of a video group, the packed
// date. Shared by the maker's demultiplexer source and its demultiplexer.
#pragma once
#include <cstdint>

#include "QdRecords.h"

enum : uint32_t {
    ORV_GROUP_VIDEO = 0x1000,
    ORV_GROUP_AUDIO = 0x1001,
    ORV_KEY_GROUP_TYPE = 0x1001,
};

struct ORV_PARSE_STATE {
    const uint8_t* pMediaHeader; // the 40-byte header copy of the file
    uint32_t nWidth;             // of the last video group parsed
    uint32_t nHeight;
};

// Picture size of a video group into the state; false when its size code
// does not fit the header's video standard.
bool OrvSetPictureSize(ORV_PARSE_STATE* st, const uint8_t* group);
bool OrvCheckGroupHeader(ORV_PARSE_STATE* st, const uint8_t* group);
bool OrvCheckBlockHeader(const ORV_PARSE_STATE* st, const uint8_t* block);

enum : int32_t { ORV_PARSE_MORE = -1, ORV_PARSE_INVALID = -2 };
// One group at data: ORV_PARSE_MORE, ORV_PARSE_INVALID, or the bytes behind
// it (n less the group's size, which goes to *size).
int32_t OrvParseGroup(ORV_PARSE_STATE* st, const uint8_t* data, uint32_t n, uint32_t* size);

// Offset of the next bytes 01 00 00 00 in data, or -1.
int64_t OrvFindBlockStartCode(const uint8_t* data, uint32_t n);

// Group fields the file side reads.
uint32_t OrvGroupFrameNum(const uint8_t* g);   // without the 0x1000
uint64_t OrvGroupMs(const uint8_t* g);         // clock x 1000 / 64
uint32_t OrvGroupKind(const uint8_t* g);
uint32_t OrvGroupBlocks(const uint8_t* g);     // without the 0x1000
uint32_t OrvGroupType(const uint8_t* g);
uint32_t OrvGroupRate(const uint8_t* g);       // 25 when not given
uint32_t OrvGroupPackedDate(const uint8_t* g);

// year 2000 + bits 26..31, month 22..25, day 17..21, hour 12..16,
// minute 6..11, second 0..5; day of week and milliseconds 0.
void OrvUnpackDate(uint32_t word, QD_SYSTEM_TIME* out);
int IsValidPackedDate(uint32_t word);
