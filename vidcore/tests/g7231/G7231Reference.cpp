#include "G7231Reference.h"

#include "audiodec/g7231/G7231Dec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

const size_t kSizes[4] = {24, 20, 4, 1};

class BitWriter {
public:
    explicit BitWriter(size_t bytes) : m_b(bytes, 0) {}
    void Put(uint32_t v, int bits)
    {
        for (int i = 0; i < bits; ++i, ++m_at)
            if ((v >> i) & 1u)
                m_b[m_at >> 3] = static_cast<uint8_t>(m_b[m_at >> 3] | (1u << (m_at & 7)));
    }
    Bytes Take() { return m_b; }

private:
    Bytes m_b;
    size_t m_at = 0;
};

class BitReader {
public:
    explicit BitReader(const Bytes& b) : m_b(b) {}
    uint32_t Get(int bits)
    {
        uint32_t v = 0;
        for (int i = 0; i < bits; ++i, ++m_at)
            if (m_at < m_b.size() * 8)
                v |= static_cast<uint32_t>((m_b[m_at >> 3] >> (m_at & 7)) & 1) << i;
        return v;
    }

private:
    const Bytes& m_b;
    size_t m_at = 0;
};

const int kPosBits63[4] = {16, 14, 16, 14};
const int kSignBits63[4] = {6, 5, 6, 5};

} // namespace

Bytes ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(SUITE_FIXTURE_DIR) + "/g7231/" + name, std::ios::binary);
    if (!in)
        throw std::runtime_error("missing fixture " + name);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<Bytes> SplitFrames(const Bytes& stream)
{
    std::vector<Bytes> out;
    for (size_t at = 0; at < stream.size();) {
        const size_t n = kSizes[stream[at] & 3];
        if (at + n > stream.size())
            break;
        out.emplace_back(stream.begin() + long(at), stream.begin() + long(at + n));
        at += n;
    }
    return out;
}

Bytes Join(const std::vector<Bytes>& frames)
{
    Bytes s;
    for (const Bytes& f : frames)
        s.insert(s.end(), f.begin(), f.end());
    return s;
}

std::vector<int16_t> DecodeReference(const std::vector<Bytes>& frames)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_G723_1);
    if (codec == nullptr)
        throw std::runtime_error("FFmpeg has no g723_1 decoder");
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 8000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "postfilter", "1", 0);
    if (avcodec_open2(ctx, codec, &opts) < 0)
        throw std::runtime_error("cannot open FFmpeg's g723_1 decoder");
    av_dict_free(&opts);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<int16_t> out;
    for (const Bytes& f : frames) {
        av_new_packet(pkt, int(f.size()));
        std::memcpy(pkt->data, f.data(), f.size());
        if (avcodec_send_packet(ctx, pkt) < 0)
            throw std::runtime_error("FFmpeg refused a frame");
        av_packet_unref(pkt);
        while (avcodec_receive_frame(ctx, frame) == 0) {
            const int16_t* s = reinterpret_cast<const int16_t*>(frame->data[0]);
            out.insert(out.end(), s, s + frame->nb_samples);
            av_frame_unref(frame);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

FrameFields ParseFields(const Bytes& frame)
{
    FrameFields f;
    BitReader r(frame);
    f.kind = int(r.Get(2));
    if (f.kind == 3)
        return f;
    f.lsp = r.Get(24);
    if (f.kind == 2) {
        f.sidGain = int(r.Get(6));
        return f;
    }
    for (int h = 0; h < 2; ++h) {
        f.lagCode[h] = int(r.Get(7));
        f.lagOffset[h] = int(r.Get(2));
    }
    for (int& g : f.gain)
        g = int(r.Get(12));
    for (int& g : f.grid)
        g = int(r.Get(1));
    if (f.kind == 0) {
        r.Get(1);
        f.combined = int(r.Get(13));
        for (int i = 0; i < 4; ++i)
            f.pos[i] = r.Get(kPosBits63[i]);
        for (int i = 0; i < 4; ++i)
            f.sign[i] = int(r.Get(kSignBits63[i]));
    } else {
        for (uint32_t& p : f.pos)
            p = r.Get(12);
        for (int& s : f.sign)
            s = int(r.Get(4));
    }
    return f;
}

Bytes PackFields(const FrameFields& f)
{
    BitWriter w(kSizes[f.kind & 3]);
    w.Put(uint32_t(f.kind), 2);
    if (f.kind == 3)
        return w.Take();
    w.Put(f.lsp, 24);
    if (f.kind == 2) {
        w.Put(uint32_t(f.sidGain), 6);
        return w.Take();
    }
    for (int h = 0; h < 2; ++h) {
        w.Put(uint32_t(f.lagCode[h]), 7);
        w.Put(uint32_t(f.lagOffset[h]), 2);
    }
    for (int g : f.gain)
        w.Put(uint32_t(g), 12);
    for (int g : f.grid)
        w.Put(uint32_t(g), 1);
    if (f.kind == 0) {
        w.Put(0, 1);
        w.Put(uint32_t(f.combined), 13);
        for (int i = 0; i < 4; ++i)
            w.Put(f.pos[i], kPosBits63[i]);
        for (int i = 0; i < 4; ++i)
            w.Put(uint32_t(f.sign[i]), kSignBits63[i]);
    } else {
        for (uint32_t p : f.pos)
            w.Put(p, 12);
        for (int s : f.sign)
            w.Put(uint32_t(s), 4);
    }
    return w.Take();
}

OurDecoder::OurDecoder(int bitRate)
{
    AUDIODEC_PARAM param{};
    param.nBitRate = bitRate;
    AUDIODEC_MEMTAB mem{};
    if (G7231DEC_GetMemSize(&param, &mem) != AUDIODEC_OK || mem.nSize != sizeof block)
        throw std::runtime_error("unexpected work block");
    std::memset(block, 0xA5, sizeof block);  // Create must clear it
    mem.pBase = block;
    if (G7231DEC_Create(&param, &mem, &handle) != AUDIODEC_OK)
        throw std::runtime_error("create failed");
}

uint32_t OurDecoder::Call(const uint8_t* in, uint32_t len, int16_t* out, uint32_t* consumed, uint32_t* produced)
{
    AUDIODEC_IO io{};
    io.pInput = in;
    io.nInputLen = len;
    io.pOutput = out;
    const uint32_t r = G7231DEC_Decode(handle, &io);
    *consumed = io.nConsumed;
    *produced = io.nProduced;
    return r;
}

std::vector<int16_t> OurDecoder::DecodeAll(const Bytes& stream)
{
    std::vector<int16_t> pcm;
    for (size_t at = 0; at < stream.size();) {
        int16_t out[240];
        uint32_t used = 0, made = 0;
        if (Call(stream.data() + at, uint32_t(stream.size() - at), out, &used, &made) != AUDIODEC_OK || used == 0)
            break;
        pcm.insert(pcm.end(), out, out + made / 2);
        at += used;
    }
    return pcm;
}
