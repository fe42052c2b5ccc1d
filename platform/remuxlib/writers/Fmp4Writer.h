// Fragmented MP4 writer for one H.264 video track at 90 kHz: the
// initialization segment (ftyp, moov with avcC and mvex) and one movie
// fragment (moof with tfdt and trun, then mdat) per access unit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rmxw {

using Bytes = std::vector<uint8_t>;

// The coded size of a sequence parameter set (without start code), cropping
// applied; false when it cannot be read.
bool H264SpsSize(const uint8_t* sps, size_t length, uint32_t* width, uint32_t* height);

class Fmp4Writer {
public:
    static constexpr uint32_t TIMESCALE = 90000;
    static constexpr uint32_t TRACK_ID = 1;

    // sps, pps: NAL units without start codes.
    static Bytes InitSegment(const Bytes& sps, const Bytes& pps);
    // One sample: its NAL units (without start codes), its decode time, its
    // duration and presentation offset in 90 kHz.
    Bytes Fragment(const std::vector<const Bytes*>& nals, uint64_t decodeTime, uint32_t duration,
                   uint32_t compositionOffset, bool key);

private:
    static void WriteMoov(Bytes& b, const Bytes& sps, const Bytes& pps, uint32_t width, uint32_t height);

    uint32_t m_sequence = 0;
};

} // namespace rmxw
