// Presentation times of H.264 pictures that their container left without
// one (a program stream packs several pictures behind one time stamp): from
// the picture order count, counted from the last picture of the same
// sequence whose time is known.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
}
#include <cstdint>

class CH264Times {
public:
    CH264Times() = default;
    ~CH264Times();
    CH264Times(const CH264Times&) = delete;
    CH264Times& operator=(const CH264Times&) = delete;

    // extradata: the stream's parameter sets (may be none).
    bool Open(const AVCodecParameters* par);
    // One picture in decode order; pts, dts in µs, AV_NOPTS_VALUE where the
    // container gave none, filled in where the count tells.
    void Fill(const AVPacket* pkt, int64_t stepUs, int64_t* pts, int64_t* dts);

private:
    AVCodecParserContext* m_pParser = nullptr;
    AVCodecContext* m_pCtx = nullptr;
    int64_t m_nAnchorPts = AV_NOPTS_VALUE; // a picture of this sequence with its time
    int m_nAnchorPoc = 0;
    int64_t m_nLastDts = AV_NOPTS_VALUE;
    int64_t m_nMaxPts = AV_NOPTS_VALUE; // latest picture shown so far
};
