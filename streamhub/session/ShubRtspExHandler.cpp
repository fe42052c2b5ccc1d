#include "ShubRtspExHandler.h"

#include "RtspSession.h"
#include "ShubHelpers.h"
#include "ShubPublishTable.h"
#include "ShubRtspStatus.h"
#include "ShubServer.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

namespace {

// The reply to a request that no publish takes: 404 with the CSeq, the date
// line and the end of the header block, so that the client does not wait.
void NotFound(SHUB_RtspRequest* req, SHUB_RtspResponse* resp)
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    resp->SetCode(404);
    resp->SetReason(SHUB_StatusText(404));
    const char* v = req->GetHeader("CSeq");
    unsigned cseq = 0;
    if (v) {
        while (*v == ' ')
            ++v;
        cseq = static_cast<unsigned>(strtoul(v, nullptr, 10));
    }
    time_t now = time(nullptr);
    tm t{};
    gmtime_r(&now, &t);
    char buf[160];
    int n = snprintf(buf, sizeof buf, "CSeq:%u\r\nDate: %s, %s %d %d %d:%d:%d GMT\r\n\r\n", cseq, kDays[t.tm_wday % 7],
                     kMonths[t.tm_mon % 12], t.tm_mday, t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    resp->AppendBody(n, buf);
}

// The length of path without a final "/trackID=<digits>", the form of the
// control URLs the SDP announces; the whole length when it has none.
size_t WithoutTrack(const char* path, size_t len)
{
    static const char kTrack[] = "/trackID=";
    size_t digits = 0;
    while (digits < len && path[len - 1 - digits] >= '0' && path[len - 1 - digits] <= '9')
        ++digits;
    const size_t k = sizeof kTrack - 1;
    if (digits == 0 || len < digits + k || memcmp(path + len - digits - k, kTrack, k) != 0)
        return len;
    return len - digits - k;
}

} // namespace

int32_t SHUB_RtspExHandler::Route(SHUB_PublishTable* table, const char* url)
{
    // A server is reached under many names: only the path counts.
    size_t len = 0;
    const char* path = SHUB_UrlPath(url, &len);
    if (len == 1 && path[0] == '*')
        len = 0;
    size_t base = WithoutTrack(path, len);
    // Relative to the reply's Content-Base, which holds no path: the publish
    // this connection looked up last.
    if (base == 0)
        return lastIndex_;
    int32_t index = table->FindByPath(SHUB_PublishTable::kPublishUrls, path, len);
    if ((index < 0 || index >= SHUB_PublishTable::kSlots) && base != len)
        index = table->FindByPath(SHUB_PublishTable::kPublishUrls, path, base);
    lastIndex_ = index;
    return index;
}

int32_t SHUB_RtspExHandler::Handle(SHUB_RtspRequest* req, SHUB_RtspResponse* resp)
{
    if (!req || !resp)
        return 0;
    connectionId_ = resp->ConnectionId();
    seen_ = true;
    const char* path = req->Path();
    SHUB_PublishTable* table = SHUB_Server::Table();
    if (!path || !*path || !table) {
        NotFound(req, resp);
        return 0;
    }
    int32_t index = Route(table, path);
    if (index < 0 || index >= SHUB_PublishTable::kSlots) {
        NotFound(req, resp);
        return 0;
    }
    SHUB_PublishSlot& slot = table->Slot(index);
    std::lock_guard<std::mutex> g(slot.useMutex);
    IPublishSession* s = nullptr;
    RtspSession* rs = nullptr;
    if (table->GetSession(index, &s) == 0 && s)
        rs = dynamic_cast<RtspSession*>(s);
    if (!rs) {
        NotFound(req, resp);
        return 0;
    }
    bool known = false;
    for (int32_t i : reached_)
        known = known || i == index;
    if (!known)
        reached_.push_back(index);
    if (rs->HandleRequest(resp, req) != 0) {
        resp->SetCode(404);
        resp->SetReason(SHUB_StatusText(404));
        if (resp->BodyLength() == 0)
            NotFound(req, resp);
    }
    return 0;
}

void SHUB_RtspExHandler::OnClose()
{
    SHUB_PublishTable* table = SHUB_Server::Table();
    if (!seen_ || !table)
        return;
    for (int32_t index : reached_) {
        SHUB_PublishSlot& slot = table->Slot(index);
        std::lock_guard<std::mutex> g(slot.useMutex);
        IPublishSession* s = nullptr;
        if (table->GetSession(index, &s) == 0 && s)
            if (RtspSession* rs = dynamic_cast<RtspSession*>(s))
                rs->DropConnection(connectionId_);
    }
    reached_.clear();
}

SHUB_RtspHandler* SHUB_RtspExHandlerFactory::CreateHandler() { return new (std::nothrow) SHUB_RtspExHandler; }
