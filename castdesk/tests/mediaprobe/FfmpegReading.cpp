// FFmpeg's reading of a fixture, in this process: the calls ffprobe makes (open, find the
// stream information) and the fields of its -show_streams -show_format under the same flat
// names. One ffprobe process per file costs more than all of the probe's tests.
#include <cstdio>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "ProbeFixtures.h"

namespace probetest {
namespace {

// Opens a media file with libavformat and flattens its container name, duration, brand and
// per-stream codec parameters into a map of strings. ReadWithFfmpeg walks the format context once,
// and Seconds turns tick counts into decimal text for the durations. A file that cannot be opened
// or analysed gives an empty map, which callers can test for. Durations, bit rates and frame
// counts that FFmpeg does not know are left out, so an absent key means unknown.
std::string Seconds(int64_t ticks, AVRational base) {
    char text[64];
    snprintf(text, sizeof text, "%f", double(ticks) * av_q2d(base));
    return text;
}

}  // namespace

FfprobeReading ReadWithFfmpeg(const std::string& path) {
    FfprobeReading r;
    AVFormatContext* fmt = nullptr;
    av_log_set_level(AV_LOG_QUIET);
    // On failure avformat_open_input frees the context itself and leaves the pointer null, so this
    // exit needs no close; the next one does.
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) != 0) return r;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        avformat_close_input(&fmt);
        return r;
    }
    auto& v = r.values;
    v["format_format_name"] = fmt->iformat->name;
    // The container's duration counts in AV_TIME_BASE units, so 2500000 gives "2.500000"; stream
    // durations count in each stream's own time_base.
    if (fmt->duration != AV_NOPTS_VALUE) v["format_duration"] = Seconds(fmt->duration, AVRational{1, AV_TIME_BASE});
    if (const AVDictionaryEntry* brand = av_dict_get(fmt->metadata, "major_brand", nullptr, 0))
        v["format_tags_major_brand"] = brand->value;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        const AVCodecParameters* par = st->codecpar;
        const std::string key = "streams_stream_" + std::to_string(i) + "_";
        if (const AVCodecDescriptor* d = avcodec_descriptor_get(par->codec_id)) v[key + "codec_name"] = d->name;
        if (const char* type = av_get_media_type_string(par->codec_type)) v[key + "codec_type"] = type;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            v[key + "width"] = std::to_string(par->width);
            v[key + "height"] = std::to_string(par->height);
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            v[key + "sample_rate"] = std::to_string(par->sample_rate);
            v[key + "channels"] = std::to_string(par->ch_layout.nb_channels);
            v[key + "bits_per_sample"] = std::to_string(av_get_bits_per_sample(par->codec_id));
        }
        v[key + "r_frame_rate"] = std::to_string(st->r_frame_rate.num) + "/" + std::to_string(st->r_frame_rate.den);
        if (par->bit_rate > 0) v[key + "bit_rate"] = std::to_string(par->bit_rate);
        if (st->nb_frames > 0) v[key + "nb_frames"] = std::to_string(st->nb_frames);
        if (st->duration != AV_NOPTS_VALUE) v[key + "duration"] = Seconds(st->duration, st->time_base);
    }
    // This frees the streams and the metadata, so it comes after the last field has been copied
    // into the map.
    avformat_close_input(&fmt);
    return r;
}

}  // namespace probetest
