/*
 * Feeds a published stream through a Remuxlib converter and serves the finished segments by name.
 * Init builds the segmenter and the converter, Start hooks OnDetail to the converter, and
 * InputData pushes the publisher's data in. Records come back through OnDetail to the derived
 * class's Detail, and Register and ForgetDropped carry a cut's name changes into the server's
 * table. A non-null remux_ marks a successful Init; Start, Stop and InputData return SHUB_E_STATE
 * without it. Release takes down converter, names and segments, and may run more than once.
 */
#include "SegmentingSession.h"

#include "RemuxlibApi.h"
#include "ShubPublishTable.h"
#include "ShubServer.h"

#include <cstring>
#include <new>

SegmentingSession::SegmentingSession(int64_t timescale, const char* suffix, uint32_t target)
    : timescale_(timescale), suffix_(suffix), remuxTarget_(target)
{
}

// The derived part is already destroyed here, so the call is qualified: no override of Release can
// run from this point.
SegmentingSession::~SegmentingSession() { SegmentingSession::Release(); }

// "live.x.m3u8" gives "live"; a URL that is null, empty or starts with a dot gives false and
// leaves name untouched.
bool SegmentingSession::StreamName(const char* url, std::string* name)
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

void SegmentingSession::Release()
{
    if (remux_) {
        RMXL_Stop(remux_);
        RMXL_Release(remux_);
        remux_ = nullptr;
    }
    if (namesOwned_ && SHUB_Server::Table())
        SHUB_Server::Table()->RemoveUrl(SHUB_PublishTable::kSegmentNames, nullptr, index_);
    namesOwned_ = false;
    segmenter_.reset();
}

int32_t SegmentingSession::Init(SHUB_PUBLISH_INFO* info)
{
    std::string name;
    if (!info || !StreamName(info->url, &name))
        return SHUB_E_NULL;
    try {
        stream_ = name;
        SHUB_Segmenter::Config c;
        c.window = 3;
        c.minLength = 0;
        c.timescale = timescale_;
        c.prefix = "segment_" + stream_;
        c.suffix = suffix_;
        segmenter_.reset(new SHUB_Segmenter(c));
        if (!info->header) {
            Release();
            return SHUB_E_NULL;
        }
        Prepare();
        // The URL of the first Init to get this far is kept, since GetUrl hands out a pointer into
        // this string.
        if (!hasUrl_) {
            url_ = info->url;
            hasUrl_ = true;
        }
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
    p.nTarget = remuxTarget_;
    p.nFlags = 0;
    RMXL_HANDLE h = nullptr;
    // remux_ is set only after this check, so Release on the failure path makes no converter call.
    if (RMXL_Create(&h, &p) != 0 || !h) {
        Release();
        return SHUB_E_RESOURCE;
    }
    remux_ = h;
    return 0;
}

int32_t SegmentingSession::GetUrl(char** out)
{
    if (!out)
        return SHUB_E_NULL;
    if (!hasUrl_)
        return SHUB_E_STATE;
    *out = const_cast<char*>(url_.c_str());
    return static_cast<int32_t>(url_.size());
}

int32_t SegmentingSession::Start()
{
    if (!remux_)
        return SHUB_E_STATE;
    // Registered before the converter starts, so that its first record already has a receiver.
    if (RMXL_RegisterDetailDataCallBack(remux_, &SegmentingSession::OnDetail, this) != 0)
        return SHUB_E_RESOURCE;
    return RMXL_Start(remux_, 0, 0) != 0 ? SHUB_E_RESOURCE : 0;
}

int32_t SegmentingSession::Stop()
{
    if (!remux_)
        return SHUB_E_STATE;
    return RMXL_Stop(remux_) != 0 ? SHUB_E_RESOURCE : 0;
}

int32_t SegmentingSession::InputData(int32_t dataType, void* data, int32_t len)
{
    if (!remux_)
        return SHUB_E_STATE;
    // A negative length would become a huge unsigned one, -1 turning into 4294967295, so only
    // positive lengths go through; the others still return 0.
    if (len > 0)
        RMXL_InputData(remux_, dataType, static_cast<const uint8_t*>(data), static_cast<uint32_t>(len));
    return 0;
}

int32_t SegmentingSession::SetMsgCallBack(SHUB_MsgCallBack cb, void* user)
{
    (void)cb;
    (void)user;
    return SHUB_E_TYPE;
}

std::shared_ptr<const SHUB_Segmenter::Data> SegmentingSession::Segment(const std::string& name)
{
    // The lock covers only the lookup: the returned shared pointer keeps the bytes alive even if
    // the segmenter drops the segment afterwards.
    std::lock_guard<std::mutex> g(mutex_);
    return segmenter_ ? segmenter_->Find(name) : nullptr;
}

int32_t SegmentingSession::OnDetail(RMXL_DETAIL_DATA* record, void* user)
{
    SegmentingSession* s = static_cast<SegmentingSession*>(user);
    if (!s)
        return SHUB_E_RESOURCE;
    if (!record || !record->pData)
        return SHUB_E_RESOURCE;
    if (record->wDataType == RMXL_DATA_HEADER)
        return 0;
    return s->Detail(record);
}

void SegmentingSession::ForgetDropped(const SHUB_Segmenter::Cut& cut)
{
    SHUB_PublishTable* table = SHUB_Server::Table();
    if (cut.dropped && table)
        table->RemoveUrl(SHUB_PublishTable::kSegmentNames, cut.droppedName.c_str(), index_);
}

void SegmentingSession::Register(const SHUB_Segmenter::Cut& cut)
{
    SHUB_PublishTable* table = SHUB_Server::Table();
    if (table)
        table->AddUrl(SHUB_PublishTable::kSegmentNames, cut.segment.name.c_str(), index_);
}
