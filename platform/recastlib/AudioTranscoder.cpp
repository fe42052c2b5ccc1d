#include "AudioTranscoder.h"

#include <cmath>
#include <cstdlib>

#include "CodecCodes.h"
#include "EncoderTable.h"
#include "RecastlibApi.h"
#include "Trace.h"

namespace rcl {
namespace {

// The supported rate nearest to the one asked for, as ffmpeg's command line picks it.
int NearestRate(const AVCodec* c, int rate)
{
    if (!c->supported_samplerates)
        return rate;
    int best = c->supported_samplerates[0];
    for (const int* p = c->supported_samplerates; *p; ++p)
        if (std::abs(*p - rate) < std::abs(best - rate))
            best = *p;
    return best;
}

} // namespace

AudioTranscoder::~AudioTranscoder()
{
    avcodec_free_context(&m_pDec);
    avcodec_free_context(&m_pEnc);
    swr_free(&m_pSwr);
    if (m_pFifo)
        av_audio_fifo_free(m_pFifo);
    av_frame_free(&m_pDecoded);
    av_frame_free(&m_pFrame);
    av_packet_free(&m_pPkt);
}

int32_t AudioTranscoder::Open(AVStream* in, int64_t offset, const ConversionTarget& t, AVFormatContext* oc)
{
    m_pIn = in;
    m_nOffset = offset;
    const EncoderSetting* es = FindEncoder(t.audio);
    if (!es)
        return RCL_ERR_UNSUPPORTED;
    const AVCodec* dec = avcodec_find_decoder(in->codecpar->codec_id);
    const AVCodec* enc = avcodec_find_encoder_by_name(es->encoder);
    if (!dec || !enc)
        return RCL_ERR_CODEC;
    m_pDec = avcodec_alloc_context3(dec);
    m_pEnc = avcodec_alloc_context3(enc);
    m_pDecoded = av_frame_alloc();
    m_pFrame = av_frame_alloc();
    m_pPkt = av_packet_alloc();
    if (!m_pDec || !m_pEnc || !m_pDecoded || !m_pFrame || !m_pPkt)
        return RCL_ERR_MEMORY;
    if (avcodec_parameters_to_context(m_pDec, in->codecpar) < 0)
        return RCL_ERR_CODEC;
    m_pDec->pkt_timebase = in->time_base;
    if (avcodec_open2(m_pDec, dec, nullptr) < 0)
        return RCL_ERR_CODEC;

    int rate = t.sampleRate > 0 ? t.sampleRate : in->codecpar->sample_rate;
    if (t.audio == AUD_G726)
        rate = 8000;
    rate = NearestRate(enc, rate);
    m_pEnc->sample_rate = rate;
    m_pEnc->sample_fmt = enc->sample_fmts ? enc->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&m_pEnc->ch_layout, 1);
    m_pEnc->time_base = AVRational{1, rate};
    int64_t bitRate = t.audioBitRate > 0 ? t.audioBitRate : 0;
    if (!bitRate && in->codecpar->codec_id == enc->id)
        bitRate = in->codecpar->bit_rate;
    if (!bitRate)
        bitRate = es->defaultBitRate;
    if (bitRate)
        m_pEnc->bit_rate = bitRate;
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        m_pEnc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(m_pEnc, enc, nullptr) < 0) {
        Trace("audio encoder %s does not open (%d Hz, %lld bit/s)", es->encoder, rate, (long long)bitRate);
        return RCL_ERR_CODEC;
    }
    if (m_pEnc->frame_size > 0 && !(enc->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
        m_nFrameSize = m_pEnc->frame_size;
    AVChannelLayout inLayout;
    if (m_pDec->ch_layout.nb_channels > 0)
        av_channel_layout_copy(&inLayout, &m_pDec->ch_layout);
    else
        av_channel_layout_default(&inLayout, 1);
    const int r = swr_alloc_set_opts2(&m_pSwr, &m_pEnc->ch_layout, m_pEnc->sample_fmt, rate, &inLayout,
                                      m_pDec->sample_fmt, m_pDec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    if (r < 0 || swr_init(m_pSwr) < 0)
        return RCL_ERR_CODEC;
    m_pFifo = av_audio_fifo_alloc(m_pEnc->sample_fmt, 1, m_nFrameSize * 2);
    m_pOut = avformat_new_stream(oc, nullptr);
    if (!m_pFifo || !m_pOut || avcodec_parameters_from_context(m_pOut->codecpar, m_pEnc) < 0)
        return RCL_ERR_MEMORY;
    m_pOut->time_base = m_pEnc->time_base;
    return 0;
}

int AudioTranscoder::Feed(const AVPacket* pkt)
{
    if (avcodec_send_packet(m_pDec, pkt) < 0)
        return 0;
    for (;;) {
        const int r = avcodec_receive_frame(m_pDec, m_pDecoded);
        if (r < 0)
            return 0;
        const int w = Decoded(m_pDecoded);
        av_frame_unref(m_pDecoded);
        if (w < 0)
            return w;
    }
}

int AudioTranscoder::Decoded(AVFrame* f)
{
    if (!m_bStarted) {
        int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        if (ts != AV_NOPTS_VALUE) {
            const double t = (double)(ts - m_nOffset) * av_q2d(m_pIn->time_base);
            m_nNextPts = std::max<int64_t>(0, llround(t * m_pEnc->sample_rate));
        }
        m_bStarted = true;
    }
    return Push((const uint8_t**)f->extended_data, f->nb_samples);
}

int AudioTranscoder::Push(const uint8_t** data, int samples)
{
    const int room = swr_get_out_samples(m_pSwr, samples);
    if (room < 0)
        return room;
    uint8_t* out = nullptr;
    if (av_samples_alloc(&out, nullptr, 1, room + 16, m_pEnc->sample_fmt, 0) < 0)
        return AVERROR(ENOMEM);
    const int got = swr_convert(m_pSwr, &out, room + 16, data, samples);
    int r = got;
    if (got > 0)
        r = av_audio_fifo_write(m_pFifo, (void**)&out, got) < got ? AVERROR(ENOMEM) : 0;
    av_freep(&out);
    if (r < 0)
        return r;
    return EncodeFrames(false);
}

int AudioTranscoder::EncodeFrames(bool last)
{
    const bool smallLast = (m_pEnc->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
    while (av_audio_fifo_size(m_pFifo) >= m_nFrameSize || (last && av_audio_fifo_size(m_pFifo) > 0)) {
        const int have = std::min(av_audio_fifo_size(m_pFifo), m_nFrameSize);
        const int n = (have < m_nFrameSize && !smallLast) ? m_nFrameSize : have;
        m_pFrame->nb_samples = n;
        m_pFrame->format = m_pEnc->sample_fmt;
        m_pFrame->sample_rate = m_pEnc->sample_rate;
        av_channel_layout_copy(&m_pFrame->ch_layout, &m_pEnc->ch_layout);
        if (av_frame_get_buffer(m_pFrame, 0) < 0)
            return AVERROR(ENOMEM);
        if (n > have)
            av_samples_set_silence(m_pFrame->extended_data, 0, n, 1, m_pEnc->sample_fmt);
        av_audio_fifo_read(m_pFifo, (void**)m_pFrame->extended_data, have);
        m_pFrame->pts = m_nNextPts;
        m_nNextPts += n;
        int r = avcodec_send_frame(m_pEnc, m_pFrame);
        av_frame_unref(m_pFrame);
        if (r < 0)
            return r;
        r = Drain();
        if (r < 0)
            return r;
    }
    return 0;
}

int AudioTranscoder::Drain()
{
    for (;;) {
        int r = avcodec_receive_packet(m_pEnc, m_pPkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return 0;
        if (r < 0)
            return r;
        r = m_sink(m_pPkt, m_pEnc->time_base);
        av_packet_unref(m_pPkt);
        if (r < 0)
            return r;
    }
}

int AudioTranscoder::Finish()
{
    int r = Feed(nullptr);
    if (r < 0)
        return r;
    r = Push(nullptr, 0);
    if (r < 0)
        return r;
    r = EncodeFrames(true);
    if (r < 0)
        return r;
    r = avcodec_send_frame(m_pEnc, nullptr);
    if (r < 0 && r != AVERROR_EOF)
        return r;
    return Drain();
}

} // namespace rcl
