/*
 * Gathers transport-stream records into segments and keeps a playlist that names the latest one
 * cut. Detail extends each record's time to 64 bits and feeds the segmenter; on a cut it rewrites
 * the playlist and registers the segment. SetParam, Detail and Playlist hold mutex_ for the state
 * they share.
 */
#include "HlsSession.h"

#include "RemuxlibApi.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

HlsSession::HlsSession() : SegmentingSession(1000, ".ts", RMXL_TARGET_TS) {}

HlsSession::~HlsSession() { Release(); }

void HlsSession::Release()
{
    SegmentingSession::Release();
    playlist_.clear();
}

void HlsSession::Prepare()
{
    playlist_.clear();
}

int32_t HlsSession::SetParam(int32_t paramType, void* block, int32_t len)
{
    if (paramType != 0 || !block || len != static_cast<int32_t>(sizeof(SHUB_HLS_PARAM)))
        return SHUB_E_NULL;
    SHUB_HLS_PARAM p;
    memcpy(&p, block, sizeof p);
    std::lock_guard<std::mutex> g(mutex_);
    cacheFlag_ = p.cacheFlag;
    // Zero stands for no usable target; WritePlaylist then falls back to the segment's own length.
    target_ = (p.targetDuration >= 1 && p.targetDuration <= 10) ? p.targetDuration : 0;
    return 0;
}

int32_t HlsSession::Detail(RMXL_DETAIL_DATA* r)
{
    std::lock_guard<std::mutex> g(mutex_);
    if (!segmenter_)
        return 0;
    SHUB_Segmenter::Cut cut;
    // Times are 32-bit milliseconds; the segmenter sees them unwrapped.
    int64_t t = static_cast<int64_t>(r->nTimeStamp);
    // The signed 32-bit difference carries the time over a wrap: after 4294967290 a stamp of 4 is
    // 10 ms later, giving 4294967300. A small step back stays a small step back.
    if (lastTime_ >= 0)
        t = lastTime_ + static_cast<int32_t>(r->nTimeStamp - static_cast<uint32_t>(lastTime_));
    lastTime_ = t;
    if (!segmenter_->Add(r->pData, r->nLength, r->wFrameKind, t, &cut) || !cut.cut)
        return 0;
    ForgetDropped(cut);
    WritePlaylist(cut.segment);
    Register(cut);
    return 0;
}

void HlsSession::WritePlaylist(const SHUB_Segmenter::Segment& s)
{
    // The segment's own length, whole seconds, at least 1; the target is
    // never below it.
    int32_t extinf = static_cast<int32_t>(std::llround(static_cast<double>(s.duration) / 1000.0));
    // 400 ms rounds to 0 and is written as 1; 2600 ms rounds to 3, which also lifts a target_ of 2
    // to 3.
    if (extinf < 1)
        extinf = 1;
    int32_t target = target_ >= extinf ? target_ : extinf;
    char head[256];
    if (cacheFlag_ == 0)
        snprintf(head, sizeof head,
                 "#EXTM3U\r\n#EXT-X-VERSION:%d\r\n#EXT-X-ALLOW-CACHE:%s\r\n#EXT-X-MEDIA-SEQUENCE:%u\r\n"
                 "#EXT-X-TARGETDURATION:%d\r\n#EXTINF:%d,\r\n",
                 3, "NO", s.number, target, extinf);
    else
        snprintf(head, sizeof head,
                 "#EXTM3U\r\n#EXT-X-VERSION:%d\r\n#EXT-X-MEDIA-SEQUENCE:%u\r\n#EXT-X-TARGETDURATION:%d\r\n"
                 "#EXTINF:%d,\r\n",
                 3, s.number, target, extinf);
    try {
        // The text is built aside and swapped in, so a failed allocation cannot leave half a
        // playlist.
        std::string text = head;
        text += s.name;
        text += "\r\n";
        playlist_.swap(text);
    } catch (const std::bad_alloc&) {
        // The last playlist stays.
    }
}

std::string HlsSession::Playlist()
{
    std::lock_guard<std::mutex> g(mutex_);
    return playlist_;
}

