/*
 * Reopens a finished file with libavformat, reads its packets without decoding them, and compares
 * them with what the caller says was written. One pass gathers the picture times and the sound's
 * outer bounds in microseconds. The picture counts are compared first; times and sound follow only
 * when withTimes is set. False means either that the file could not be read or that it differs.
 */
#include "OutputCheck.h"

extern "C" {
#include <libavformat/avformat.h>
}
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "ClipTrace.h"
#include "DamageHook.h"

namespace {

// Streams count in their own time_base, so times are brought to microseconds before they are
// compared: 3600 ticks of 1/90000 become 40000.
constexpr AVRational kUs = {1, 1000000};
// Rounding of the target's clock (90 kHz, or the MP4 track's scale).
constexpr int64_t kTimeSlackUs = 1000;
// A sound frame more or less, as muxers group sound samples.
constexpr int64_t kAudioSlackUs = 100000;

} // namespace

bool CheckWrittenCopy(const std::string& path, const std::vector<int64_t>& videoTimes, int64_t audioUs,
                      bool withTimes)
{
    if (DamageHook() == kDamageTruncate) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && truncate(path.c_str(), st.st_size / 2) != 0)
            return false;
    }
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return false;
    // From here on a failure is kept in ok instead of returned, so that the packet and the context
    // are freed on one path below.
    bool ok = avformat_find_stream_info(ic, nullptr) >= 0;
    const int v = ok ? av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    const int a = ok ? av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
    std::vector<int64_t> got;
    int64_t audioFirst = INT64_MAX, audioEnd = INT64_MIN;
    AVPacket* pkt = av_packet_alloc();
    ok = ok && v >= 0 && pkt;
    while (ok && av_read_frame(ic, pkt) >= 0) {
        const AVStream* st = ic->streams[pkt->stream_index];
        const int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (pkt->flags & AV_PKT_FLAG_DISCARD) {
            // Held back by the container's edit list: not shown, so missing.
        } else if (pkt->stream_index == v) {
            // A picture without a time is still counted, which is all a raw stream needs; it fails
            // the check only under withTimes.
            got.push_back(t == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(t, st->time_base, kUs));
        } else if (pkt->stream_index == a && t != AV_NOPTS_VALUE) {
            const int64_t at = av_rescale_q(t, st->time_base, kUs);
            audioFirst = std::min(audioFirst, at);
            audioEnd = std::max(audioEnd, at + av_rescale_q(pkt->duration, st->time_base, kUs));
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ic);
    if (!ok || got.size() != videoTimes.size()) {
        ClipTrace("check: %zu pictures read back of %zu written", got.size(), videoTimes.size());
        return false;
    }
    if (withTimes) {
        // The container may move the whole time line (an edit list, a start
        // offset): times are compared from the first picture shown.
        std::vector<int64_t> want = videoTimes;
        // Packets arrive in decode order, which differs from the order shown when there are B
        // pictures, so both lists are sorted before they are paired.
        std::sort(want.begin(), want.end());
        if (std::find(got.begin(), got.end(), AV_NOPTS_VALUE) != got.end())
            return false;
        std::sort(got.begin(), got.end());
        for (size_t i = 0; i < got.size(); ++i) {
            // Pictures read at 80000 and 120000 match ones written at 0 and 40000, as both lists
            // become 0 and 40000. Equal neighbours fail even where the slack would let them pass.
            if (std::llabs((got[i] - got[0]) - (want[i] - want[0])) > kTimeSlackUs ||
                (i > 0 && got[i] == got[i - 1])) {
                ClipTrace("check: picture %zu at %lld us, written at %lld us", i, (long long)(got[i] - got[0]),
                          (long long)(want[i] - want[0]));
                return false;
            }
        }
        if (audioUs > 0) {
            // With no timed sound packet the bounds keep their starting extremes; the test gives 0
            // then and avoids an overflowing subtraction.
            const int64_t audioGot = audioEnd > audioFirst ? audioEnd - audioFirst : 0;
            if (std::llabs(audioGot - audioUs) > kAudioSlackUs) {
                ClipTrace("check: %lld us of sound read back of %lld us written", (long long)audioGot,
                          (long long)audioUs);
                return false;
            }
        }
    }
    return true;
}
