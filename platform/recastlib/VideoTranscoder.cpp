/*
 * Decodes one video stream, places its pictures in the slots of a constant output rate, and scales
 * and encodes them. Open sets up both codecs; each packet then goes through Feed, and Finish ends
 * the stream. Decoded holds one picture back in m_pPrev, because how often it is written is known
 * only when the next one's time arrives. Emit numbers the written pictures with m_nOut, and Encode
 * and Drain hand the packets to the sink, which must be set before the first Feed.
 */
#include "VideoTranscoder.h"

extern "C" {
#include <libavutil/opt.h>
}
#include <algorithm>
#include <cmath>

#include "AvInput.h"
#include "CodecCodes.h"
#include "Orv264Video.h"
#include "EncoderTable.h"
#include "RecastlibApi.h"
#include "Trace.h"

namespace rcl {

// These calls all accept null, so an Open that failed halfway needs no cleanup of its own.
VideoTranscoder::~VideoTranscoder()
{
    avcodec_free_context(&m_pDec);
    avcodec_free_context(&m_pEnc);
    sws_freeContext(m_pSws);
    av_frame_free(&m_pDecoded);
    av_frame_free(&m_pPrev);
    av_frame_free(&m_pScaled);
    av_packet_free(&m_pPkt);
}

// Picks the entry with the smallest distance: 15 gives 24000/1001 and 100 gives 60. On a tie the
// earlier entry stays.
AVRational VideoTranscoder::Mpeg2FrameRate(double fps)
{
    static const AVRational rates[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1},
                                       {50, 1},       {60000, 1001}, {60, 1}};
    AVRational best = rates[0];
    for (const AVRational& r : rates)
        if (std::fabs(av_q2d(r) - fps) < std::fabs(av_q2d(best) - fps))
            best = r;
    return best;
}

AVRational VideoTranscoder::KeptAspect(const AVCodecParameters* src, int w, int h, int max)
{
    // The source's shown shape on the new picture size: a sample aspect of
    // its display aspect times height over width.
    AVRational sar = src->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0)
        sar = AVRational{1, 1};
    if (src->width <= 0 || src->height <= 0 || w <= 0 || h <= 0)
        return sar;
    // At an unchanged size the source's value passes through as it is, even when it is unset.
    if (w == src->width && h == src->height)
        return src->sample_aspect_ratio;
    AVRational out{0, 1};
    // Square samples at 1920x1080 scaled to 720x576 give 1920*576 / (1080*720) = 64/45. When the
    // exact terms exceed max, av_reduce takes a near fraction that fits. The 64-bit casts keep the
    // products from overflowing int.
    av_reduce(&out.num, &out.den, (int64_t)src->width * sar.num * h, (int64_t)src->height * sar.den * w, max);
    return out;
}

