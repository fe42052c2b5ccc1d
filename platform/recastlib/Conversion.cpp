/*
 * Turns a source into a new file, copying or re-encoding its video and audio. Prepare or
 * PreparePushed picks the reader, and PrepareOutput settles copy or transcoder for each stream
 * before any header is written. Run drives Pump, which hands packets to WriteCopy or to a
 * transcoder's Feed; both ways meet in WriteOut, which feeds m_pTs or the muxer. Cancel and
 * SetPaused reach the running loop through m_mx and m_cv, while state, progress and failure are
 * atomics. CloseOutput decides the outcome by renaming or removing the part file.
 */
#include "Conversion.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "AudioTranscoder.h"
#include "CodecCodes.h"
#include "FileProbe.h"
#include "MakerInput.h"
#include "RecastlibApi.h"
#include "Trace.h"
#include "OrvOutput.h"
#include "PsOutput.h"
#include "RtpOutput.h"
#include "ShownTimes.h"
#include "StreamFilter.h"
#include "TsOutput.h"
#include "VideoTranscoder.h"

namespace rcl {
namespace {

// Below 1.0 until the output stands under its name.
constexpr float kMaxRunningProgress = 0.999f;

// Codecs whose bit rate follows from the sample rate.
bool FixedRateAudio(int32_t code)
{
    // For these PrepareAudio ignores a requested bit rate, as it could not be met by encoding
    // again.
    return code == AUD_G711A || code == AUD_G711U || code == AUD_G726 || code == AUD_G7221 || code == AUD_PCM;
}

// Containers our own writers write (the maker's group stream, program and
// transport streams, RTP); the output context then only holds the
// streams (a transport stream's, so that encoders put their parameter sets
// in band).
bool OwnWriter(int32_t container)
{
    return container == SYS_ORV || container == SYS_PS || container == SYS_TS || container == SYS_RTP;
}

const char* MuxerFor(int32_t container) { return OwnWriter(container) ? "mpegts" : MuxerOf(container); }

} // namespace

Conversion::Conversion() = default;

// A set m_pMaker means that m_in was never opened and its context is null. These accessors hide
// the choice; code that uses m_in directly has to test m_pMaker first.
AVStream* Conversion::VideoIn() const { return m_pMaker ? m_pMaker->Video() : m_in.Video(); }
AVStream* Conversion::AudioIn() const { return m_pMaker ? m_pMaker->Audio() : m_in.Audio(); }
int Conversion::VideoIdx() const { return m_pMaker ? m_pMaker->VideoIndex() : m_in.VideoIndex(); }
int Conversion::AudioIdx() const { return m_pMaker ? m_pMaker->AudioIndex() : m_in.AudioIndex(); }
AVStream* Conversion::StreamOf(int index) const
{
    // The index must come from a packet or stream of the same reader, as it is not checked.
    return (m_pMaker ? m_pMaker->Context() : m_in.Context())->streams[index];
}
int Conversion::ReadPacket(AVPacket* pkt) { return m_pMaker ? m_pMaker->Read(pkt) : av_read_frame(m_in.Context(), pkt); }

Conversion::~Conversion()
{
    // The transcoders go before the output whose streams they fill.
    m_pVideo.reset();
    m_pAudio.reset();
    if (m_pOut)
        CloseOutput(false);
}

int32_t Conversion::PrepareVideo(const ConversionTarget& t)
{
    AVStream* in = VideoIn();
    if (!in || t.video == VID_NONE)
        return 0;
    const int32_t srcCode = VideoCodeOf(in->codecpar->codec_id);
    const double srcFps = AvInput::FrameRate(in);
    // A zero size or rate in the target means as in the source. The tolerance lets 29.97 match
    // 30000/1001, which differs by 0.00003, while 30 against 29.97 differs by 0.03 and is
    // transcoded.
    bool copy = srcCode == t.video && (!t.width || t.width == in->codecpar->width) &&
                (!t.height || t.height == in->codecpar->height) &&
                (t.frameRate <= 0 || std::fabs(t.frameRate - srcFps) < 0.01);
    int64_t srcRate = m_pMaker ? m_pMaker->VideoBitRate() : in->codecpar->bit_rate;
    if (copy && t.videoKbps > 0) {
        if (srcRate <= 0 && !m_pMaker) {
            // Measured through a second input, so that m_in keeps its read position for Pump.
            AvInput again;
            int64_t audio = 0;
            if (again.Open(m_in.Context()->url) == 0)
                MeasureStreams(again, &srcRate, &audio);
        }
        // Compared in whole kbit/s: a source of 2000400 bit/s matches 2000, one of 1999900 gives
        // 1999 and is transcoded. A rate still unknown is 0 and never matches.
        copy = srcRate / 1000 == t.videoKbps;
    }
    // The source's start in the stream's own units: 1.4 s is 126000 in a 1/90000 time base. The
    // transcoder gets it here; WriteCopy works it out again for copied packets.
    const int64_t offset = av_rescale_q(m_nStartUs, AV_TIME_BASE_Q, in->time_base);
    if (copy) {
        m_bVideoCopy = true;
        m_pVideoOut = avformat_new_stream(m_pOut, nullptr);
        if (!m_pVideoOut || avcodec_parameters_copy(m_pVideoOut->codecpar, in->codecpar) < 0)
            return RCL_ERR_MEMORY;
        // The tag belongs to the source's container and may be invalid in the target; with 0 the
        // muxer chooses its own.
        m_pVideoOut->codecpar->codec_tag = 0;
        m_pVideoOut->time_base = in->time_base;
        // AVI counts frames: one tick a picture.
        if (t.container == SYS_AVI && in->avg_frame_rate.num > 0 && in->avg_frame_rate.den > 0)
            m_pVideoOut->time_base = av_inv_q(in->avg_frame_rate);
        m_pVideoOut->avg_frame_rate = in->avg_frame_rate;
        m_pVideoOut->r_frame_rate = in->r_frame_rate;
        m_pVideoOut->sample_aspect_ratio = in->sample_aspect_ratio;
        // AVI keeps decode times only; the muxers need the shown ones (found
        // on the worker, as they take a decode of the pictures).
        m_bFindShownTimes = !m_pMaker && m_in.ContainerCode() == SYS_AVI;
        // AVI and ASF carry H.264 in start codes, and readers of AVI look for
        // MPEG-4's headers in band, as our own writers put them.
        const char* filter = t.container == SYS_AVI || t.container == SYS_ASF ? StreamFilter::InBandFilter(in->codecpar) : nullptr;
        if (filter && in->codecpar->codec_id != AV_CODEC_ID_MPEG2VIDEO) {
            m_pVideoFilter = std::make_unique<StreamFilter>();
            if (m_pVideoFilter->Open(filter, in))
                return RCL_ERR_CODEC;
            // The filter can change the codec's extra data, so the muxer has to see the filter's
            // parameters and not the source's. This copy also overwrites the tag, which is why it
            // is cleared again.
            if (avcodec_parameters_copy(m_pVideoOut->codecpar, m_pVideoFilter->OutParameters()) < 0)
                return RCL_ERR_MEMORY;
            m_pVideoOut->codecpar->codec_tag = 0;
        }
        return 0;
    }
    if (t.video == VID_MSMPEG4V1)
        return RCL_ERR_UNSUPPORTED; // no encoder for it anywhere
    m_pVideo = std::make_unique<VideoTranscoder>();
    // With no rate asked for and none in the header, the source's rate is measured to give the
    // encoder something to go by.
    if (srcRate <= 0 && !t.videoKbps && !m_pMaker) {
        AvInput again;
        int64_t audio = 0;
        if (again.Open(m_in.Context()->url) == 0)
            MeasureStreams(again, &srcRate, &audio);
    }
    m_pVideo->SetSourceDuration(m_nDurationUs);
    const int32_t r = m_pVideo->Open(in, offset, t, srcRate, m_pOut);
    if (r)
        return r;
    m_pVideoOut = m_pVideo->OutStream();
    AVStream* out = m_pVideoOut;
    // The sink holds this and the stream, so the transcoder must not be fed once the output is
    // freed.
    m_pVideo->SetSink([this, out](AVPacket* p, AVRational tb) { return WriteOut(p, tb, out); });
    return 0;
}

int32_t Conversion::PrepareAudio(const ConversionTarget& t)
{
    AVStream* in = AudioIn();
    if (!in || t.audio == AUD_NONE)
        return 0;
    const AVCodecParameters* par = in->codecpar;
    const int32_t srcCode = AudioCodeOf(par->codec_id, par->bit_rate);
    // Relies on SYS_ORV to SYS_RTP being the consecutive codes 1 to 4, the same set as OwnWriter.
    const bool makers = t.container >= SYS_ORV && t.container <= SYS_RTP;
    const bool g711 = t.audio == AUD_G711A || t.audio == AUD_G711U;
    // Only mono sound is copied. G.711 for our own writers must also be at 8000 Hz: a 16000 Hz
    // stream is transcoded for a program stream but can be copied into AVI.
    const bool copy = srcCode == t.audio && (!t.sampleRate || t.sampleRate == par->sample_rate) &&
                      (!makers || !g711 || par->sample_rate == 8000) &&
                      par->ch_layout.nb_channels == 1 &&
                      (FixedRateAudio(t.audio) || !t.audioBitRate || t.audioBitRate == par->bit_rate);
    if (copy) {
        m_bAudioCopy = true;
        m_pAudioOut = avformat_new_stream(m_pOut, nullptr);
        if (!m_pAudioOut || avcodec_parameters_copy(m_pAudioOut->codecpar, par) < 0)
            return RCL_ERR_MEMORY;
        m_pAudioOut->codecpar->codec_tag = 0;
        m_pAudioOut->time_base = in->time_base;
        return 0;
    }
    m_pAudio = std::make_unique<AudioTranscoder>();
    const int64_t offset = av_rescale_q(m_nStartUs, AV_TIME_BASE_Q, in->time_base);
    const int32_t r = m_pAudio->Open(in, offset, t, m_pOut);
    if (r)
        return r;
    m_pAudioOut = m_pAudio->OutStream();
    AVStream* out = m_pAudioOut;
    m_pAudio->SetSink([this, out](AVPacket* p, AVRational tb) { return WriteOut(p, tb, out); });
    return 0;
}

int32_t Conversion::Prepare(const char* src, const char* dst, const ConversionTarget& t)
{
    const char* muxer = MuxerFor(t.container);
    // A container without a muxer is reported first, even when the path is missing too.
    if (!muxer || !dst || !*dst)
        return muxer ? RCL_ERR_PARAM : RCL_ERR_NOT_BUILT;
    uint32_t systemFormat = 0;
    int32_t r;
    // The maker's recordings are known by their header, not by their name; whatever else comes
    // goes to libavformat.
    if (FindMakerHeader(src, &systemFormat)) {
        m_pMaker = std::make_unique<MakerInput>();
        r = m_pMaker->Open(src);
    } else {
        r = m_in.Open(src);
    }
    if (r)
        return r;
    return PrepareOutput(dst, t);
}

int32_t Conversion::PreparePushed(PushQueue* queue, const RCL_MEDIA_INFO& source, const char* dst,
                                  const ConversionTarget& t, uint64_t switchBytes)
{
    if (!MuxerFor(t.container))
        return RCL_ERR_NOT_BUILT;
    if (!dst || !*dst)
        return RCL_ERR_PARAM;
    // A pushed stream always uses the maker's reader, and only this path sets m_nSwitchBytes, so
    // Pump may use m_pMaker without a test when it switches files.
    m_pMaker = std::make_unique<MakerInput>();
    const int32_t r = m_pMaker->OpenPushed(queue, source);
    if (r)
        return r;
    m_nSwitchBytes = switchBytes;
    return PrepareOutput(dst, t);
}

uint64_t Conversion::OutputBytes() const
{
    // Muxers that hold a cluster back in memory (Matroska) show it only
    // late in the file's position; the packets handed on count at once.
    uint64_t at = 0;
    if (m_pTs)
        at = m_pTs->Bytes();
    else if (m_pOut && m_pOut->pb)
        at = (uint64_t)std::max<int64_t>(avio_tell(m_pOut->pb), 0);
    // The larger count wins, so data still held back by a muxer already counts towards the switch
    // size.
    return std::max(at, m_nPacketBytes);
}

int32_t Conversion::PrepareOutput(const char* dst, const ConversionTarget& t)
{
    const bool own = OwnWriter(t.container);
    const char* muxer = MuxerFor(t.container);
    int32_t r;
    if (!VideoIn())
        return RCL_ERR_FORMAT; // a source without video is not converted
    m_strPath = dst;
    // The part file lies beside the target, so the later rename stays within one directory and
    // need not copy data.
    m_strPart = m_strPath + ".part";
    m_nStartUs = m_pMaker ? 0 : m_in.StartTime();
    m_nDurationUs = m_pMaker ? m_pMaker->Duration() : m_in.Duration();
    if (avformat_alloc_output_context2(&m_pOut, nullptr, muxer, nullptr) < 0 || !m_pOut)
        return RCL_ERR_MEMORY;
    // AVI keeps no times: its video is one slot a picture, and its sound runs
    // on from its first sample. Shifting every stream to keep an audio
    // encoder's negative start would move the pictures one slot later (see
    // WriteOut for the first one).
    m_bAvi = t.container == SYS_AVI;
    if (m_bAvi)
        m_pOut->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    // Both streams must exist in m_pOut before the header is written or m_pTs is opened, as both
    // take their streams from here.
    r = PrepareVideo(t);
    if (!r)
        r = PrepareAudio(t);
    // Nothing is closed here; the destructor frees m_pOut.
    if (r) {
        Trace("target refused or encoder not opened: %#x", (unsigned)r);
        return r;
    }
    AVFormatContext* ic = m_pMaker ? m_pMaker->Context() : m_in.Context();
    // Spares the demuxer the streams that are not converted. Sound that the target leaves out is
    // still read, and Pump drops it because m_pAudioOut is null.
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        if ((int)i != VideoIdx() && (int)i != AudioIdx())
            ic->streams[i]->discard = AVDISCARD_ALL;
    if (own) {
        if (t.container == SYS_ORV)
            m_pTs = std::make_unique<OrvOutput>();
        else if (t.container == SYS_PS)
            m_pTs = std::make_unique<PsOutput>();
        else if (t.container == SYS_RTP)
            m_pTs = std::make_unique<RtpOutput>();
        else
            m_pTs = std::make_unique<TsOutput>();
        r = m_pTs->Open(m_strPart, m_pVideoOut, t.video, m_bVideoCopy, m_pAudioOut, t.audio, m_bAudioCopy);
        if (r) {
            CloseOutput(false);
            return r;
        }
    } else if (avio_open(&m_pOut->pb, m_strPart.c_str(), AVIO_FLAG_WRITE) < 0) {
        Trace("cannot create %s", m_strPart.c_str());
        return RCL_ERR_OUTPUT;
    }
    if (!own && (r = avformat_write_header(m_pOut, nullptr)) < 0) {
        CloseOutput(false);
        // The muxer refuses a codec it cannot carry; else the header's write failed.
        if (r == AVERROR(EINVAL) || r == AVERROR_PATCHWELCOME)
            return RCL_ERR_UNSUPPORTED;
        return r == AVERROR(ENOSPC) ? RCL_ERR_DISK_FULL : RCL_ERR_OUTPUT;
    }
    Trace("video %s, audio %s", m_pVideoOut ? (m_bVideoCopy ? "copied" : "transcoded") : "none",
          m_pAudioOut ? (m_bAudioCopy ? "copied" : "transcoded") : "none");
    return 0;
}

int Conversion::WriteOut(AVPacket* pkt, AVRational tb, AVStream* out)
{
    // Counted before the write, since av_interleaved_write_frame takes over the packet's data and
    // leaves it blank.
    m_nPacketBytes += (uint64_t)pkt->size;
    if (m_pTs)
        return m_pTs->Write(pkt, tb, out);
    pkt->stream_index = out->index;
    av_packet_rescale_ts(pkt, tb, out->time_base);
    // The byte position was that in the source and means nothing in the output.
    pkt->pos = -1;
    if (out == m_pVideoOut && m_bAvi && !m_bAviVideoStarted) {
        // The muxer puts a stream's first picture in slot 0 whatever its
        // time and fills the gap behind it, so a video starting after the
        // sound would show its first picture early and hold it: empty slots
        // go before it instead, as the muxer writes them between pictures.
        m_bAviVideoStarted = true;
        const int64_t lead = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        // With a 1/25 time base, a video starting 0.4 s late has a lead of 10: slots 0 to 9 are
        // written empty and the picture follows in slot 10. A lead of zero or less writes none,
        // and no more than 250 are written.
        for (int64_t slot = 0; lead != AV_NOPTS_VALUE && slot < std::min<int64_t>(lead, 250); ++slot) {
            AVPacket* empty = av_packet_alloc();
            if (!empty)
                return AVERROR(ENOMEM);
            empty->stream_index = out->index;
            empty->pts = empty->dts = slot;
            empty->duration = 1;
            const int r = av_interleaved_write_frame(m_pOut, empty);
            // The write took the packet's reference, but the AVPacket itself is still ours to
            // free.
            av_packet_free(&empty);
            if (r < 0)
                return r;
        }
    }
    return av_interleaved_write_frame(m_pOut, pkt);
}

int Conversion::WriteCopy(AVPacket* pkt, AVStream* in, AVStream* out)
{
    const int64_t offset = av_rescale_q(m_nStartUs, AV_TIME_BASE_Q, in->time_base);
    if (out == m_pVideoOut && !m_shownTimes.empty()) {
        // Only a missing time is filled in. The counter moves on for every video packet, also one
        // with its own time, or later pictures would get their neighbours' times. This comes
        // before the shift, as the found times are treated like the source's own.
        if (pkt->pts == AV_NOPTS_VALUE && m_nVideoPackets < m_shownTimes.size())
            pkt->pts = m_shownTimes[m_nVideoPackets];
        ++m_nVideoPackets;
    }
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts -= offset;
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts -= offset;
    if (out == m_pVideoOut && m_pVideoFilter)
        return m_pVideoFilter->Run(pkt, in->time_base, [this, out](AVPacket* p, AVRational tb) { return WriteOut(p, tb, out); });
    return WriteOut(pkt, in->time_base, out);
}

// Must see the packet before WriteCopy shifts its times, because the start is subtracted here.
// With a start of 2 s and a length of 10 s, a packet at 7 s gives 0.5. Without a length or a time,
// the read position in the file serves instead.
void Conversion::NoteProgress(const AVPacket* pkt)
{
    float p = 0;
    const AVStream* st = StreamOf(pkt->stream_index);
    const int64_t t = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
    if (m_nDurationUs > 0 && t != AV_NOPTS_VALUE)
        p = (float)((double)(av_rescale_q(t, st->time_base, AV_TIME_BASE_Q) - m_nStartUs) / (double)m_nDurationUs);
    else if (!m_pMaker && m_in.FileSize() > 0 && m_in.Context()->pb)
        p = (float)((double)avio_tell(m_in.Context()->pb) / (double)m_in.FileSize());
    p = std::min(std::max(p, 0.0f), kMaxRunningProgress);
    // Streams are interleaved and times can step back, so the value is only ever raised.
    if (p > m_fProgress.load())
        m_fProgress.store(p);
}

bool Conversion::WaitIfPaused()
{
    std::unique_lock<std::mutex> lock(m_mx);
    // A cancel also ends the wait, so a paused conversion can be cancelled without being resumed.
    // False means cancelled.
    m_cv.wait(lock, [this] { return !m_bPaused || m_bCancel; });
    return !m_bCancel;
}

// Returns 0 or more once the source is used up or the file is to be switched, else a negative
// FFmpeg error. Pausing and cancelling take effect between packets, never within one.
int Conversion::Pump()
{
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return AVERROR(ENOMEM);
    int r = 0;
    for (;;) {
        if (!WaitIfPaused()) {
            r = AVERROR_EXIT;
            break;
        }
        r = ReadPacket(pkt);
        if (r < 0) {
            // The end, or a cut or damaged rest: what was read is converted.
            // A failing device is a failure.
            if (r == AVERROR(ENOMEM))
                break;
            r = (!m_pMaker && r == AVERROR(EIO) && m_in.Context()->pb && m_in.Context()->pb->error) ? r : 0;
            // Stored directly and before NoteFailure runs, which then leaves it standing instead
            // of blaming the output.
            if (r < 0)
                m_nFailure.store(RCL_ERR_FORMAT);
            break;
        }
        // The stream test is needed since audio packets usually carry the key flag too. m_bWrote
        // makes sure that a file takes at least one packet before it ends; otherwise a tiny switch
        // size could give files with nothing in them.
        if (m_nSwitchBytes && m_bWrote && (pkt->flags & AV_PKT_FLAG_KEY) && pkt->stream_index == VideoIdx() &&
            OutputBytes() >= m_nSwitchBytes) {
            // The next file begins with this key frame.
            m_pMaker->Unread();
            av_packet_unref(pkt);
            m_bSwitched = true;
            r = 0;
            break;
        }
        NoteProgress(pkt);
        AVStream* in = StreamOf(pkt->stream_index);
        if (pkt->stream_index == VideoIdx() && m_pVideoOut)
            r = m_bVideoCopy ? WriteCopy(pkt, in, m_pVideoOut) : m_pVideo->Feed(pkt);
        else if (pkt->stream_index == AudioIdx() && m_pAudioOut)
            r = m_bAudioCopy ? WriteCopy(pkt, in, m_pAudioOut) : m_pAudio->Feed(pkt);
        // Harmless after a copy whose data the muxer has already taken, and needed for packets
        // that no branch took.
        av_packet_unref(pkt);
        if (r < 0)
            break;
        m_bWrote = true;
    }
    av_packet_free(&pkt);
    if (r < 0)
        return r;
    // The transcoders finish first, as what they still hand out goes through WriteOut. Only then
    // is the output itself finished, or the muxer's interleaving queue emptied.
    if (m_pVideo && (r = m_pVideo->Finish()) < 0)
        return r;
    if (m_pAudio && (r = m_pAudio->Finish()) < 0)
        return r;
    return m_pTs ? m_pTs->Finish() : av_interleaved_write_frame(m_pOut, nullptr);
}

void Conversion::NoteFailure(int error)
{
    // The first failure stands; a source that could not be read is told as such.
    int32_t code = RCL_ERR_OUTPUT;
    if (error == AVERROR(ENOSPC) || error == AVERROR(EDQUOT))
        code = RCL_ERR_DISK_FULL;
    else if (error == AVERROR(ENOMEM))
        code = RCL_ERR_MEMORY;
    int32_t none = 0;
    // Zero means no failure yet, so the exchange succeeds only for the first one.
    m_nFailure.compare_exchange_strong(none, code);
}

// Needs m_pOut. With keep the part file takes its final name, unless closing fails, since a late
// write error can show up only then; otherwise it is removed.
void Conversion::CloseOutput(bool keep)
{
    if (m_pTs) {
        const int r = m_pTs->Close();
        if (r < 0) {
            if (keep)
                NoteFailure(r);
            keep = false;
        }
    }
    m_pTs.reset();
    if (m_pOut->pb) {
        const int r = avio_closep(&m_pOut->pb);
        if (r < 0) {
            if (keep)
                NoteFailure(r);
            keep = false;
        }
    }
    avformat_free_context(m_pOut);
    m_pOut = nullptr;
    if (!m_strPart.empty()) {
        // On POSIX systems rename replaces an existing file in one step, so the target path never
        // shows a half-written file.
        if (keep && rename(m_strPart.c_str(), m_strPath.c_str()) == 0) {
            m_state.store(DONE);
            m_fProgress.store(1.0f);
            return;
        }
        if (keep)
            NoteFailure(AVERROR(errno));
        unlink(m_strPart.c_str());
    }
    // A state already set to CANCELLED or FAILED stays. After a failed rename keep is still true,
    // which gives FAILED as well.
    if (m_state.load() == RUNNING || keep)
        m_state.store(FAILED);
}

void Conversion::Run()
{
    // The times are complete before Pump reads its first packet, since WriteCopy looks them up by
    // packet count.
    if (m_bFindShownTimes)
        m_shownTimes = ShownTimes(m_in.Context()->url, VideoIdx());
    int r = Pump();
    bool cancelled;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        cancelled = m_bCancel;
    }
    // The flag decides and not r, so a cancel during the last packet still counts. The state is
    // set before CloseOutput, which would otherwise turn RUNNING into FAILED.
    if (cancelled) {
        m_state.store(CANCELLED);
        CloseOutput(false);
        return;
    }
    // Our own writers have already ended their file in Pump.
    if (r >= 0 && !m_pTs)
        r = av_write_trailer(m_pOut);
    // Writes are buffered, so a full disk may show only after the flush. Without this check a cut
    // file could be renamed as complete.
    if (r >= 0 && m_pOut->pb) {
        avio_flush(m_pOut->pb);
        if (m_pOut->pb->error < 0)
            r = m_pOut->pb->error;
    }
    if (r < 0) {
        Trace("conversion failed: %d", r);
        // The code is stored before the state, so whoever sees FAILED can already ask Failure for
        // the reason.
        NoteFailure(r);
        m_state.store(FAILED);
    }
    m_pVideo.reset();
    m_pAudio.reset();
    CloseOutput(r >= 0);
}

// Only raises the flag and returns; the worker stops at its next WaitIfPaused and closes the
// output itself.
void Conversion::Cancel()
{
    std::lock_guard<std::mutex> lock(m_mx);
    m_bCancel = true;
    m_cv.notify_all();
}

void Conversion::SetPaused(bool paused)
{
    std::lock_guard<std::mutex> lock(m_mx);
    m_bPaused = paused;
    m_cv.notify_all();
}

} // namespace rcl
