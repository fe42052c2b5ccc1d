#include "IntervoxAvCodec.h"

#include <cmath>
#include <cstring>
#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "Intervox.h"

namespace intervox {

namespace {

constexpr size_t kBlockSamples = kCaptureBlockBytes / 2;
constexpr size_t kMaxAdtsBytes = 1020;

int16_t Clip(double v)
{
    const long r = std::lround(v);
    return static_cast<int16_t>(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
}

// 16 kHz to 32 kHz: every sample followed by one interpolated by a
// windowed-sinc half-band filter; the history runs across blocks.
class Upsampler {
public:
    Upsampler()
    {
        for (int i = 0; i < kTaps; ++i) {
            const double n = i - (kTaps - 1) / 2.0;  // half-integer offsets from the centre
            const double window = 0.54 - 0.46 * std::cos(2 * M_PI * (i + 0.5) / kTaps);
            m_taps[i] = std::sin(M_PI * 0.95 * n) / (M_PI * n) * window;
        }
        double sum = 0;
        for (double t : m_taps) {
            sum += t;
        }
        for (double& t : m_taps) {
            t /= sum;
        }
    }
    void Run(const int16_t* in, size_t count, std::vector<int16_t>& out)
    {
        for (size_t i = 0; i < count; ++i) {
            std::memmove(m_hist, m_hist + 1, (kTaps - 1) * sizeof(int16_t));
            m_hist[kTaps - 1] = in[i];
            double acc = 0;
            for (int k = 0; k < kTaps; ++k) {
                acc += m_taps[k] * m_hist[k];
            }
            // The filter's centre lies between two history samples.
            out.push_back(m_hist[kTaps / 2 - 1]);
            out.push_back(Clip(acc));
        }
    }

private:
    static constexpr int kTaps = 32;
    double m_taps[kTaps];
    int16_t m_hist[kTaps] = {};
};

// FFmpeg's libraries keep state built on first use that their unload does not
// give back; this library is loaded and unloaded with each intercom user, so
// libavcodec stays once it was used.
void KeepCodecLibrary()
{
    static const bool kept = [] {
        Dl_info info;
        if (dladdr(reinterpret_cast<void*>(&avcodec_open2), &info) != 0 && info.dli_fname != nullptr) {
            dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return true;
    }();
    (void)kept;
}

int SampleRateIndex(int rate) { return rate == 32000 ? 5 : rate == 16000 ? 8 : 15; }

// The 7-byte ADTS header of an AAC-LC mono frame without CRC.
void AdtsHeader(uint8_t* h, int rate, size_t payload)
{
    const size_t total = payload + 7;
    h[0] = 0xFF;
    h[1] = 0xF1;  // MPEG-4, layer 0, no CRC
    h[2] = static_cast<uint8_t>((1 << 6) | (SampleRateIndex(rate) << 2) | 0);  // LC, rate, channel config high bit
    h[3] = static_cast<uint8_t>((1 << 6) | ((total >> 11) & 0x03));           // one channel
    h[4] = static_cast<uint8_t>((total >> 3) & 0xFF);
    h[5] = static_cast<uint8_t>(((total & 0x07) << 5) | 0x1F);
    h[6] = 0xFC;
}

class AvEncoder : public FrameEncoder {
public:
    AvEncoder(int32_t type) : m_type(type)
    {
        KeepCodecLibrary();
        const bool mp2 = type == INTERVOX_TYPE_MP2;
        m_rate = type == INTERVOX_TYPE_AAC32K ? 32000 : 16000;
        const AVCodec* codec = avcodec_find_encoder(mp2 ? AV_CODEC_ID_MP2 : AV_CODEC_ID_AAC);
        if (codec == nullptr || (m_ctx = avcodec_alloc_context3(codec)) == nullptr) {
            return;
        }
        m_ctx->sample_rate = m_rate;
        av_channel_layout_default(&m_ctx->ch_layout, 1);
        m_ctx->bit_rate = mp2 ? 64000 : (m_rate == 32000 ? 48000 : 32000);
        m_ctx->sample_fmt = mp2 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
        m_ctx->flags |= AV_CODEC_FLAG_BITEXACT;
        if (avcodec_open2(m_ctx, codec, nullptr) < 0) {
            avcodec_free_context(&m_ctx);
            return;
        }
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
    }
    ~AvEncoder() override
    {
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        avcodec_free_context(&m_ctx);
    }
    bool Ok() const { return m_ctx != nullptr && m_frame != nullptr && m_packet != nullptr; }

    bool Encode(const int16_t* block, Emit emit) override
    {
        if (m_rate == 32000) {
            m_up.Run(block, kBlockSamples, m_pending);
        } else {
            m_pending.insert(m_pending.end(), block, block + kBlockSamples);
        }
        const size_t n = static_cast<size_t>(m_ctx->frame_size);
        size_t at = 0;
        for (; m_pending.size() - at >= n; at += n) {
            if (!SendFrame(m_pending.data() + at, n, emit)) {
                return false;
            }
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(at));
        return true;
    }

private:
    bool SendFrame(const int16_t* samples, size_t n, const Emit& emit)
    {
        av_frame_unref(m_frame);
        m_frame->nb_samples = static_cast<int>(n);
        m_frame->format = m_ctx->sample_fmt;
        m_frame->sample_rate = m_rate;
        if (av_channel_layout_copy(&m_frame->ch_layout, &m_ctx->ch_layout) < 0 || av_frame_get_buffer(m_frame, 0) < 0) {
            return false;
        }
        if (m_ctx->sample_fmt == AV_SAMPLE_FMT_S16) {
            std::memcpy(m_frame->data[0], samples, n * 2);
        } else {
            auto* f = reinterpret_cast<float*>(m_frame->data[0]);
            for (size_t i = 0; i < n; ++i) {
                f[i] = static_cast<float>(samples[i]) / 32768.0f;
            }
        }
        m_frame->pts = m_pts;
        m_pts += static_cast<int64_t>(n);
        if (avcodec_send_frame(m_ctx, m_frame) < 0) {
            return false;
        }
        while (avcodec_receive_packet(m_ctx, m_packet) == 0) {
            EmitPacket(m_packet->data, static_cast<size_t>(m_packet->size), emit);
            av_packet_unref(m_packet);
        }
        return true;
    }
    void EmitPacket(const uint8_t* data, size_t size, const Emit& emit)
    {
        if (m_type == INTERVOX_TYPE_MP2) {
            emit(data, size);
            return;
        }
        if (size + 7 > kMaxAdtsBytes) {
            return;  // beyond a device frame: dropped, as a lost frame
        }
        uint8_t frame[kMaxAdtsBytes];
        AdtsHeader(frame, m_rate, size);
        std::memcpy(frame + 7, data, size);
        emit(frame, size + 7);
    }

    int32_t m_type;
    int m_rate = 16000;
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int64_t m_pts = 0;
    std::vector<int16_t> m_pending;
    Upsampler m_up;
};

class AvDecoder : public FrameDecoder {
public:
    explicit AvDecoder(int32_t type)
    {
        KeepCodecLibrary();
        const AVCodec* codec = avcodec_find_decoder(type == INTERVOX_TYPE_MP2 ? AV_CODEC_ID_MP2 : AV_CODEC_ID_AAC);
        if (codec == nullptr || (m_ctx = avcodec_alloc_context3(codec)) == nullptr) {
            return;
        }
        m_ctx->flags |= AV_CODEC_FLAG_BITEXACT;
        if (avcodec_open2(m_ctx, codec, nullptr) < 0) {
            avcodec_free_context(&m_ctx);
            return;
        }
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
    }
    ~AvDecoder() override
    {
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        avcodec_free_context(&m_ctx);
    }
    bool Ok() const { return m_ctx != nullptr && m_frame != nullptr && m_packet != nullptr; }

    bool Decode(const uint8_t* frame, size_t length, std::vector<int16_t>& pcm) override
    {
        if (av_new_packet(m_packet, static_cast<int>(length)) < 0) {
            return false;
        }
        std::memcpy(m_packet->data, frame, length);
        const int sent = avcodec_send_packet(m_ctx, m_packet);
        av_packet_unref(m_packet);
        if (sent < 0) {
            return false;
        }
        bool any = false;
        while (avcodec_receive_frame(m_ctx, m_frame) == 0) {
            const int n = m_frame->nb_samples;
            switch (m_frame->format) {
            case AV_SAMPLE_FMT_S16:
            case AV_SAMPLE_FMT_S16P: {
                const auto* s = reinterpret_cast<const int16_t*>(m_frame->data[0]);
                pcm.insert(pcm.end(), s, s + n);
                break;
            }
            case AV_SAMPLE_FMT_FLT:
            case AV_SAMPLE_FMT_FLTP: {
                const auto* f = reinterpret_cast<const float*>(m_frame->data[0]);
                for (int i = 0; i < n; ++i) {
                    pcm.push_back(Clip(static_cast<double>(f[i]) * 32768.0));
                }
                break;
            }
            default:
                break;
            }
            av_frame_unref(m_frame);
            any = true;
        }
        return any;
    }

private:
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
};

}  // namespace

std::unique_ptr<FrameEncoder> CreateAvEncoder(int32_t type)
{
    std::unique_ptr<AvEncoder> e(new AvEncoder(type));
    return e->Ok() ? std::move(e) : nullptr;
}

std::unique_ptr<FrameDecoder> CreateAvDecoder(int32_t type)
{
    std::unique_ptr<AvDecoder> d(new AvDecoder(type));
    return d->Ok() ? std::move(d) : nullptr;
}

}  // namespace intervox
