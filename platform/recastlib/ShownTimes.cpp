#include "ShownTimes.h"

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <algorithm>

#include "AvInput.h"

namespace rcl {
namespace {

// How many packets are read to learn whether the stream times them.
constexpr int kProbePackets = 8;

// The decode index of each picture, in the order they are shown.
bool DecodeOrder(AVFormatContext* ic, int index, std::vector<int64_t>* dts, std::vector<int64_t>* shown)
{
    const AVStream* st = ic->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = dec && pkt && frame && avcodec_parameters_to_context(dec, st->codecpar) >= 0 &&
              avcodec_open2(dec, codec, nullptr) >= 0;
    auto take = [&] {
        while (avcodec_receive_frame(dec, frame) == 0) {
            shown->push_back(frame->pts);
            av_frame_unref(frame);
        }
    };
    bool timed = false;
    while (ok && av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == index) {
            if (pkt->pts != AV_NOPTS_VALUE && (int)dts->size() < kProbePackets)
                timed = true;
            if (timed) {
                av_packet_unref(pkt);
                break;
            }
            dts->push_back(pkt->dts);
            // The decode index rides through the decoder's reordering.
            pkt->pts = (int64_t)dts->size() - 1;
            pkt->dts = AV_NOPTS_VALUE;
            if (avcodec_send_packet(dec, pkt) >= 0)
                take();
        }
        av_packet_unref(pkt);
    }
    if (ok && !timed && avcodec_send_packet(dec, nullptr) >= 0)
        take();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    return ok && !timed;
}

} // namespace

std::vector<int64_t> ShownTimes(const char* path, int streamIndex)
{
    AvInput in;
    if (in.Open(path) || !in.Context() || streamIndex < 0 || streamIndex >= (int)in.Context()->nb_streams)
        return {};
    for (unsigned i = 0; i < in.Context()->nb_streams; ++i)
        in.Context()->streams[i]->discard = (int)i == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    std::vector<int64_t> dts, shown;
    if (!DecodeOrder(in.Context(), streamIndex, &dts, &shown) || dts.size() < 2 || dts[0] == AV_NOPTS_VALUE)
        return {};
    // The decode times are one slot a picture; a shown picture takes the slot
    // of its place, moved on by the most any picture is shown ahead of it.
    const int64_t step = std::max<int64_t>(1, (dts.back() - dts.front()) / (int64_t)(dts.size() - 1));
    int64_t lead = 0;
    for (size_t k = 0; k < shown.size(); ++k)
        if (shown[k] >= 0 && shown[k] < (int64_t)dts.size())
            lead = std::max<int64_t>(lead, shown[k] - (int64_t)k);
    std::vector<int64_t> pts(dts.size(), AV_NOPTS_VALUE);
    for (size_t k = 0; k < shown.size(); ++k)
        if (shown[k] >= 0 && shown[k] < (int64_t)dts.size() && pts[shown[k]] == AV_NOPTS_VALUE)
            pts[shown[k]] = dts.front() + ((int64_t)k + lead) * step;
    // Pictures the decoder did not show keep a time of their own after the rest.
    int64_t last = dts.front() + ((int64_t)shown.size() + lead) * step;
    for (int64_t& t : pts)
        if (t == AV_NOPTS_VALUE)
            t = last += step;
    return pts;
}

} // namespace rcl
