// Fuzz target: the repackager's input side. The input starts with the 40-byte
// media header that picks the framing (program or transport stream, RTP
// recording, AVI) and the codecs, as a handle's creation takes it; the rest
// arrives in pieces of sizes drawn from the input, with a restart part way, and
// every access unit handed out is checked to lie in readable memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "input/IUnitSource.h"
#include "source/MediaHeader.h"

namespace {
struct Sink : rmx::IUnitSink {
    size_t units = 0;
    bool OnUnit(rmx::MediaUnit& unit) override
    {
        volatile uint8_t sum = 0;
        if (!unit.data.empty())
            sum ^= unit.data.back();
        for (const rmx::Bytes& n : unit.nals)
            if (!n.empty())
                sum ^= n.back();
        (void)sum;
        return ++units < 100000;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < MEDIA_HEADER_SIZE || ReadMediaTag(data) != MEDIA_TAG_ZQWB)
        return 0;
    MEDIA_HEADER mh;
    ReadMediaHeader(data, &mh);
    rmx::StreamHeader desc;
    desc.systemFormat = mh.wSystemFormat;
    desc.videoCodec = mh.wVideoCodec == 1 ? 0x100 : mh.wVideoCodec;
    desc.audioCodec = mh.wAudioCodec;
    desc.channels = mh.byChannels;
    desc.sampleRate = mh.dwSampleRate;
    if (desc.videoCodec != 0 && desc.videoCodec != rmx::CODEC_H264 && desc.videoCodec != rmx::CODEC_MPEG4)
        return 0;
    Sink sink;
    std::unique_ptr<rmx::IUnitSource> src = rmx::MakeUnitSource(desc, &sink);
    if (!src)
        return 0;
    const uint8_t* body = data + MEDIA_HEADER_SIZE;
    size_t n = size - MEDIA_HEADER_SIZE;
    uint32_t s = uint32_t(n) * 2654435761u | 1;
    size_t restartAt = n / 2 + (s >> 20) % (n / 2 + 1);
    bool restarted = false;
    for (size_t off = 0; off < n;) {
        s = s * 1103515245u + 12345u;
        size_t piece = 1 + (s >> 8) % 16384;
        if (piece > n - off)
            piece = n - off;
        std::vector<uint8_t> part(body + off, body + off + piece);
        if (!src->Input(part.data(), uint32_t(part.size())))
            break;
        off += piece;
        if (!restarted && off >= restartAt) {
            restarted = true;
            if (!src->Restart())
                break;
        }
    }
    return 0;
}
