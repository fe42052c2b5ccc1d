#pragma once
// The program-stream target, as the pre-record repackagers write it: the
// media header of system format 2, then the engine's own packer with the
// pre-record stream types, one piece a picture. The maker's descriptors go
// with video without B pictures (and with sound alone); B pictures under
// them carry no pack header of their own.
#include <vector>

#include "EsOutput.h"
#include "source/PsPacker.h"

namespace rcl {

class PsOutput : public EsOutput {
protected:
    int32_t Begin(uint32_t videoType, uint32_t audioType, std::vector<uint8_t>& out) override;
    int32_t Pack(bool video, const uint8_t* data, size_t size, int64_t pts, int64_t dts, bool key,
                 std::vector<uint8_t>& out) override;

private:
    int32_t PackPiece(PSMUX_FRAME& f, std::vector<uint8_t>& out);
    int32_t PackAudio(const uint8_t* data, size_t size, int64_t pts, std::vector<uint8_t>& out);

    // Sound that comes before the first picture waits for it: readers take
    // the streams from the map the first key picture brings.
    struct Held {
        std::vector<uint8_t> data;
        int64_t pts;
    };
    std::vector<Held> m_held;
    bool m_bPictures = false;
    bool m_bMark = true;
    std::vector<uint8_t> m_state;
    void* m_hPacker = nullptr;
    uint32_t m_nSequence = 0;
    int64_t m_nAnchorPts = INT64_MIN;
    int64_t m_nLastScr = INT64_MIN;
    std::vector<uint8_t> m_out;
};

} // namespace rcl
