#include "DashSession.h"

#include "HlsSession.h"
#include "RemuxlibApi.h"
#include "ShubPublishTable.h"
#include "ShubServer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

namespace {

uint32_t Be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// The UTC time, to the millisecond, of a moment given in milliseconds since
// the epoch, as an xs:dateTime.
std::string DateTime(int64_t ms)
{
    time_t secs = static_cast<time_t>(ms / 1000);
    tm t{};
    gmtime_r(&secs, &t);
    char buf[64];
    snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
             t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

} // namespace

bool DashSession::FragmentTime(const uint8_t* d, size_t n, uint64_t* time)
{
    // moof > traf > tfdt
    auto find = [](const uint8_t* p, size_t len, const char* type, const uint8_t** body, size_t* bodyLen) {
        size_t off = 0;
        while (off + 8 <= len) {
            uint32_t size = Be32(p + off);
            if (size < 8 || size > len - off)
                return false;
            if (memcmp(p + off + 4, type, 4) == 0) {
                *body = p + off + 8;
                *bodyLen = size - 8;
                return true;
            }
            off += size;
        }
        return false;
    };
    const uint8_t* moof;
    const uint8_t* traf;
    const uint8_t* tfdt;
    size_t moofLen, trafLen, tfdtLen;
    if (!find(d, n, "moof", &moof, &moofLen) || !find(moof, moofLen, "traf", &traf, &trafLen) ||
        !find(traf, trafLen, "tfdt", &tfdt, &tfdtLen) || tfdtLen < 8)
        return false;
    if (tfdt[0] == 1) {
        if (tfdtLen < 12)
            return false;
        *time = static_cast<uint64_t>(Be32(tfdt + 4)) << 32 | Be32(tfdt + 8);
    } else {
        *time = Be32(tfdt + 4);
    }
    return true;
}

DashSession::~DashSession() { Release(); }

void DashSession::Release()
{
    if (remux_) {
        RMXL_Stop(remux_);
        RMXL_Release(remux_);
        remux_ = nullptr;
    }
    if (registered_ && SHUB_Server::Table())
        SHUB_Server::Table()->RemoveUrl(SHUB_PublishTable::kSegmentNames, nullptr, index_);
    registered_ = false;
    segmenter_.reset();
    init_.reset();
}

int32_t DashSession::Init(SHUB_PUBLISH_INFO* info)
{
    std::string name;
    if (!info || !HlsSession::StreamName(info->url, &name))
        return SHUB_E_NULL;
    try {
        stream_ = name;
        SHUB_Segmenter::Config c;
        c.window = 3;
        c.minLength = 0;
        c.timescale = 90000;
        c.prefix = "segment_" + stream_;
        c.suffix = ".m4s";
        segmenter_.reset(new SHUB_Segmenter(c));
        if (!info->header) {
            Release();
            return SHUB_E_NULL;
        }
        init_ = std::make_shared<SHUB_Segmenter::Data>();
        if (!hasUrl_) {
            url_ = info->url;
            hasUrl_ = true;
        }
        initName_ = "segment_" + stream_ + "Init.m4s";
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
    p.nTarget = RMXL_TARGET_FMP4;
    RMXL_HANDLE h = nullptr;
    if (RMXL_Create(&h, &p) != 0 || !h) {
        Release();
        return SHUB_E_RESOURCE;
    }
    remux_ = h;
    return 0;
}

void DashSession::SetIndex(int32_t index)
{
    index_ = index;
    builder_.Setup(duration_, stream_, initName_);
    if (SHUB_Server::Table() &&
        SHUB_Server::Table()->AddUrl(SHUB_PublishTable::kSegmentNames, initName_.c_str(), index_) == 0)
        registered_ = true;
}

int32_t DashSession::GetUrl(char** out)
{
    if (!out)
        return SHUB_E_NULL;
    if (!hasUrl_)
        return SHUB_E_STATE;
    *out = const_cast<char*>(url_.c_str());
    return static_cast<int32_t>(url_.size());
}

int32_t DashSession::Start()
{
    if (!remux_)
        return SHUB_E_STATE;
    if (RMXL_RegisterDetailDataCallBack(remux_, &DashSession::OnDetail, this) != 0)
        return SHUB_E_RESOURCE;
    return RMXL_Start(remux_, 0, 0) != 0 ? SHUB_E_RESOURCE : 0;
}

int32_t DashSession::Stop()
{
    if (!remux_)
        return SHUB_E_STATE;
    return RMXL_Stop(remux_) != 0 ? SHUB_E_RESOURCE : 0;
}

int32_t DashSession::InputData(int32_t dataType, void* data, int32_t len)
{
    if (!remux_)
        return SHUB_E_STATE;
    if (len > 0)
        RMXL_InputData(remux_, dataType, static_cast<const uint8_t*>(data), static_cast<uint32_t>(len));
    return 0;
}

int32_t DashSession::SetParam(int32_t paramType, void* block, int32_t len)
{
    if (paramType != 3 || !block || len != 4)
        return SHUB_E_NULL;
    int32_t d;
    memcpy(&d, block, 4);
    if (d >= 1 && d <= 10)
        duration_ = d;
    builder_.Setup(duration_, stream_, initName_);
    return 0;
}

int32_t DashSession::SetMsgCallBack(SHUB_MsgCallBack cb, void* user)
{
    (void)cb;
    (void)user;
    return SHUB_E_TYPE;
}

std::shared_ptr<const SHUB_Segmenter::Data> DashSession::InitSegment()
{
    std::lock_guard<std::mutex> g(mutex_);
    return init_;
}

std::shared_ptr<const SHUB_Segmenter::Data> DashSession::Segment(const std::string& name)
{
    std::lock_guard<std::mutex> g(mutex_);
    return segmenter_ ? segmenter_->Find(name) : nullptr;
}

int32_t DashSession::OnDetail(RMXL_DETAIL_DATA* record, void* user)
{
    DashSession* s = static_cast<DashSession*>(user);
    return s ? s->Detail(record) : SHUB_E_RESOURCE;
}

int32_t DashSession::Detail(RMXL_DETAIL_DATA* r)
{
    if (!r || !r->pData)
        return SHUB_E_RESOURCE;
    if (r->wDataType == RMXL_DATA_HEADER)
        return 0;
    std::lock_guard<std::mutex> g(mutex_);
    if (!segmenter_)
        return 0;
    try {
        if (r->wDataType == RMXL_DATA_INIT_SEGMENT) {
            init_ = std::make_shared<SHUB_Segmenter::Data>(r->pData, r->pData + r->nLength);
            return 0;
        }
        if (r->wDataType != RMXL_DATA_VIDEO)
            return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    uint64_t t = 0;
    if (!FragmentTime(r->pData, r->nLength, &t))
        return 0;
    if (!clockSet_) {
        // Decode time 0 on the wall clock: this fragment is here now.
        int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
        builder_.SetAvailabilityStart(DateTime(now - static_cast<int64_t>(t / 90)));
        clockSet_ = true;
    }
    SHUB_Segmenter::Cut cut;
    if (!segmenter_->Add(r->pData, r->nLength, r->wFrameKind, static_cast<int64_t>(t), &cut) || !cut.cut)
        return 0;
    SHUB_PublishTable* table = SHUB_Server::Table();
    if (cut.dropped && table)
        table->RemoveUrl(SHUB_PublishTable::kSegmentNames, cut.droppedName.c_str(), index_);
    if (table)
        table->AddUrl(SHUB_PublishTable::kSegmentNames, cut.segment.name.c_str(), index_);
    DashTimelineRecord recs[3];
    int32_t first = 0;
    int i = 0;
    const auto& done = segmenter_->Segments();
    size_t skip = done.size() > 3 ? done.size() - 3 : 0;
    for (size_t k = skip; k < done.size(); ++k, ++i) {
        if (i == 0)
            first = static_cast<int32_t>(done[k].number);
        recs[i].used = true;
        recs[i].duration = static_cast<float>(static_cast<double>(done[k].duration) / 90000.0);
        recs[i].start = static_cast<uint64_t>(done[k].start);
    }
    builder_.SetTimeline(first, recs);
    return 0;
}
