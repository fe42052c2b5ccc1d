// Crafted ORV264 pictures for the tests: level-20 and level-90 pictures whose
// macroblocks are all of one simple form.
#pragma once
#include <cstdint>
#include <vector>

#include "../h264/H264BitWriter.h"
#include "Orv264Converter.h"

enum : uint16_t { kOrvPicI = 0x1003, kOrvPicP = 0x1004, kOrvPicB = 0x1005 };

struct OrvPictureSpec {
    uint16_t type = kOrvPicI;
    uint16_t version = 0;
    uint32_t flags = 0x04;
    int8_t qp = 14;
    int8_t deblockMode = 7;
    int32_t secondField = 0;
};

// Level-20 macroblocks: I pictures Intra 16x16 DC without residual, P and B
// pictures one skip run over the whole picture.
inline std::vector<uint8_t> OrvLevel20Data(uint16_t type, int mbCount)
{
    H264BitWriter w;
    if (type == kOrvPicI) {
        for (int i = 0; i < mbCount; ++i) {
            w.ue(3);  // Intra 16x16, DC, no pattern
            w.ue(3);  // coded_block_pattern 0 (intra column)
        }
    } else {
        w.ue(uint64_t(mbCount));
    }
    while (w.size() % 8)
        w.u(1, 0);
    return w.bytes();
}

inline void OrvAppendPicture(std::vector<uint8_t>* frame, const OrvPictureSpec& s, const std::vector<uint8_t>& data)
{
    const auto h = Orv264PictureHeader(s.type, s.version, s.secondField, s.flags, s.qp, s.deblockMode,
                                       int32_t(data.size()));
    frame->insert(frame->end(), h.begin(), h.end());
    frame->insert(frame->end(), data.begin(), data.end());
}

// Level-90 slice header (progressive decoder) followed by the macroblocks:
// I: Intra 16x16 DC without residual; P and B: one skip run.
inline std::vector<uint8_t> OrvLevel90Data(int sliceType, int frameNum, int pocLsb, int qp, int mbCount)
{
    H264BitWriter w;
    w.u(1, 1);
    w.ue(uint64_t(sliceType == 2 ? 7 : sliceType == 0 ? 5 : 6));
    w.u(1, 1);
    w.u(11, uint64_t(frameNum));
    const bool idr = sliceType == 2 && frameNum == 0;
    if (idr)
        w.ue(0);
    w.u(14, uint64_t(pocLsb));
    if (sliceType == 1)
        w.u(1, 1);  // direct_spatial_mv_pred_flag: ignored
    if (sliceType != 2)
        w.u(2, 0);
    if (sliceType == 1)
        w.u(1, 0);
    else
        w.u(idr ? 2 : 1, 0);
    w.se(qp - 26);
    if (sliceType == 2) {
        for (int i = 0; i < mbCount; ++i) {
            w.ue(3);   // I_16x16_2_0_0
            w.ue(0);   // intra_chroma_pred_mode DC
            w.se(0);   // mb_qp_delta
            w.u(1, 1); // DC block: no coefficients
        }
    } else {
        w.ue(uint64_t(mbCount));
    }
    while (w.size() % 8)
        w.u(1, 0);
    return w.bytes();
}
