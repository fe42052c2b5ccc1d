#include "ShubRtspExHandler.h"

#include "RtspSession.h"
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

} // namespace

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
    if (strstr(path, "live") || strstr(path, "vod"))
        lastIndex_ = table->FindByUrl(SHUB_PublishTable::kPublishUrls, path);
    int32_t index = lastIndex_;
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
