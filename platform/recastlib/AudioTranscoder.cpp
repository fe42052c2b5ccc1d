#include "AudioTranscoder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CodecCodes.h"
#include "EncoderTable.h"
#include "G7221Audio.h"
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

constexpr int kG7221Rate = 16000;
constexpr int32_t kG7221BitRate = 16000;
constexpr int kG7221FramesPerPacket = 2;

bool G7221BitRate(int64_t r) { return r == 16000 || r == 24000 || r == 32000; }

} // namespace

AudioTranscoder::AudioTranscoder() = default;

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

int32_t AudioTranscoder::OpenEncoder(const ConversionTarget& t, AVFormatContext* oc)
{
    if (t.audio == AUD_G7221) {
        m_pG7221Enc = std::make_unique<G7221Encoder>();
        const int32_t bitRate = G7221BitRate(t.audioBitRate) ? t.audioBitRate : kG7221BitRate;
        if (!m_pG7221Enc->Open(bitRate))
            return RCL_ERR_CODEC;
        m_nRate = kG7221Rate;
        m_encFormat = AV_SAMPLE_FMT_S16;
        m_encTb = AVRational{1, kG7221Rate};
        // Two frames to a packet (40 ms), as the recorders write G.722.1 and
        // as their decoder takes it.
        m_nFrameSize = kG7221FramesPerPacket * G7221Encoder::kFrameSamples;
        m_pOut = avformat_new_stream(oc, nullptr);
        if (!m_pOut)
            return RCL_ERR_MEMORY;
        AVCodecParameters* par = m_pOut->codecpar;
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = AV_CODEC_ID_SIREN;
        par->sample_rate = kG7221Rate;
        par->format = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&par->ch_layout, 1);
        par->bit_rate = bitRate;
        par->frame_size = m_nFrameSize;
        par->block_align = (int)(kG7221FramesPerPacket * m_pG7221Enc->FrameBytes());
        m_pOut->time_base = m_encTb;
        return 0;
    }
    const EncoderSetting* es = FindEncoder(t.audio);
    if (!es)
        return RCL_ERR_UNSUPPORTED;
    const AVCodec* enc = avcodec_find_encoder_by_name(es->encoder);
    if (!enc)
        return RCL_ERR_CODEC;
    m_pEnc = avcodec_alloc_context3(enc);
    if (!m_pEnc)
        return RCL_ERR_MEMORY;
    int rate = t.sampleRate > 0 ? t.sampleRate : m_pIn->codecpar->sample_rate;
    // The recorders' readers take G.711 at 8 kHz whatever a header says, as
    // they take G.726.
    const bool makers = t.container >= SYS_ORV && t.container <= SYS_RTP;
    if (t.audio == AUD_G726 || (makers && (t.audio == AUD_G711A || t.audio == AUD_G711U)))
        rate = 8000;
    rate = NearestRate(enc, rate);
    m_pEnc->sample_rate = rate;
    m_pEnc->sample_fmt = enc->sample_fmts ? enc->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&m_pEnc->ch_layout, 1);
    m_pEnc->time_base = AVRational{1, rate};
    int64_t bitRate = t.audioBitRate > 0 ? t.audioBitRate : 0;
    if (!bitRate && m_pIn->codecpar->codec_id == enc->id)
        bitRate = m_pIn->codecpar->bit_rate;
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
    // G.711 in the recorders' frames of 40 ms: the engine times a block by
    // its first sample, and the sound taken with the first picture then
    // starts within a frame of it.
    if (makers && (t.audio == AUD_G711A || t.audio == AUD_G711U))
        m_nFrameSize = rate / 25;
    // The recorders' readers drop a G.726 frame short of 40 ms, so the sound
    // ends on a whole one.
    if (makers && t.audio == AUD_G726)
        m_nWholeFrame = rate / 25;
    m_nRate = rate;
    m_encFormat = m_pEnc->sample_fmt;
    m_encTb = m_pEnc->time_base;
    m_pOut = avformat_new_stream(oc, nullptr);
    if (!m_pOut || avcodec_parameters_from_context(m_pOut->codecpar, m_pEnc) < 0)
        return RCL_ERR_MEMORY;
    m_pOut->time_base = m_encTb;
    return 0;
}

int32_t AudioTranscoder::Open(AVStream* in, int64_t offset, const ConversionTarget& t, AVFormatContext* oc)
{
    m_pIn = in;
    m_nOffset = offset;
    m_pDecoded = av_frame_alloc();
    m_pFrame = av_frame_alloc();
    m_pPkt = av_packet_alloc();
    if (!m_pDecoded || !m_pFrame || !m_pPkt)
        return RCL_ERR_MEMORY;
    AVChannelLayout inLayout{}; // copying into it first uninits it
    AVSampleFormat inFormat = AV_SAMPLE_FMT_S16;
    int inRate = 0;
    if (in->codecpar->codec_id == AV_CODEC_ID_SIREN) {
        // The maker's G.722.1, decoded by the engine's decoder.
        m_pG7221Dec = std::make_unique<G7221Decoder>();
        const int64_t r = in->codecpar->bit_rate;
        if (!m_pG7221Dec->Open(G7221BitRate(r) ? (int32_t)r : kG7221BitRate))
            return RCL_ERR_CODEC;
        av_channel_layout_default(&inLayout, 1);
        inRate = kG7221Rate;
    } else {
        const AVCodec* dec = avcodec_find_decoder(in->codecpar->codec_id);
        if (!dec)
            return RCL_ERR_CODEC;
        m_pDec = avcodec_alloc_context3(dec);
        if (!m_pDec)
            return RCL_ERR_MEMORY;
        if (avcodec_parameters_to_context(m_pDec, in->codecpar) < 0)
            return RCL_ERR_CODEC;
        m_pDec->pkt_timebase = in->time_base;
        if (avcodec_open2(m_pDec, dec, nullptr) < 0)
            return RCL_ERR_CODEC;
        if (m_pDec->ch_layout.nb_channels > 0)
            av_channel_layout_copy(&inLayout, &m_pDec->ch_layout);
        else
            av_channel_layout_default(&inLayout, 1);
        inFormat = m_pDec->sample_fmt;
        inRate = m_pDec->sample_rate;
    }
    int32_t r = OpenEncoder(t, oc);
    if (r) {
        av_channel_layout_uninit(&inLayout);
        return r;
    }
    AVChannelLayout mono{};
    av_channel_layout_default(&mono, 1);
    const int s = swr_alloc_set_opts2(&m_pSwr, &mono, m_encFormat, m_nRate, &inLayout, inFormat, inRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&mono);
    if (s < 0 || swr_init(m_pSwr) < 0)
        return RCL_ERR_CODEC;
    m_pFifo = av_audio_fifo_alloc(m_encFormat, 1, m_nFrameSize * 2);
    if (!m_pFifo)
        return RCL_ERR_MEMORY;
    return 0;
}

