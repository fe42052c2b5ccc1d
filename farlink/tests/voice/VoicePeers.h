// What the talk tests share: files, PCM, and the peers no one here wrote
// (spandsp's G.711 and G.726, FFmpeg's siren decoder), the wideband encoder
// for the device's audio, and the correlation after a delay.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}
#include <gtest/gtest.h>
#include <spandsp.h>

#include "base/codec/CodecWrapper.h"

namespace voicetest {

using Bytes = std::vector<uint8_t>;
using Pcm = std::vector<int16_t>;

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline Pcm AsPcm(const Bytes& b)
{
    Pcm p(b.size() / 2);
    std::memcpy(p.data(), b.data(), p.size() * 2);
    return p;
}

inline Pcm SirenDecode(const Bytes& coded)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_SIREN);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 16000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    EXPECT_EQ(0, avcodec_open2(ctx, codec, nullptr));
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    Pcm out;
    for (size_t at = 0; at + 40 <= coded.size(); at += 40) {
        av_new_packet(pkt, 40);
        for (size_t i = 0; i < 40; ++i) {
            pkt->data[i] = coded[at + (i ^ 1)];
        }
        avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        while (avcodec_receive_frame(ctx, frame) == 0) {
            const float* s = reinterpret_cast<const float*>(frame->data[0]);
            for (int i = 0; i < frame->nb_samples; ++i) {
                out.push_back(static_cast<int16_t>(std::lround(std::clamp(s[i] * 32768.0f, -32768.0f, 32767.0f))));
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

// spandsp's G.726 at 16 kbit/s, at this codec's scaling (it writes 4R, the talk plays 2R).
inline Pcm SpandspG726Decode(const Bytes& code)
{
    g726_state_t* s = g726_init(nullptr, 16000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    Pcm out(code.size() * 4 + 8);
    out.resize(static_cast<size_t>(g726_decode(s, out.data(), code.data(), static_cast<int>(code.size()))));
    g726_free(s);
    for (int16_t& v : out) {
        v = static_cast<int16_t>(v >> 1);
    }
    return out;
}

inline Bytes SpandspG726Encode(const Pcm& pcm)
{
    g726_state_t* s = g726_init(nullptr, 16000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    Bytes out(pcm.size() / 4 + 8);
    out.resize(static_cast<size_t>(g726_encode(s, out.data(), pcm.data(), static_cast<int>(pcm.size()))));
    g726_free(s);
    return out;
}

inline Pcm PeerDecode(uint32_t type, const Bytes& code)
{
    Pcm out;
    switch (type) {
    case 1: for (uint8_t b : code) out.push_back(ulaw_to_linear(b)); break;
    case 2: for (uint8_t b : code) out.push_back(alaw_to_linear(b)); break;
    case 6: out = SpandspG726Decode(code); break;
    default: out = SirenDecode(code); break;
    }
    return out;
}

// The device's audio: the source coded by spandsp (G.711, G.726) or by the
// wideband encoder (no outside encoder exists here), cut into wire frames.
inline Bytes DeviceCode(uint32_t type, const Pcm& source)
{
    Bytes out;
    switch (type) {
    case 1: for (int16_t s : source) out.push_back(linear_to_ulaw(s)); break;
    case 2: for (int16_t s : source) out.push_back(linear_to_alaw(s)); break;
    case 6: {
        // spandsp takes the 14-bit sample as the codec does.
        Pcm scaled(source.size());
        for (size_t i = 0; i < source.size(); ++i) scaled[i] = static_cast<int16_t>((source[i] >> 2) << 2);
        out = SpandspG726Encode(scaled);
        break;
    }
    default: {
        const intptr_t enc = CodecInitG722Encoder();
        for (size_t at = 0; at + 640 <= source.size(); at += 640) {
            uint8_t code[80];
            EXPECT_EQ(1, CodecEncodeG722Frame(enc, reinterpret_cast<const uint8_t*>(&source[at]), code));
            out.insert(out.end(), code, code + 80);
        }
        CodecReleaseG722Encoder(enc);
    }
    }
    return out;
}

// The best normalised correlation over shifts of up to maxShift samples
// either way: a codec delays its decode, and blocks captured before a talk's
// send thread runs are not sent, which makes the decode start later in the source.
inline double BestCorrelation(const Pcm& source, const Pcm& decoded, size_t maxShift)
{
    double best = -1;
    const long limit = static_cast<long>(maxShift);
    for (long d = -limit; d <= limit; ++d) {
        double xy = 0, xx = 0, yy = 0;
        for (long i = std::max(0L, -d); i < static_cast<long>(source.size()) && i + d < static_cast<long>(decoded.size());
             ++i) {
            const double x = source[static_cast<size_t>(i)], y = decoded[static_cast<size_t>(i + d)];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
    }
    return best;
}

// FFmpeg's decode of whole frames, one packet each (MP2, AAC in ADTS).
inline Pcm FfmpegDecode(AVCodecID id, const std::vector<Bytes>& frames)
{
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    EXPECT_EQ(0, avcodec_open2(ctx, codec, nullptr));
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    Pcm out;
    for (const Bytes& f : frames) {
        av_new_packet(pkt, static_cast<int>(f.size()));
        std::memcpy(pkt->data, f.data(), f.size());
        avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        while (avcodec_receive_frame(ctx, frame) == 0) {
            for (int i = 0; i < frame->nb_samples; ++i) {
                if (frame->format == AV_SAMPLE_FMT_S16 || frame->format == AV_SAMPLE_FMT_S16P) {
                    out.push_back(reinterpret_cast<const int16_t*>(frame->data[0])[i]);
                } else {
                    const float v = reinterpret_cast<const float*>(frame->data[0])[i];
                    out.push_back(static_cast<int16_t>(std::lround(std::clamp(v * 32768.0f, -32768.0f, 32767.0f))));
                }
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

// 16 kHz speech at 8 kHz by pairs, near enough for a correlation.
inline Pcm Halved(const Pcm& s)
{
    Pcm out;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        out.push_back(static_cast<int16_t>((s[i] + s[i + 1]) / 2));
    }
    return out;
}

}  // namespace voicetest
