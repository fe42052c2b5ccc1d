// FFmpeg's decode of the G.722.1 the recorders carry, for the tests that
// check it.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace rt {

// FFmpeg's G.722.1 decoder, frame by frame: it reads the bits in byte
// order, so each 16-bit word's bytes are swapped. 16-bit PCM at 16 kHz.
inline std::vector<uint8_t> SirenDecode(const std::vector<uint8_t>& coded)
{
    std::vector<uint8_t> out;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_SIREN);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!ctx)
        return out;
    ctx->sample_rate = 16000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        for (size_t at = 0; at + 40 <= coded.size(); at += 40) {
            if (av_new_packet(pkt, 40) < 0)
                break;
            for (size_t i = 0; i < 40; i += 2) {
                pkt->data[i] = coded[at + i + 1];
                pkt->data[i + 1] = coded[at + i];
            }
            const int sent = avcodec_send_packet(ctx, pkt);
            av_packet_unref(pkt);
            if (sent < 0)
                break;
            while (avcodec_receive_frame(ctx, frame) == 0) {
                const float* f = reinterpret_cast<const float*>(frame->data[0]);
                for (int i = 0; i < frame->nb_samples; ++i) {
                    const int16_t v = (int16_t)std::lround(std::min(std::max(f[i] * 32768.0f, -32768.0f), 32767.0f));
                    out.push_back((uint8_t)(v & 0xFF));
                    out.push_back((uint8_t)((uint16_t)v >> 8));
                }
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

} // namespace rt
