#pragma once
// A copied video stream's packets through one of libavcodec's bitstream
// filters, for a container that wants another form of the same pictures:
// length-prefixed H.264 as start codes, MPEG-4 and MPEG-2 with their headers
// in band before each key picture.
extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}
#include <cstdint>

#include "PacketSink.h"

namespace rcl {

class StreamFilter {
public:
    StreamFilter() = default;
    ~StreamFilter();
    StreamFilter(const StreamFilter&) = delete;
    StreamFilter& operator=(const StreamFilter&) = delete;

    // The filter that puts a stream into start codes with its headers in
    // band, or null when it already is so (or is of no such codec).
    static const char* InBandFilter(const AVCodecParameters* par);
    // 0 or RCL_ERR_CODEC.
    int32_t Open(const char* name, const AVStream* in);
    // The stream's parameters after the filter (start-code parameter sets).
    const AVCodecParameters* OutParameters() const { return m_pBsf->par_out; }
    // One packet (times in tb), or null at the end to take what the filter
    // holds; every packet out goes to sink. 0 or a negative FFmpeg error.
    int Run(AVPacket* pkt, AVRational tb, const PacketSink& sink);

private:
    AVBSFContext* m_pBsf = nullptr;
};

} // namespace rcl
