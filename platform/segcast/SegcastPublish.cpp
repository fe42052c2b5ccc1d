/*
 * Turns one publish's RTP packets into transport-stream segments. Make checks the caller's record
 * and creates the transform, Input feeds it packets, and its callback passes video to the
 * segmenter, from which Playlist and Segment read. The state goes from made to started to stopped
 * and never back. Three locks divide the work: control_ guards state and settings, feed_ keeps the
 * transform's handle alive while packets go in, and segMx_ guards the segmenter.
 */
#include "SegcastPublish.h"

#include <cstring>
#include <new>

#include "RemuxlibApi.h"
#include "SegcastPlaylist.h"

namespace segcast {

namespace {

void PutLe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The playlist's name without ".m3u8" names its segments.
std::string StreamOf(const std::string& name)
{
    static const char kSuffix[] = ".m3u8";
    // The array's size counts its terminating zero, so n is 5. "abc.m3u8" gives "abc", while a
    // name that is only the suffix stays whole.
    const size_t n = sizeof kSuffix - 1;
    if (name.size() > n && name.compare(name.size() - n, n, kSuffix) == 0)
        return name.substr(0, name.size() - n);
    return name;
}

} // namespace

int32_t SegcastPublish::Make(const SEGCAST_PUBLISH_INFO& info, std::shared_ptr<SegcastPublish>* out)
{
    if (info.reserved != 0)
        return SEGCAST_E_ARGUMENT;
    if (!info.header || info.headerLength != 40 || !info.name || info.nameLength <= 0 ||
        static_cast<size_t>(info.nameLength) > kMaxNameLength)
        return SEGCAST_E_NULL;
    // The length, not a zero byte, ends the name, so it may contain one. The explicit length 5 in
    // the check below puts the zero among the refused characters.
    std::string name(info.name, static_cast<size_t>(info.nameLength));
    // A name is looked up as it stands; one that could read as a path is
    // refused.
    if (name.find_first_of(std::string("/\\?#\0", 5)) != std::string::npos || name == "." || name == "..")
        return SEGCAST_E_ARGUMENT;
    std::shared_ptr<SegcastPublish> p(new (std::nothrow) SegcastPublish);
    if (!p)
        return SEGCAST_E_MEMORY;
    try {
        p->name_ = name;
        SHUB_Segmenter::Config c;
        c.window = kWindow;
        c.minLength = kMinSegmentMs;
        c.timescale = 1000;
        c.prefix = StreamOf(name) + "_";
        c.suffix = ".ts";
        p->segmenter_.reset(new SHUB_Segmenter(c));
    } catch (const std::bad_alloc&) {
        return SEGCAST_E_MEMORY;
    }
    std::memcpy(p->header_, info.header, 40);
    // What arrives is RTP; audio is left out (HLS publishes video only).
    std::memcpy(p->remuxHeader_, p->header_, 40);
    // Only the copy handed to the transform is changed; header_ keeps what the caller gave.
    PutLe16(p->remuxHeader_ + 8, 4);
    PutLe16(p->remuxHeader_ + 12, 0);
    p->remuxHeader_[14] = 0;
    p->remuxHeader_[15] = 0;
    std::memset(p->remuxHeader_ + 16, 0, 4);
    const uint16_t video = Le16(p->remuxHeader_ + 10);
    if (video != 0x100 && video != 1 && video != 3)
        return SEGCAST_E_ARGUMENT;
    RMXL_CREATE_PARAM cp{p->remuxHeader_, 40, RMXL_TARGET_TS, 0};
    RMXL_HANDLE h = nullptr;
    if (RMXL_Create(&h, &cp) != 0 || !h)
        return SEGCAST_E_RESOURCE;
    // From here on the publish owns the handle, and Stop, run at the latest by the destructor,
    // releases it.
    p->remux_ = h;
    *out = std::move(p);
    return SEGCAST_OK;
}

SegcastPublish::~SegcastPublish() { Stop(); }

int32_t SegcastPublish::SetMsgCallBack(SEGCAST_MsgCallBack cb, void* user)
{
    std::lock_guard<std::mutex> g(control_);
    msg_ = cb;
    msgUser_ = user;
    return SEGCAST_OK;
}

int32_t SegcastPublish::SetParam(int32_t paramType, const void* block, int32_t length)
{
    // The block must be exactly 8 bytes, two 32-bit words.
    if (paramType != 0 || !block || length != static_cast<int32_t>(sizeof(SEGCAST_PUBLISH_PARAM)))
        return SEGCAST_E_NULL;
    std::lock_guard<std::mutex> g(control_);
    std::memcpy(&param_, block, sizeof param_);
    return SEGCAST_OK;
}

SEGCAST_PUBLISH_PARAM SegcastPublish::Param() const
{
    std::lock_guard<std::mutex> g(control_);
    return param_;
}

void SegcastPublish::Message(const char* text)
{
    // Called with control_ held: the callback is the caller's own, set on
    // this publish, and must not call back into it.
    if (msg_)
        msg_(id_, text, msgUser_);
}

int32_t SegcastPublish::Start()
{
    std::lock_guard<std::mutex> g(control_);
    // A publish starts once. If the transform refuses to start, the state stays kMade and the call
    // may be repeated.
    if (state_ != kMade || !remux_)
        return SEGCAST_E_STATE;
    // The callback before the start: nothing comes out unseen.
    if (RMXL_RegisterDetailDataCallBack(remux_, &SegcastPublish::OnDetail, this) != 0 ||
        RMXL_Start(remux_, 0, 0) != 0)
        return SEGCAST_E_RESOURCE;
    state_ = kStarted;
    feeding_.store(true);
    Message("publish started");
    return SEGCAST_OK;
}

int32_t SegcastPublish::Input(int32_t dataType, const uint8_t* data, int32_t length)
{
    if (dataType != 0)
        return SEGCAST_E_ARGUMENT;
    if (!data || length <= 0)
        return SEGCAST_E_NULL;
    // Shared, so several feeders may run at once. It is held through RMXL_InputData, which keeps
    // Stop from releasing the handle under them.
    std::shared_lock<std::shared_mutex> g(feed_);
    if (!remux_ || !feeding_.load())
        return SEGCAST_E_STATE;
    // Blocks while the transform's queue is full; Stop wakes it.
    uint32_t r = RMXL_InputData(remux_, 0, data, static_cast<uint32_t>(length));
    if (r == 0)
        return SEGCAST_OK;
    return r == RMXL_ERR_STATE ? SEGCAST_E_STATE : SEGCAST_E_RESOURCE;
}

int32_t SegcastPublish::Stop()
{
    std::lock_guard<std::mutex> g(control_);
    // Makes repeated calls harmless: the caller, SEGCAST_DestoryPublish and the destructor may
    // each stop the same publish.
    if (state_ == kStopped)
        return SEGCAST_OK;
    bool wasStarted = state_ == kStarted;
    state_ = kStopped;
    // Cleared first, so that feeders arriving from now on are turned away while the transform
    // stops.
    feeding_.store(false);
    void* h = remux_;
    if (h) {
        // Wakes a feeder blocked on a full queue and ends the callbacks;
        // the handle goes once no feeder holds it.
        RMXL_Stop(h);
        // Must come after RMXL_Stop: a feeder blocked on a full queue holds feed_ shared, and
        // waiting for it before waking it would deadlock.
        std::unique_lock<std::shared_mutex> fg(feed_);
        RMXL_Release(h);
        remux_ = nullptr;
    }
    if (wasStarted)
        Message("publish stopped");
    return SEGCAST_OK;
}

int32_t SegcastPublish::OnDetail(RMXL_DETAIL_DATA* record, void* user)
{
    SegcastPublish* p = static_cast<SegcastPublish*>(user);
    if (p && record && record->pData)
        p->Detail(*record);
    return 0;
}

void SegcastPublish::Detail(const RMXL_DETAIL_DATA& r)
{
    if (r.wDataType != RMXL_DATA_VIDEO)
        return;
    // Takes segMx_ and not control_, because Stop holds control_ while it ends the callbacks.
    std::lock_guard<std::mutex> g(segMx_);
    // 32-bit milliseconds, unwrapped.
    int64_t t = static_cast<int64_t>(r.nTimeStamp);
    // The signed 32-bit difference carries the time across the wrap: after 4294967290 a stamp of 5
    // is 11 later and gives 4294967301. A slightly older stamp gives a small step back instead of
    // a huge jump.
    if (lastTime_ >= 0)
        t = lastTime_ + static_cast<int32_t>(r.nTimeStamp - static_cast<uint32_t>(lastTime_));
    lastTime_ = t;
    SHUB_Segmenter::Cut cut;
    segmenter_->Add(r.pData, r.nLength, r.wFrameKind, t, &cut);
}

std::string SegcastPublish::Playlist()
{
    std::lock_guard<std::mutex> g(segMx_);
    return BuildPlaylist(*segmenter_);
}

// The shared pointer lets the caller go on using the bytes after the lock is released; a name the
// segmenter does not find leads to a 404 in the HTTP handler.
std::shared_ptr<const SHUB_Segmenter::Data> SegcastPublish::Segment(const std::string& name)
{
    std::lock_guard<std::mutex> g(segMx_);
    return segmenter_->Find(name);
}

} // namespace segcast
