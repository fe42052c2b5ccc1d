#pragma once
// One video stream decoded, retimed to the target frame rate by dropping or
// repeating pictures on their presentation times, scaled and encoded.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#include <cstdint>
#include <memory>

#include "Orv264Video.h"
#include "PacketSink.h"
#include "ConversionTarget.h"

namespace rcl {

class VideoTranscoder {
public:
    VideoTranscoder() = default;
    ~VideoTranscoder();
    VideoTranscoder(const VideoTranscoder&) = delete;
    VideoTranscoder& operator=(const VideoTranscoder&) = delete;

    // Opens decoder and encoder and adds the output stream; 0 or an RCL_ERR_.
    // offset: the source's start in the input stream's time base.
    int32_t Open(AVStream* in, int64_t offset, const ConversionTarget& t, int64_t sourceBitRate, AVFormatContext* oc);
    AVStream* OutStream() const { return m_pOut; }
    void SetSink(PacketSink sink) { m_sink = std::move(sink); }
    // The source's length in microseconds (0 unknown): no picture is placed
    // past it, so that a damaged time cannot repeat pictures without end.
    void SetSourceDuration(int64_t us) { m_nDurationUs = us; }
    // Negative FFmpeg error on a write failure; decoding errors are skipped.
    int Feed(const AVPacket* pkt);
    int Finish();

    // MPEG-2's nearest frame rate it can signal.
    static AVRational Mpeg2FrameRate(double fps);
    // The sample aspect that keeps the source's display aspect at w x h,
    // its terms at most max.
    static AVRational KeptAspect(const AVCodecParameters* src, int w, int h, int max);

private:
    int Decoded(AVFrame* f);
    int Emit(const AVFrame* f);
    int Encode(AVFrame* f);
    int Drain();

    AVStream* m_pIn = nullptr;
    AVStream* m_pOut = nullptr;
    AVCodecContext* m_pDec = nullptr;
    AVCodecContext* m_pEnc = nullptr;
    SwsContext* m_pSws = nullptr;
    AVFrame* m_pDecoded = nullptr;
    AVFrame* m_pPrev = nullptr;
    AVFrame* m_pScaled = nullptr;
    AVPacket* m_pPkt = nullptr;
    PacketSink m_sink;
    int64_t m_nOffset = 0;
    AVRational m_outRate{25, 1};
    double m_fSourceFps = 0;
    bool m_bHavePrev = false;
    double m_fPrevTime = 0;
    int64_t m_nOut = 0;
    int64_t m_nDurationUs = 0;
    // ORV264 is decoded by the engine's decoder in place of m_pDec.
    std::unique_ptr<Orv264Decoder> m_pOrv;
};

} // namespace rcl