int32_t VideoTranscoder::Open(AVStream* in, int64_t offset, const ConversionTarget& t, int64_t sourceBitRate,
                              AVFormatContext* oc)
{
    m_pIn = in;
    m_nOffset = offset;
    const EncoderSetting* es = FindEncoder(t.video);
    if (!es)
        return RCL_ERR_UNSUPPORTED;
    const bool orv = in->codecpar->codec_tag == kOrv264Tag;
    const AVCodec* dec = orv ? nullptr : avcodec_find_decoder(in->codecpar->codec_id);
    const AVCodec* enc = avcodec_find_encoder_by_name(es->encoder);
    if ((!dec && !orv) || !enc)
        return RCL_ERR_CODEC;
    if (orv) {
        m_pOrv = std::make_unique<Orv264Decoder>();
        if (!m_pOrv->Open(in->codecpar->width, in->codecpar->height))
            return RCL_ERR_CODEC;
    }
    // For ORV264 dec is null: this context is allocated but not opened, and m_pOrv does the
    // decoding.
    m_pDec = avcodec_alloc_context3(dec);
    m_pEnc = avcodec_alloc_context3(enc);
    m_pDecoded = av_frame_alloc();
    m_pPrev = av_frame_alloc();
    m_pScaled = av_frame_alloc();
    m_pPkt = av_packet_alloc();
    if (!m_pDec || !m_pEnc || !m_pDecoded || !m_pPrev || !m_pScaled || !m_pPkt)
        return RCL_ERR_MEMORY;
    if (!orv && avcodec_parameters_to_context(m_pDec, in->codecpar) < 0)
        return RCL_ERR_CODEC;
    // Zero lets FFmpeg choose the number of threads.
    m_pDec->thread_count = 0;
    m_pDec->pkt_timebase = in->time_base;
    if (!orv && avcodec_open2(m_pDec, dec, nullptr) < 0)
        return RCL_ERR_CODEC;

    m_fSourceFps = AvInput::FrameRate(in);
    // The target's rate wins, then the source's, then 25. When the source's rate is kept, its
    // exact fraction is used below rather than a rounded double, except for MPEG-2, which goes
    // through its table.
    const double fps = t.frameRate > 0 ? t.frameRate : (m_fSourceFps > 0 ? m_fSourceFps : 25.0);
    if (t.video == VID_MPEG2)
        m_outRate = Mpeg2FrameRate(fps);
    else if (t.frameRate <= 0 && in->avg_frame_rate.num > 0 && in->avg_frame_rate.den > 0)
        m_outRate = in->avg_frame_rate;
    else
        m_outRate = av_d2q(fps, 60000);
    int w = t.width > 0 ? t.width : in->codecpar->width;
    int h = t.height > 0 ? t.height : in->codecpar->height;
    // Clears the lowest bit to make the width even: 721 becomes 720.
    if (t.video == VID_WMV2)
        w &= ~1;
    m_pEnc->width = w;
    m_pEnc->height = h;
    m_pEnc->pix_fmt = es->pixFmt;
    if (es->pixFmt == AV_PIX_FMT_YUVJ420P)
        m_pEnc->color_range = AVCOL_RANGE_JPEG;
    m_pEnc->sample_aspect_ratio = KeptAspect(in->codecpar, w, h, t.video == VID_H264 ? 65535 : 255);
    // One tick is one output picture, which lets Emit use the slot number as the time stamp.
    m_pEnc->time_base = av_inv_q(m_outRate);
    m_pEnc->framerate = m_outRate;
    m_pEnc->thread_count = 0;
    int64_t rate = t.videoKbps > 0 ? (int64_t)t.videoKbps * 1000 : sourceBitRate;
    // A source figure far below any picture's needs (damaged times) is no
    // guide either: about 0.15 bit a pixel then.
    if (rate < 16000)
        rate = std::max<int64_t>(16000, (int64_t)(w * h * av_q2d(m_outRate) * 0.15));
    m_pEnc->bit_rate = rate;
    if (es->keyInterval)
        m_pEnc->gop_size = es->keyInterval;
    // Such containers keep the codec headers outside the packets. The flag must be set before the
    // encoder opens, since that is when it writes them to extradata.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        m_pEnc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    if (es->preset)
        av_dict_set(&opts, "preset", es->preset, 0);
    // The maker's group stream holds at most two B pictures behind a P
    // picture, in the order they are shown.
    if (t.container == SYS_ORV && t.video == VID_H264)
        av_dict_set(&opts, "x264-params", "bframes=2:b-pyramid=none", 0);
    // RTP carries JPEG without its Huffman tables: the reader puts in the
    // standard ones.
    if (t.container == SYS_RTP && t.video == VID_MJPEG)
        av_dict_set(&opts, "huffman", "default", 0);
    const int r = avcodec_open2(m_pEnc, enc, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        Trace("video encoder %s does not open (%dx%d)", es->encoder, w, h);
        return RCL_ERR_CODEC;
    }
    // Added only after the encoder is open, because the parameters copied here include the
    // extradata made by opening it.
    m_pOut = avformat_new_stream(oc, nullptr);
    if (!m_pOut || avcodec_parameters_from_context(m_pOut->codecpar, m_pEnc) < 0)
        return RCL_ERR_MEMORY;
    m_pOut->time_base = m_pEnc->time_base;
    m_pOut->sample_aspect_ratio = m_pEnc->sample_aspect_ratio;
    m_pOut->avg_frame_rate = m_outRate;
    m_pOut->r_frame_rate = m_outRate;
    return 0;
}

int VideoTranscoder::Feed(const AVPacket* pkt)
{
    if (m_pOrv) {
        // One group a packet: its pictures one frame period apart from its time.
        if (!pkt)
            return 0;
        std::vector<AVFrame*> pictures;
        if (!m_pOrv->Decode(pkt->data, (size_t)pkt->size, &pictures))
            pictures.clear(); // a damaged group: carry on, as a player would
        const double fps = m_fSourceFps > 0 ? m_fSourceFps : 25.0;
        int r = 0;
        for (size_t k = 0; k < pictures.size(); ++k) {
            AVFrame* f = pictures[k];
            if (r >= 0 && pkt->pts != AV_NOPTS_VALUE) {
                const double step = 1.0 / fps / av_q2d(m_pIn->time_base);
                // At 25 fps in a 1/90000 time base a step is 3600 ticks, so the third picture lies
                // 7200 after the packet's time.
                f->pts = f->best_effort_timestamp = pkt->pts + llround(step * (double)k);
                r = Decoded(f);
            }
            // Freed even after a write has failed, since the frames in the list belong to this
            // method.
            av_frame_free(&f);
        }
        return r;
    }
    if (avcodec_send_packet(m_pDec, pkt) < 0)
        return 0; // a damaged packet: carry on, as a player would
    // One packet may release several pictures or none. Taking them all leaves the decoder ready to
    // accept the next packet.
    for (;;) {
        const int r = avcodec_receive_frame(m_pDec, m_pDecoded);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return 0;
        if (r < 0)
            return 0;
        const int w = Decoded(m_pDecoded);
        av_frame_unref(m_pDecoded);
        if (w < 0)
            return w;
    }
}

