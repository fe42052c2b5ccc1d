/*
 * Turns the remuxer's fragmented MP4 records into numbered segments and keeps the manifest's
 * timeline current. Records arrive in Detail: an initialization segment is stored in init_, while
 * a video fragment has its decode time read and goes to the segmenter. When the segmenter reports
 * a cut, the new segment is registered and the latest segments go to the manifest builder. Detail
 * and InitSegment share init_ under mutex_. SetIndex passes on the name that Prepare makes, so
 * Prepare has to come first.
 */
#include "DashSession.h"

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
    // gmtime_r takes whole seconds, so the milliseconds come from the remainder: 1500 gives second
    // 1 and ".500".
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
            // A size below 8 cannot cover the box's own header, and 0 would keep the loop in
            // place. A size beyond the remaining bytes would lead the next read past the buffer.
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
    // Version 1 carries a 64-bit time after the 4 version and flag bytes, hence 12 bytes;
    // otherwise the time is 32 bits and 8 suffice.
    if (tfdt[0] == 1) {
        if (tfdtLen < 12)
            return false;
        *time = static_cast<uint64_t>(Be32(tfdt + 4)) << 32 | Be32(tfdt + 8);
    } else {
        *time = Be32(tfdt + 4);
    }
    return true;
}

DashSession::DashSession() : SegmentingSession(90000, ".m4s", RMXL_TARGET_FMP4) {}

DashSession::~DashSession() { Release(); }

void DashSession::Release()
{
    SegmentingSession::Release();
    init_.reset();
}

void DashSession::Prepare()
{
    init_ = std::make_shared<SHUB_Segmenter::Data>();
    initName_ = "segment_" + stream_ + "Init.m4s";
}

void DashSession::SetIndex(int32_t index)
{
    index_ = index;
    builder_.Setup(duration_, stream_, initName_);
    if (SHUB_Server::Table() &&
        SHUB_Server::Table()->AddUrl(SHUB_PublishTable::kSegmentNames, initName_.c_str(), index_) == 0)
        namesOwned_ = true;
}

int32_t DashSession::SetParam(int32_t paramType, void* block, int32_t len)
{
    if (paramType != 3 || !block || len != 4)
        return SHUB_E_NULL;
    int32_t d;
    memcpy(&d, block, 4);
    // A duration outside 1 to 10 leaves the previous one in force, and the call still returns 0.
    if (d >= 1 && d <= 10)
        duration_ = d;
    builder_.Setup(duration_, stream_, initName_);
    return 0;
}

std::shared_ptr<const SHUB_Segmenter::Data> DashSession::InitSegment()
{
    std::lock_guard<std::mutex> g(mutex_);
    return init_;
}

int32_t DashSession::Detail(RMXL_DETAIL_DATA* r)
{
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
        // t counts 90 per millisecond: at t = 900000 the start lies 10000 ms before now. It is set
        // once, so later fragments keep the same zero point.
        builder_.SetAvailabilityStart(DateTime(now - static_cast<int64_t>(t / 90)));
        clockSet_ = true;
    }
    SHUB_Segmenter::Cut cut;
    if (!segmenter_->Add(r->pData, r->nLength, r->wFrameKind, static_cast<int64_t>(t), &cut) || !cut.cut)
        return 0;
    ForgetDropped(cut);
    Register(cut);
    DashTimelineRecord recs[3];
    int32_t first = 0;
    int i = 0;
    const auto& done = segmenter_->Segments();
    // Only the last three segments are listed: with 5 held, skip is 2 and first is the number of
    // the third.
    size_t skip = done.size() > 3 ? done.size() - 3 : 0;
    for (size_t k = skip; k < done.size(); ++k, ++i) {
        if (i == 0)
            first = static_cast<int32_t>(done[k].number);
        recs[i].used = true;
        // The duration becomes seconds, 180000 giving 2.0, while start stays in 90 kHz ticks.
        recs[i].duration = static_cast<float>(static_cast<double>(done[k].duration) / 90000.0);
        recs[i].start = static_cast<uint64_t>(done[k].start);
    }
    builder_.SetTimeline(first, recs);
    return 0;
}
