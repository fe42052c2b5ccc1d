// Fuzz target: the 40-byte media header in all its forms and the stream-type
// probe over the bytes behind it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "source/MediaHeader.h"
#include "source/StreamProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> in(data, data + size);
    MEDIA_HEADER_DESC desc{};
    ReadMediaHeaderDesc(in.data(), uint32_t(in.size()), &desc);
    if (size >= MEDIA_HEADER_SIZE) {
        MEDIA_HEADER h{};
        ReadMediaHeader(in.data(), &h);
        MEDIA_HEADER_OLD o{};
        ReadMediaHeaderOld(in.data(), &o);
        OlderTagVideoCodec(ReadMediaTag(in.data()));
    }
    STREAM_PROBE_INFO info{};
    StreamProbe_Buffer(in.data(), uint32_t(in.size()), &info);
    STREAM_PROBE_INFO part{};
    ProbeHeader(in.data(), uint32_t(in.size()), &part);
    ProbeTransportStream(in.data(), uint32_t(in.size()), &part);
    ProbeProgramStream(in.data(), uint32_t(in.size()), &part);
    return 0;
}