namespace {
// The longest gap between two pictures that repeats the first to fill it.
constexpr double kMaxGapSeconds = 60.0;
} // namespace

// Writes the picture before, not f, into the slots up to f's time. At 25 fps out with pictures at
// 0, 0.01 and 0.08 s, the second rounds to slot 0 and replaces the first unwritten; the third then
// makes it fill slots 0 and 1.
int VideoTranscoder::Decoded(AVFrame* f)
{
    int64_t ts = f->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE)
        ts = f->pts;
    double t;
    // Without any time the picture follows one source period after the last, or starts at 0.
    if (ts == AV_NOPTS_VALUE)
        t = m_bHavePrev ? m_fPrevTime + (m_fSourceFps > 0 ? 1.0 / m_fSourceFps : av_q2d(av_inv_q(m_outRate))) : 0;
    else
        t = (double)(ts - m_nOffset) * av_q2d(m_pIn->time_base);
    const double fps = av_q2d(m_outRate);
    const double step = m_fSourceFps > 0 ? 1.0 / m_fSourceFps : 1.0 / fps;
    // A time past the source's end, or a minute past the picture before (a
    // damaged length may reach it too), is damaged: the picture follows the
    // one before.
    const double end = m_nDurationUs > 0 ? m_nDurationUs / 1e6 : -1;
    // Must come before the slots are counted, as the loop below would fill the whole jump with
    // repeats. At 25 fps an accepted gap of 60 s already means 1500 of them.
    if (m_bHavePrev && ((end >= 0 && t > end + 1.0) || t > m_fPrevTime + kMaxGapSeconds))
        t = m_fPrevTime + step;
    if (!m_bHavePrev) {
        if (end >= 0 && t > end + 1.0)
            t = 0;
        // A late start is kept, so a first picture at 0.2 s takes slot 5 at 25 fps; a negative
        // time is raised to slot 0.
        m_nOut = std::max<int64_t>(0, llround(t * fps));
    } else {
        const int64_t until = llround(t * fps);
        while (m_nOut < until) {
            const int r = Emit(m_pPrev);
            if (r < 0)
                return r;
        }
    }
    av_frame_unref(m_pPrev);
    // Takes a reference of its own, because Feed releases f once this returns.
    av_frame_ref(m_pPrev, f);
    m_bHavePrev = true;
    m_fPrevTime = t;
    return 0;
}

int VideoTranscoder::Emit(const AVFrame* f)
{
    // Made at the first written picture, which supplies the source size and pixel format.
    if (!m_pSws) {
        m_pSws = sws_getContext(f->width, f->height, (AVPixelFormat)f->format, m_pEnc->width, m_pEnc->height,
                                m_pEnc->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!m_pSws)
            return AVERROR(EINVAL);
    }
    m_pScaled->format = m_pEnc->pix_fmt;
    m_pScaled->width = m_pEnc->width;
    m_pScaled->height = m_pEnc->height;
    // A new buffer for each picture: the encoder may still hold references to earlier ones.
    if (av_frame_get_buffer(m_pScaled, 0) < 0)
        return AVERROR(ENOMEM);
    sws_scale(m_pSws, f->data, f->linesize, 0, f->height, m_pScaled->data, m_pScaled->linesize);
    m_pScaled->pts = m_nOut++;
    m_pScaled->pict_type = AV_PICTURE_TYPE_NONE;
    m_pScaled->color_range = m_pEnc->color_range;
    const int r = Encode(m_pScaled);
    av_frame_unref(m_pScaled);
    return r;
}

int VideoTranscoder::Encode(AVFrame* f)
{
    // A null frame starts the flush, and an encoder already flushed answers end of file, which is
    // no failure here.
    int r = avcodec_send_frame(m_pEnc, f);
    if (r < 0 && r != AVERROR_EOF)
        return r;
    return Drain();
}

int VideoTranscoder::Drain()
{
    for (;;) {
        int r = avcodec_receive_packet(m_pEnc, m_pPkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return 0;
        if (r < 0)
            return r;
        // The packet is released right after the call, so the sink has to finish with it or keep
        // its own reference.
        r = m_sink(m_pPkt, m_pEnc->time_base);
        av_packet_unref(m_pPkt);
        if (r < 0)
            return r;
    }
}

int VideoTranscoder::Finish()
{
    // The decoder is emptied first, as its delayed pictures still move m_pPrev. The held picture
    // follows, and the encoder is flushed last because it takes no frames afterwards.
    int r = Feed(nullptr);
    if (r < 0)
        return r;
    if (m_bHavePrev) {
        const double step = m_fSourceFps > 0 ? 1.0 / m_fSourceFps : av_q2d(av_inv_q(m_outRate));
        // The last picture is shown for one source period: at 25 fps in and out, one at 1.96 s
        // ends at 2.00 s, so slot 49 is the last.
        const int64_t until = llround((m_fPrevTime + step) * av_q2d(m_outRate));
        while (m_nOut < until) {
            r = Emit(m_pPrev);
            if (r < 0)
                return r;
        }
    }
    return Encode(nullptr);
}

} // namespace rcl