void AudioTranscoder::Start(int64_t ts)
{
    if (m_bStarted)
        return;
    if (ts != AV_NOPTS_VALUE) {
        const double t = (double)(ts - m_nOffset) * av_q2d(m_pIn->time_base);
        m_nNextPts = std::max<int64_t>(0, llround(t * m_nRate));
    }
    m_bStarted = true;
}

int AudioTranscoder::Feed(const AVPacket* pkt)
{
    if (m_pG7221Dec) {
        if (!pkt)
            return 0;
        m_pcm.clear();
        m_pG7221Dec->Decode(pkt->data, (size_t)pkt->size, &m_pcm);
        if (m_pcm.empty())
            return 0;
        Start(pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts);
        const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(m_pcm.data())};
        return Push(planes, (int)m_pcm.size());
    }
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
    Start(f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts);
    return Push((const uint8_t**)f->extended_data, f->nb_samples);
}

int AudioTranscoder::Push(const uint8_t** data, int samples)
{
    const int room = swr_get_out_samples(m_pSwr, samples);
    if (room < 0)
        return room;
    uint8_t* out = nullptr;
    if (av_samples_alloc(&out, nullptr, 1, room + 16, m_encFormat, 0) < 0)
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

// One packet of the speech-codec encoder out of the FIFO, the last one
// filled up with silence.
int AudioTranscoder::EncodeG7221(int have)
{
    constexpr int kSamples = kG7221FramesPerPacket * G7221Encoder::kFrameSamples;
    int16_t samples[kSamples] = {};
    void* planes[1] = {samples};
    av_audio_fifo_read(m_pFifo, planes, std::min(have, kSamples));
    std::vector<uint8_t> packet;
    for (int f = 0; f < kG7221FramesPerPacket; ++f) {
        if (!m_pG7221Enc->Encode(samples + f * G7221Encoder::kFrameSamples, &m_coded))
            return AVERROR_EXTERNAL;
        packet.insert(packet.end(), m_coded.begin(), m_coded.end());
    }
    if (av_new_packet(m_pPkt, (int)packet.size()) < 0)
        return AVERROR(ENOMEM);
    memcpy(m_pPkt->data, packet.data(), packet.size());
    m_pPkt->pts = m_pPkt->dts = m_nNextPts;
    m_pPkt->duration = kSamples;
    m_pPkt->flags |= AV_PKT_FLAG_KEY;
    m_nNextPts += kSamples;
    const int r = m_sink(m_pPkt, m_encTb);
    av_packet_unref(m_pPkt);
    return r;
}

int AudioTranscoder::EncodeFrames(bool last)
{
    const bool smallLast =
        m_pEnc && (m_pEnc->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
    while (av_audio_fifo_size(m_pFifo) >= m_nFrameSize || (last && av_audio_fifo_size(m_pFifo) > 0)) {
        const int have = std::min(av_audio_fifo_size(m_pFifo), m_nFrameSize);
        if (m_pG7221Enc) {
            const int r = EncodeG7221(have);
            if (r < 0)
                return r;
            continue;
        }
        int n = (have < m_nFrameSize && !smallLast) ? m_nFrameSize : have;
        if (have < m_nFrameSize && m_nWholeFrame > 0)
            n = (int)std::min<int64_t>(m_nFrameSize, have + (m_nWholeFrame - (m_nEncoded + have) % m_nWholeFrame) % m_nWholeFrame);
        m_nEncoded += n;
        m_pFrame->nb_samples = n;
        m_pFrame->format = m_encFormat;
        m_pFrame->sample_rate = m_nRate;
        av_channel_layout_copy(&m_pFrame->ch_layout, &m_pEnc->ch_layout);
        if (av_frame_get_buffer(m_pFrame, 0) < 0)
            return AVERROR(ENOMEM);
        if (n > have)
            av_samples_set_silence(m_pFrame->extended_data, 0, n, 1, m_encFormat);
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
        r = m_sink(m_pPkt, m_encTb);
        av_packet_unref(m_pPkt);
        if (r < 0)
            return r;
    }
}

int AudioTranscoder::Finish()
{
    int r = m_pDec ? Feed(nullptr) : 0;
    if (r < 0)
        return r;
    r = Push(nullptr, 0);
    if (r < 0)
        return r;
    r = EncodeFrames(true);
    if (r < 0 || !m_pEnc)
        return r;
    r = avcodec_send_frame(m_pEnc, nullptr);
    if (r < 0 && r != AVERROR_EOF)
        return r;
    return Drain();
}

} // namespace rcl
