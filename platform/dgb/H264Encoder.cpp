#include "H264Encoder.h"

#include "DgbLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace dgb {

H264Encoder::~H264Encoder() { Close(); }

int H264Encoder::Open(const ENCODED_STREAM_PARA& para)
{
    Close();
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        Log("libavcodec has no libx264");
        return int(DGB_ERR_ENCODER);
    }
    m_ctx = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_ctx || !m_frame || !m_packet) {
        Close();
        return int(DGB_ERR_MEMORY);
    }
    m_fps = para.nFrameRate;
    m_ctx->width = int(para.nWidth);
    m_ctx->height = int(para.nHeight);
    m_ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    m_ctx->time_base = AVRational{1, int(m_fps)};
    m_ctx->framerate = AVRational{int(m_fps), 1};
    m_ctx->bit_rate = int64_t(para.nBitRate);
    if (para.nPeakBitRate)
        m_ctx->rc_max_rate = int64_t(para.nPeakBitRate);
    if (para.nBufferSize)
        m_ctx->rc_buffer_size = int(para.nBufferSize);
    m_ctx->max_b_frames = 0;
    // Key pictures come by capture time (below); the count is only a backstop.
    m_ctx->gop_size = int(3 * m_fps);
    m_ctx->keyint_min = 1;
    av_opt_set(m_ctx->priv_data, "preset", "veryfast", 0);
    av_opt_set(m_ctx->priv_data, "tune", "zerolatency", 0);
    av_opt_set(m_ctx->priv_data, "forced-idr", "1", 0);
    // No IDR at scene changes: a key picture exactly every two seconds.
    av_opt_set(m_ctx->priv_data, "x264-params", "scenecut=0", 0);
    // Without the global-header flag x264 repeats SPS and PPS before every IDR.
    int r = avcodec_open2(m_ctx, codec, nullptr);
    if (r < 0) {
        Log("libx264 refused the parameters: " + std::to_string(r));
        Close();
        return int(DGB_ERR_ENCODER);
    }
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = m_ctx->width;
    m_frame->height = m_ctx->height;
    if (av_frame_get_buffer(m_frame, 0) < 0) {
        Close();
        return int(DGB_ERR_MEMORY);
    }
    m_firstUs = -1;
    m_lastPts = -1;
    return 0;
}

bool H264Encoder::Encode(int64_t timeUs, EncodedUnit& unit)
{
    unit = EncodedUnit{};
    if (!m_ctx)
        return false;
    if (m_firstUs < 0) {
        m_firstUs = timeUs;
        m_lastKeyUs = timeUs - m_keyIntervalUs;
    }
    // Picture times in frame periods of the capture clock; skipped frames leave gaps.
    int64_t pts = ((timeUs - m_firstUs) * m_fps + 500000) / 1000000;
    if (pts <= m_lastPts)
        pts = m_lastPts + 1;
    m_lastPts = pts;
    m_frame->pts = pts;
    const bool wantKey = timeUs - m_lastKeyUs >= m_keyIntervalUs;
    m_frame->pict_type = wantKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    int r = avcodec_send_frame(m_ctx, m_frame);
    if (r < 0) {
        Log("encoder refused a picture: " + std::to_string(r));
        return false;
    }
    av_packet_unref(m_packet);
    r = avcodec_receive_packet(m_ctx, m_packet);
    if (r == AVERROR(EAGAIN))
        return true;
    if (r < 0)
        return false;
    unit.data = m_packet->data;
    unit.length = size_t(m_packet->size);
    unit.key = (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
    if (unit.key)
        m_lastKeyUs = timeUs;
    return true;
}

void H264Encoder::Close()
{
    avcodec_free_context(&m_ctx);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
}

} // namespace dgb
