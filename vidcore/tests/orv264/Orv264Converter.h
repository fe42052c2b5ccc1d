// Test support: turns an H.264 byte stream made by x264 in the ORV264 coding
// subset (CAVLC, one slice, one reference per list, 16x16 inter partitions,
// temporal direct, fixed QP) into level-90 ORV264 frames: each slice header
// rewritten to the level-90 layout, a 20-byte picture header before each
// picture, an anchor and the B pictures that follow it in one frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Orv264TestFrame {
    uint32_t frameType;          // 0x1001, 0x1003, 0x1004, 0x1005
    std::vector<uint8_t> data;   // the pictures, headers included
    std::vector<int> sliceTypes; // per picture in stream order: 0 P, 1 B, 2 I
};

struct Orv264ConvertResult {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;   // coded size from the sequence parameter set
    std::vector<Orv264TestFrame> frames;
};

// deblockMode goes into every picture header (I slices use 2 regardless).
Orv264ConvertResult ConvertX264ToOrv264(const std::vector<uint8_t>& annexB, int deblockMode = 2);

// 20-byte picture header.
std::vector<uint8_t> Orv264PictureHeader(uint16_t type, uint16_t version, int32_t secondField, uint32_t flags,
                                         int8_t qp, int8_t deblockMode, int32_t length);
