#include "HlsSession.h"

#include "RemuxlibApi.h"
#include "ShubPublishTable.h"
#include "ShubServer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

SHUB_PublishTable* Table() { return SHUB_Server::Table(); }

} // namespace

bool HlsSession::StreamName(const char* url, std::string* name)
{
    if (!url)
        return false;
    const char* dot = strchr(url, '.');
    size_t n = dot ? static_cast<size_t>(dot - url) : strlen(url);
    if (n == 0)
        return false;
    name->assign(url, n);
    return true;
}

HlsSession::~HlsSession() { Release(); }

void HlsSession::Release()
{
    // The converter's thread ends first, so no callback registers a name
    // after the names are gone.
    if (remux_) {
        RMXL_Stop(remux_);
        RMXL_Release(remux_);
        remux_ = nullptr;
    }
    // Only a session that has its slot registers names: a failed Init must
    // not take another slot's names.
    if (indexed_ && Table())
        Table()->RemoveUrl(SHUB_PublishTable::kSegmentNames, nullptr, index_);
    segmenter_.reset();
    playlist_.clear();
}

int32_t HlsSession::Init(SHUB_PUBLISH_INFO* info)
{
    std::string name;
    if (!info || !StreamName(info->url, &name))
        return SHUB_E_NULL;
    try {
        stream_ = name;
        SHUB_Segmenter::Config c;
        c.window = 3;
        c.minLength = 0;
        c.timescale = 1000;
        c.prefix = "segment_" + stream_;
        c.suffix = ".ts";
        segmenter_.reset(new SHUB_Segmenter(c));
        if (!info->header) {
            Release();
            return SHUB_E_NULL;
        }
        if (!hasUrl_) {
            url_ = info->url;
            hasUrl_ = true;
        }
        playlist_.clear();
    } catch (const std::bad_alloc&) {
        Release();
        return SHUB_E_MEMORY;
    }
    if (info->reserved != 0) {
        Release();
        return SHUB_E_TYPE;
    }
    if (info->headerLength != 40) {
        Release();
        return SHUB_E_NULL;
    }
    RMXL_CREATE_PARAM p{};
    p.pHeader = static_cast<const uint8_t*>(info->header);
    p.nHeaderLength = 40;
    p.nTarget = RMXL_TARGET_TS;
    p.nFlags = 0;
    RMXL_HANDLE h = nullptr;
    if (RMXL_Create(&h, &p) != 0 || !h) {
        Release();
        return SHUB_E_RESOURCE;
    }
    remux_ = h;
    return 0;
}

int32_t HlsSession::GetUrl(char** out)
{
    if (!out)
        return SHUB_E_NULL;
    if (!hasUrl_)
        return SHUB_E_STATE;
    *out = const_cast<char*>(url_.c_str());
    return static_cast<int32_t>(url_.size());
}

int32_t HlsSession::Start()
{
    if (!remux_)
        return SHUB_E_STATE;
    if (RMXL_RegisterDetailDataCallBack(remux_, &HlsSession::OnDetail, this) != 0)
        return SHUB_E_RESOURCE;
    if (RMXL_Start(remux_, 0, 0) != 0)
        return SHUB_E_RESOURCE;
    return 0;
}

int32_t HlsSession::Stop()
{
    if (!remux_)
        return SHUB_E_STATE;
    return RMXL_Stop(remux_) != 0 ? SHUB_E_RESOURCE : 0;
}

int32_t HlsSession::InputData(int32_t dataType, void* data, int32_t len)
{
    if (!remux_)
        return SHUB_E_STATE;
    if (len > 0)
        RMXL_InputData(remux_, dataType, static_cast<const uint8_t*>(data), static_cast<uint32_t>(len));
    return 0;
}

int32_t HlsSession::SetParam(int32_t paramType, void* block, int32_t len)
{
    if (paramType != 0 || !block || len != static_cast<int32_t>(sizeof(SHUB_HLS_PARAM)))
        return SHUB_E_NULL;
    SHUB_HLS_PARAM p;
    memcpy(&p, block, sizeof p);
    std::lock_guard<std::mutex> g(mutex_);
    cacheFlag_ = p.cacheFlag;
    target_ = (p.targetDuration >= 1 && p.targetDuration <= 10) ? p.targetDuration : 0;
    return 0;
}

int32_t HlsSession::SetMsgCallBack(SHUB_MsgCallBack cb, void* user)
{
    (void)cb;
    (void)user;
    return SHUB_E_TYPE;
}

int32_t HlsSession::OnDetail(RMXL_DETAIL_DATA* record, void* user)
{
    HlsSession* s = static_cast<HlsSession*>(user);
    return s ? s->Detail(record) : SHUB_E_RESOURCE;
}

int32_t HlsSession::Detail(RMXL_DETAIL_DATA* r)
{
    if (!r || !r->pData)
        return SHUB_E_RESOURCE;
    if (r->wDataType == RMXL_DATA_HEADER)
        return 0;
    std::lock_guard<std::mutex> g(mutex_);
    if (!segmenter_)
        return 0;
    SHUB_Segmenter::Cut cut;
    // Times are 32-bit milliseconds; the segmenter sees them unwrapped.
    int64_t t = static_cast<int64_t>(r->nTimeStamp);
    if (lastTime_ >= 0)
        t = lastTime_ + static_cast<int32_t>(r->nTimeStamp - static_cast<uint32_t>(lastTime_));
    lastTime_ = t;
    if (!segmenter_->Add(r->pData, r->nLength, r->wFrameKind, t, &cut) || !cut.cut)
        return 0;
    SHUB_PublishTable* table = Table();
    if (cut.dropped && table)
        table->RemoveUrl(SHUB_PublishTable::kSegmentNames, cut.droppedName.c_str(), index_);
    WritePlaylist(cut.segment);
    if (table)
        table->AddUrl(SHUB_PublishTable::kSegmentNames, cut.segment.name.c_str(), index_);
    return 0;
}

void HlsSession::WritePlaylist(const SHUB_Segmenter::Segment& s)
{
    // The segment's own length, whole seconds, at least 1; the target is
    // never below it.
    int32_t extinf = static_cast<int32_t>(std::llround(static_cast<double>(s.duration) / 1000.0));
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

std::shared_ptr<const SHUB_Segmenter::Data> HlsSession::Segment(const std::string& name)
{
    std::lock_guard<std::mutex> g(mutex_);
    return segmenter_ ? segmenter_->Find(name) : nullptr;
}
