#include "StreamFilter.h"

#include "RecastlibApi.h"

namespace rcl {

StreamFilter::~StreamFilter() { av_bsf_free(&m_pBsf); }

const char* StreamFilter::InBandFilter(const AVCodecParameters* par)
{
    // avcC extradata (version byte 1): the pictures' units are length-prefixed.
    if (par->codec_id == AV_CODEC_ID_H264 && par->extradata_size > 0 && par->extradata[0] == 1)
        return "h264_mp4toannexb";
    if (par->codec_id == AV_CODEC_ID_MPEG4 || par->codec_id == AV_CODEC_ID_MPEG2VIDEO)
        return "dump_extra";
    return nullptr;
}

int32_t StreamFilter::Open(const char* name, const AVStream* in)
{
    const AVBitStreamFilter* f = av_bsf_get_by_name(name);
    if (!f || av_bsf_alloc(f, &m_pBsf) < 0 || avcodec_parameters_copy(m_pBsf->par_in, in->codecpar) < 0)
        return RCL_ERR_CODEC;
    m_pBsf->time_base_in = in->time_base;
    return av_bsf_init(m_pBsf) < 0 ? RCL_ERR_CODEC : 0;
}

int StreamFilter::Run(AVPacket* pkt, AVRational tb, const PacketSink& sink)
{
    if (pkt)
        av_packet_rescale_ts(pkt, tb, m_pBsf->time_base_in);
    if (av_bsf_send_packet(m_pBsf, pkt) < 0)
        return 0; // a damaged packet is left out, as a player would
    AVPacket* out = av_packet_alloc();
    if (!out)
        return AVERROR(ENOMEM);
    int r = 0;
    while (r >= 0 && av_bsf_receive_packet(m_pBsf, out) == 0) {
        // A unit the filter made empty carries no picture.
        if (out->size > 0)
            r = sink(out, m_pBsf->time_base_out);
        av_packet_unref(out);
    }
    av_packet_free(&out);
    return r;
}

} // namespace rcl
