#include "MakerInput.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "CodecCodes.h"
#include "FileProbe.h"
#include "Orv264Video.h"
#include "RtpFrames.h"
#include "Trace.h"
#include "demux/IFileDemux.h"
#include "source/FileManager.h"
#include "splitter/BlockHeader.h"
#include "splitter/PsDemux.h"

namespace rcl {
namespace {

constexpr AVRational kMs = {1, 1000};

bool IsVideoKind(uint32_t kind)
{
    return kind == DEMUX_KIND_KEY || kind == DEMUX_KIND_VIDEO_P || kind == DEMUX_KIND_VIDEO_B;
}

// The annex B parameter sets (SPS, PPS) of an access unit.
std::vector<uint8_t> H264ParameterSets(const uint8_t* p, size_t n)
{
    std::vector<uint8_t> out;
    size_t i = 0;
    auto nextStart = [&](size_t from) {
        for (size_t k = from; k + 3 <= n; ++k)
            if (p[k] == 0 && p[k + 1] == 0 && p[k + 2] == 1)
                return k;
        return n;
    };
    i = nextStart(0);
    while (i < n) {
        const size_t nal = i + 3;
        size_t end = nextStart(nal);
        const size_t next = end;
        while (end > nal && p[end - 1] == 0)
            --end; // the zero byte of a 4-byte start code
        if (nal < end) {
            const int type = p[nal] & 0x1F;
            if (type == 7 || type == 8) {
                out.insert(out.end(), {0, 0, 0, 1});
                out.insert(out.end(), p + nal, p + end);
            }
        }
        i = next;
    }
    return out;
}

bool SetExtradata(AVCodecParameters* par, const uint8_t* p, size_t n)
{
    av_freep(&par->extradata);
    par->extradata_size = 0;
    par->extradata = (uint8_t*)av_mallocz(n + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!par->extradata)
        return false;
    memcpy(par->extradata, p, n);
    par->extradata_size = (int)n;
    return true;
}

// Length of an ADTS header at p, 0 where there is none.
size_t AdtsHeader(const uint8_t* p, size_t n)
{
    if (n < 7 || p[0] != 0xFF || (p[1] & 0xF6) != 0xF0)
        return 0;
    return (p[1] & 1) ? 7 : 9;
}

} // namespace

MakerInput::MakerInput() = default;

MakerInput::~MakerInput()
{
    CloseReader();
    if (m_pCtx)
        avformat_free_context(m_pCtx);
}

void MakerInput::CloseReader()
{
    if (m_fm)
        FM_Destroy(m_fm);
    m_fm = nullptr;
    m_nGroupSubTick = 0;
    m_pRtp.reset();
    m_pPsdmx = nullptr;
    m_bBase = false;
}

bool MakerInput::Reopen()
{
    CloseReader();
    if (!m_pQueue && m_nSystemFormat == SYSTEM_FORMAT_RTP) {
        m_pRtp = std::make_unique<RtpFrames>();
        return m_pRtp->Open(m_pPath);
    }
    if (!m_pQueue) {
        if (FM_Create(&m_fm) != FM_OK || !m_fm)
            return false;
        STREAM_INFO info{};
        if (FM_Open(m_fm, m_pPath, &info) != FM_OK)
            return false;
        m_nSystemFormat = info.nSystemFormat;
    }
    if (m_nSystemFormat == SYSTEM_FORMAT_PS || m_nSystemFormat == SYSTEM_FORMAT_TS) {
        PSDMX_PARAM param{};
        param.nKind = m_nSystemFormat == SYSTEM_FORMAT_TS ? PSDMX_KIND_TS : PSDMX_KIND_PS;
        param.pfnUnit = &MakerInput::OnUnit;
        param.pUser = this;
        param.nPrograms = m_nSystemFormat == SYSTEM_FORMAT_TS ? 16 : 1;
        param.nStreams = 16;
        if (PSDMX_GetMemSize(&param) != 0)
            return false;
        m_work.assign(param.nMemSize, 0);
        param.pMemory = m_work.data();
        if (PSDMX_Create(&param, &m_pPsdmx) != 0 || !m_pPsdmx)
            return false;
    }
    return true;
}

void MakerInput::OnUnit(PSDMX_UNIT* u, void* user)
{
    auto* self = static_cast<MakerInput*>(user);
    // Private streams carry the analysis data, which no target takes.
    if (!self->m_pGather || !u->pData || !u->nLength || u->nStreamType == 0xBD || u->nStreamType == 0xBF)
        return;
    self->m_pGather->insert(self->m_pGather->end(), u->pData, u->pData + u->nLength);
}

// The elementary bytes of one frame of the file manager.
bool MakerInput::Payload(uint32_t kind, const uint8_t* data, uint32_t length, std::vector<uint8_t>* out)
{
    out->clear();
    if (!data || !length)
        return false;
    if (m_pRtp) {
        out->assign(data, data + length); // the reassembler's units are elementary already
        return true;
    }
    if (m_nSystemFormat == SYSTEM_FORMAT_MAKER) {
        // One block, behind the group header when it opens its group.
        for (uint32_t at : {48u, 0u}) {
            if ((uint64_t)at + BLOCK_HEADER_SIZE > length)
                continue;
            BLOCK_HEADER h{};
            ReadBlockHeader(data + at, &h);
            if (!IsValidBlockHeader(h) || (uint64_t)at + BLOCK_HEADER_SIZE + h.dwLength != length)
                continue;
            if (h.dwFlags & BLOCK_FLAG_ENCRYPTED)
                return false;
            out->assign(data + at + BLOCK_HEADER_SIZE, data + length);
            return !out->empty();
        }
        return false;
    }
    if (!m_pPsdmx)
        return false;
    (void)kind;
    m_pGather = out;
    PSDMX_CURSOR c{data, length, 0, nullptr};
    PSDMX_InputData(&c, m_pPsdmx);
    m_pGather = nullptr;
    return !out->empty();
}

bool MakerInput::ReadFileFrame(DEMUX_FRAME_INFO* fr)
{
    if (m_pRtp)
        return m_pRtp->Next(fr);
    if (!m_fm || FM_ReadFrame(m_fm, fr) != FM_OK)
        return false;
    // The file demultiplexer times a group by its clock alone (1/64 s); the
    // milliseconds within the tick stand in the time word, as the player's
    // splitter reads them for H.264 and ORV264. Only a group's first block
    // carries the group header; the pictures behind it share its time.
    if (m_nSystemFormat == SYSTEM_FORMAT_MAKER && IsVideoKind(fr->nKind) && m_pVideo &&
        (m_bOrv264 || m_pVideo->codecpar->codec_id == AV_CODEC_ID_H264)) {
        const uint8_t* p = fr->pData;
        if (p && fr->nLength >= 48 && p[0] == 1 && p[1] == 0 && p[2] == 0 && p[3] == 0) {
            const uint16_t word = (uint16_t)(p[32] | p[33] << 8);
            m_nGroupSubTick = (word & 0x8000) ? word & 0x0F : 0;
        }
        fr->nTimeLow += m_nGroupSubTick;
    }
    return true;
}

// One pass over the file: the first key picture's parameter sets, the
// first audio frame's configuration and the span of the pictures.
int32_t MakerInput::Scan(const char* path)
{
    m_pPath = path;
    if (!Reopen())
        return RCL_ERR_FORMAT;
    DEMUX_FRAME_INFO fr{};
    bool seenVideo = false, seenAudio = false;
    uint32_t first = 0;
    float fps = 0;
    std::vector<uint8_t> data;
    // The presentation times of the pictures Read hands on, in file order.
    std::vector<int64_t> pts;
    while (ReadFileFrame(&fr)) {
        if (IsVideoKind(fr.nKind) && m_pVideo) {
            if (!seenVideo) {
                if (fr.nKind != DEMUX_KIND_KEY)
                    continue;
                if (!Payload(fr.nKind, fr.pData, fr.nLength, &data))
                    continue;
                first = fr.nTimeLow;
                fps = fr.fFrameRate;
                seenVideo = true;
                if (m_pVideo->codecpar->codec_id == AV_CODEC_ID_H264) {
                    const std::vector<uint8_t> ps = H264ParameterSets(data.data(), data.size());
                    if (!ps.empty() && !SetExtradata(m_pVideo->codecpar, ps.data(), ps.size()))
                        return RCL_ERR_MEMORY;
                }
                if (!m_pVideo->codecpar->width && fr.wWidth) {
                    m_pVideo->codecpar->width = fr.wWidth;
                    m_pVideo->codecpar->height = fr.wHeight;
                }
                // RTP states no picture size: the key picture tells.
                if (!m_pVideo->codecpar->width && !PictureSize(data))
                    return RCL_ERR_FORMAT;
            } else if (!Payload(fr.nKind, fr.pData, fr.nLength, &data)) {
                continue;
            }
            const int32_t ms = (int32_t)(uint32_t)(fr.nTimeLow - first);
            if (ms >= 0)
                pts.push_back(ms);
        } else if (fr.nKind == DEMUX_KIND_AUDIO && m_pAudio && !seenAudio &&
                   m_pAudio->codecpar->codec_id == AV_CODEC_ID_AAC &&
                   Payload(fr.nKind, fr.pData, fr.nLength, &data)) {
            seenAudio = true;
            if (AdtsHeader(data.data(), data.size())) {
                // The decoder configuration from the ADTS header.
                const uint8_t* p = data.data();
                const int profile = ((p[2] >> 6) & 3) + 1;
                const int rate = (p[2] >> 2) & 0xF;
                const int channels = ((p[2] & 1) << 2) | (p[3] >> 6);
                const uint8_t asc[2] = {(uint8_t)(profile << 3 | rate >> 1), (uint8_t)((rate & 1) << 7 | channels << 3)};
                if (!SetExtradata(m_pAudio->codecpar, asc, sizeof asc))
                    return RCL_ERR_MEMORY;
                m_bAdts = true;
            }
        }
    }
    if (!seenVideo)
        return RCL_ERR_FORMAT;
    if (m_pAudio && m_pAudio->codecpar->codec_id == AV_CODEC_ID_AAC && !m_pAudio->codecpar->extradata_size) {
        // Raw AAC (RTP): the low-complexity configuration of the header's
        // sample rate and channels.
        static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
        int index = -1;
        for (int i = 0; i < 13; ++i)
            if (kRates[i] == m_pAudio->codecpar->sample_rate)
                index = i;
        const int channels = std::max(1, m_pAudio->codecpar->ch_layout.nb_channels);
        if (index < 0)
            return RCL_ERR_FORMAT;
        const uint8_t asc[2] = {(uint8_t)(2 << 3 | index >> 1), (uint8_t)((index & 1) << 7 | channels << 3)};
        if (!SetExtradata(m_pAudio->codecpar, asc, sizeof asc))
            return RCL_ERR_MEMORY;
    }
    m_nBaseMs = first;
    if (fps <= 0 && pts.size() >= 2) {
        // No frame rate stated (RTP): the commonest step between pictures shown.
        std::vector<int64_t> shown = pts, steps;
        std::sort(shown.begin(), shown.end());
        for (size_t i = 1; i < shown.size(); ++i)
            if (shown[i] > shown[i - 1])
                steps.push_back(shown[i] - shown[i - 1]);
        if (!steps.empty()) {
            std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
            const double step = (double)steps[steps.size() / 2];
            fps = (float)(1000.0 / step);
            // Times in whole ms: 40 ms is 25, 33 ms is 30000/1001.
            const double nearest[] = {10, 12.5, 15, 20, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
            for (double n : nearest)
                if (std::fabs(1000.0 / n - step) < 1.0)
                    fps = (float)n;
        }
    }
    if (fps > 0) {
        const AVRational rate = av_d2q(fps, 1001000);
        m_pVideo->avg_frame_rate = rate;
        m_pVideo->r_frame_rate = rate;
    }
    // Pictures shown before the key picture are not read.
    double ms = pts.empty() ? 0.0 : (double)*std::max_element(pts.begin(), pts.end());
    if (fps > 0)
        ms += 1000.0 / fps;
    m_nDurationUs = (int64_t)(ms * 1000.0);
    BuildDecodeTimes(pts);
    return Reopen() ? 0 : RCL_ERR_FORMAT;
}

void MakerInput::BuildDecodeTimes(const std::vector<int64_t>& pts)
{
    m_dts = pts;
    std::sort(m_dts.begin(), m_dts.end());
    // A picture may not be decoded after it is shown: the rising times move
    // back by the most any picture is shown ahead of its place.
    int64_t delay = 0;
    for (size_t i = 0; i < pts.size(); ++i)
        delay = std::max(delay, m_dts[i] - pts[i]);
    for (int64_t& t : m_dts)
        t -= delay;
    // How many pictures at most are decoded before one shown ahead of them,
    // as writers announce the B pictures of a stream.
    int reorder = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        int later = 0;
        for (size_t j = i + 1; j < pts.size() && j <= i + 16; ++j)
            later += pts[j] < pts[i];
        reorder = std::max(reorder, later);
    }
    if (m_pVideo)
        m_pVideo->codecpar->video_delay = reorder;
    m_nPicture = 0;
    m_nLastDts = INT64_MIN;
}

// The decode time of the next picture read; without a scan of the file (a
// pushed stream) its presentation time. Always rising, as muxers need.
int64_t MakerInput::NextDecodeTime(int64_t pts)
{
    int64_t dts = m_nPicture < m_dts.size() ? m_dts[m_nPicture] : pts;
    ++m_nPicture;
    if (m_nLastDts != INT64_MIN && dts <= m_nLastDts)
        dts = m_nLastDts + 1;
    m_nLastDts = dts;
    return dts;
}

int32_t MakerInput::BuildStreams(const RCL_MEDIA_INFO& info)
{
    if (!info.bHasVideo)
        return RCL_ERR_FORMAT;
    const AVCodecID vid = VideoCodecOf(info.nVideoFormat);
    // ORV264 is decoded only by the engine, a group at a time; only the
    // maker's group stream carries it here.
    m_bOrv264 = info.nVideoFormat == VID_ORV264;
    if (m_bOrv264 && info.nSystemFormat != SYS_ORV)
        return RCL_ERR_CODEC;
    if (vid == AV_CODEC_ID_NONE && !m_bOrv264)
        return RCL_ERR_CODEC;
    AVCodecID aud = AV_CODEC_ID_NONE;
    if (info.bHasAudio && info.nAudioFormat) {
        switch (info.nAudioFormat) {
        case AUD_MP2: aud = AV_CODEC_ID_MP2; break;
        case AUD_AAC: aud = AV_CODEC_ID_AAC; break;
        case AUD_G711U: aud = AV_CODEC_ID_PCM_MULAW; break;
        case AUD_G711A: aud = AV_CODEC_ID_PCM_ALAW; break;
        // G.722.1 is decoded by the engine's decoder (see AudioTranscoder);
        // the identifier only names it.
        case AUD_G7221: aud = AV_CODEC_ID_SIREN; break;
        case AUD_G7231: aud = AV_CODEC_ID_G723_1; break;
        // Code words most significant bit first, as the engine packs them.
        case AUD_G726_OTHER:
        case AUD_G726_OTHER + 1:
        case AUD_G726: aud = AV_CODEC_ID_ADPCM_G726; break;
        default:
            Trace("maker's audio %#x is not converted", (unsigned)info.nAudioFormat);
            return RCL_ERR_CODEC;
        }
    }
    m_pCtx = avformat_alloc_context();
    if (!m_pCtx)
        return RCL_ERR_MEMORY;
    m_pVideo = avformat_new_stream(m_pCtx, nullptr);
    if (!m_pVideo)
        return RCL_ERR_MEMORY;
    m_pVideo->time_base = kMs;
    AVCodecParameters* vp = m_pVideo->codecpar;
    vp->codec_type = AVMEDIA_TYPE_VIDEO;
    vp->codec_id = vid;
    if (m_bOrv264)
        vp->codec_tag = kOrv264Tag;
    vp->width = info.wWidth;
    vp->height = info.wHeight;
    vp->format = AV_PIX_FMT_YUV420P;
    m_nVideoRate = (int64_t)info.nVideoBitrate * 1000;
    if (aud != AV_CODEC_ID_NONE) {
        m_pAudio = avformat_new_stream(m_pCtx, nullptr);
        if (!m_pAudio)
            return RCL_ERR_MEMORY;
        m_pAudio->time_base = kMs;
        AVCodecParameters* ap = m_pAudio->codecpar;
        ap->codec_type = AVMEDIA_TYPE_AUDIO;
        ap->codec_id = aud;
        ap->sample_rate = info.nSampleRate;
        av_channel_layout_default(&ap->ch_layout, info.wChannels ? info.wChannels : 1);
        ap->bit_rate = info.nAudioBitrate;
        if (aud == AV_CODEC_ID_PCM_MULAW || aud == AV_CODEC_ID_PCM_ALAW) {
            ap->bits_per_coded_sample = 8;
            ap->block_align = ap->ch_layout.nb_channels;
            ap->bit_rate = (int64_t)ap->sample_rate * 8 * ap->ch_layout.nb_channels;
        } else if (aud == AV_CODEC_ID_ADPCM_G726) {
            // 2 to 5 bits a sample at 8 kHz; the 16 kbit/s code without a
            // rate in the header is 2.
            ap->sample_rate = 8000;
            int bits = ap->bit_rate > 0 ? (int)(ap->bit_rate / 8000) : 0;
            if (bits < 2 || bits > 5)
                bits = 2;
            if (info.nAudioFormat == AUD_G726)
                bits = 2;
            ap->bits_per_coded_sample = bits;
            ap->bit_rate = (int64_t)bits * 8000;
        } else if (aud == AV_CODEC_ID_G723_1) {
            ap->sample_rate = 8000;
        } else if (aud == AV_CODEC_ID_SIREN) {
            ap->sample_rate = 16000;
            if (ap->bit_rate != 24000 && ap->bit_rate != 32000)
                ap->bit_rate = 16000;
        }
    }
    return 0;
}

int32_t MakerInput::Open(const char* path)
{
    RCL_MEDIA_INFO info;
    const int32_t r = ProbeFile(path, &info); // also refuses an encrypted recording
    return r ? r : OpenProbed(path, info);
}

int32_t MakerInput::OpenProbed(const char* path, const RCL_MEDIA_INFO& info)
{
    if (info.nSystemFormat == SYS_RTP)
        m_nSystemFormat = SYSTEM_FORMAT_RTP;
    int32_t r = BuildStreams(info);
    if (!r)
        r = Scan(path);
    Trace("maker's recording: format %u, video %#x, audio %#x: %#x", m_nSystemFormat, (unsigned)info.nVideoFormat,
          (unsigned)info.nAudioFormat, (unsigned)r);
    return r;
}

// The picture size of a stream whose header and frames give none: the first
// key picture decoded.
bool MakerInput::PictureSize(const std::vector<uint8_t>& key)
{
    const AVCodec* dec = avcodec_find_decoder(m_pVideo->codecpar->codec_id);
    AVCodecContext* cc = dec ? avcodec_alloc_context3(dec) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = false;
    if (cc && pkt && frame && avcodec_parameters_to_context(cc, m_pVideo->codecpar) >= 0 &&
        avcodec_open2(cc, dec, nullptr) >= 0 && av_new_packet(pkt, (int)key.size()) >= 0) {
        memcpy(pkt->data, key.data(), key.size());
        pkt->flags |= AV_PKT_FLAG_KEY;
        if (avcodec_send_packet(cc, pkt) >= 0 && avcodec_send_packet(cc, nullptr) >= 0 &&
            avcodec_receive_frame(cc, frame) >= 0 && frame->width > 0) {
            m_pVideo->codecpar->width = frame->width;
            m_pVideo->codecpar->height = frame->height;
            ok = true;
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&cc);
    return ok;
}

int32_t MakerInput::OpenPushed(PushQueue* queue, const RCL_MEDIA_INFO& info)
{
    int32_t r = BuildStreams(info);
    if (r)
        return r;
    m_pQueue = queue;
    m_nSystemFormat = queue->SystemFormat();
    if (!Reopen())
        return RCL_ERR_MEMORY;
    MakerFrame key;
    if (!queue->PeekKey(&key))
        return RCL_ERR_STATE; // stopped before the stream gave a key frame
    std::vector<uint8_t> data;
    if (!Payload(key.kind, key.data.data(), (uint32_t)key.data.size(), &data))
        return RCL_ERR_FORMAT;
    if (m_pVideo->codecpar->codec_id == AV_CODEC_ID_H264) {
        const std::vector<uint8_t> ps = H264ParameterSets(data.data(), data.size());
        if (!ps.empty() && !SetExtradata(m_pVideo->codecpar, ps.data(), ps.size()))
            return RCL_ERR_MEMORY;
    }
    if (!m_pVideo->codecpar->width && key.width) {
        m_pVideo->codecpar->width = key.width;
        m_pVideo->codecpar->height = key.height;
    }
    if (!m_pVideo->codecpar->width && !PictureSize(data))
        return RCL_ERR_FORMAT;
    if (key.frameRate > 0) {
        const AVRational rate = av_d2q(key.frameRate, 1001000);
        m_pVideo->avg_frame_rate = rate;
        m_pVideo->r_frame_rate = rate;
    }
    // The packet parser saw the key frame already; the reader starts afresh.
    if (!Reopen())
        return RCL_ERR_MEMORY;
    Trace("pushed stream: format %u, %dx%d", m_nSystemFormat, m_pVideo->codecpar->width, m_pVideo->codecpar->height);
    return 0;
}

bool MakerInput::NextFrame(uint32_t* kind, const uint8_t** data, uint32_t* length, uint32_t* ms)
{
    if (m_pQueue) {
        m_bHaveCur = m_pQueue->Pop(&m_cur);
        if (!m_bHaveCur)
            return false;
        *kind = m_cur.kind;
        *data = m_cur.data.data();
        *length = (uint32_t)m_cur.data.size();
        *ms = m_cur.timeMs;
        return true;
    }
    DEMUX_FRAME_INFO fr{};
    if (!ReadFileFrame(&fr))
        return false;
    *kind = fr.nKind;
    *data = fr.pData;
    *length = fr.nLength;
    *ms = fr.nTimeLow;
    return true;
}

void MakerInput::Unread()
{
    if (m_pQueue && m_bHaveCur) {
        m_pQueue->PushFront(std::move(m_cur));
        m_bHaveCur = false;
    }
}

// An ORV264 group gathered from its pictures' frames, handed on whole when
// the next group begins (or at the end): the decoder takes a group at once.
int MakerInput::TakeOrvGroup(AVPacket* pkt)
{
    if (m_orvGroup.empty())
        return AVERROR(EAGAIN);
    if (av_new_packet(pkt, (int)m_orvGroup.size()) < 0)
        return AVERROR(ENOMEM);
    memcpy(pkt->data, m_orvGroup.data(), m_orvGroup.size());
    pkt->stream_index = m_pVideo->index;
    pkt->pts = pkt->dts = m_nOrvGroupMs;
    if (m_bOrvGroupKey)
        pkt->flags |= AV_PKT_FLAG_KEY;
    m_orvGroup.clear();
    return 0;
}

int MakerInput::Read(AVPacket* pkt)
{
    uint32_t kind = 0, length = 0, timeMs = 0;
    const uint8_t* bytes = nullptr;
    for (;;) {
        if (!NextFrame(&kind, &bytes, &length, &timeMs)) {
            if (m_bOrv264 && TakeOrvGroup(pkt) == 0)
                return 0;
            return AVERROR_EOF;
        }
        AVStream* st = IsVideoKind(kind) ? m_pVideo : kind == DEMUX_KIND_AUDIO ? m_pAudio : nullptr;
        if (m_pQueue && m_cur.restart && m_bBase)
            m_bRebase = true;
        if (!st)
            continue;
        if (m_bRebase) {
            if (st != m_pVideo || kind != DEMUX_KIND_KEY)
                continue;
            const AVRational rate = m_pVideo->avg_frame_rate;
            const int64_t step = rate.num > 0 && rate.den > 0 ? av_rescale(1000, rate.den, rate.num) : 40;
            // On the frame grid after the last time read, so that the new
            // pictures keep their spacing against the rate the output states.
            const int64_t at = ((m_nLastMs + step / 2) / step + 1) * step;
            m_nBaseMs = timeMs - (uint32_t)at;
            m_bRebase = false;
        }
        if (st == m_pVideo && !m_bBase) {
            if (kind != DEMUX_KIND_KEY)
                continue; // the conversion starts at the first key picture
            m_bBase = true;
            if (m_pQueue)
                m_nBaseMs = timeMs; // each file of a pushed stream starts at 0
        }
        if (!m_bBase)
            continue; // sound before the first picture
        if (m_bOrv264 && st == m_pVideo) {
            // A frame that opens its group brings the group header.
            const bool opens = length >= 48 + BLOCK_HEADER_SIZE && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0 &&
                               bytes[3] == 0;
            const int32_t ms = (int32_t)(uint32_t)(timeMs - m_nBaseMs);
            m_nLastMs = std::max<int64_t>(m_nLastMs, ms);
            const uint32_t skip = opens ? 48 : 0;
            if (opens && !m_orvGroup.empty()) {
                const int r = TakeOrvGroup(pkt);
                m_orvGroup.assign(bytes + skip, bytes + length);
                m_nOrvGroupMs = std::max(ms, 0);
                m_bOrvGroupKey = kind == DEMUX_KIND_KEY;
                return r;
            }
            if (opens || m_orvGroup.empty()) {
                m_nOrvGroupMs = std::max(ms, 0);
                m_bOrvGroupKey = kind == DEMUX_KIND_KEY;
            }
            // The group is timed by its first picture shown.
            m_nOrvGroupMs = std::min<int64_t>(m_nOrvGroupMs, std::max(ms, 0));
            m_orvGroup.insert(m_orvGroup.end(), bytes + skip, bytes + length);
            continue;
        }
        if (!Payload(kind, bytes, length, &m_data))
            continue;
        size_t skip = 0;
        if (st == m_pAudio && m_bAdts)
            skip = AdtsHeader(m_data.data(), m_data.size());
        if (skip >= m_data.size())
            continue;
        const int32_t ms = (int32_t)(uint32_t)(timeMs - m_nBaseMs);
        if (ms < 0)
            continue;
        m_nLastMs = std::max<int64_t>(m_nLastMs, ms);
        const int n = (int)(m_data.size() - skip);
        if (av_new_packet(pkt, n) < 0)
            return AVERROR(ENOMEM);
        memcpy(pkt->data, m_data.data() + skip, n);
        pkt->stream_index = st->index;
        // The recording holds one time a frame, the presentation time.
        pkt->pts = pkt->dts = ms;
        if (st == m_pVideo) {
            pkt->dts = NextDecodeTime(ms);
            if (pkt->pts < pkt->dts)
                pkt->pts = pkt->dts; // a damaged file's repeated time
        }
        if (st == m_pVideo && kind == DEMUX_KIND_KEY)
            pkt->flags |= AV_PKT_FLAG_KEY;
        if (st == m_pAudio)
            pkt->flags |= AV_PKT_FLAG_KEY;
        return 0;
    }
}

} // namespace rcl
