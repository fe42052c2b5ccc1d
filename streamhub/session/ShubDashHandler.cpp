/*
 * Answers a DASH request by looking its name up in the publish table, then reading the found
 * slot's session under that slot's use mutex. Names containing ".mpd" get the manifest, others the
 * initialization segment or a media segment. Handle returns 0 on every path; the outcome is in the
 * response's status.
 */
#include "ShubDashHandler.h"

#include "DashSession.h"
#include "ShubCorsHeaders.h"
#include "ShubHttpStatus.h"
#include "ShubPublishTable.h"
#include "ShubRangedBody.h"
#include "ShubServer.h"

#include <cstring>
#include <mutex>
#include <new>

namespace {

void Status(SHUB_HttpResponse* resp, int32_t code)
{
    resp->SetCode(code);
    resp->SetReason(SHUB_HttpStatusText(code));
}

} // namespace

int32_t SHUB_DashHandler::Handle(SHUB_HttpRequest* req, SHUB_HttpResponse* resp)
{
    if (!req || !resp)
        return 0;
    const char* path = req->Path();
    const char* name = (path && *path) ? path + 1 : "";
    const bool manifest = strstr(name, ".mpd") != nullptr;
    SHUB_PublishTable* table = SHUB_Server::Table();
    int32_t index = SHUB_PublishTable::kNotFound;
    // Segments are found by their own registered names, whatever manifest
    // was asked for last and on whichever connection.
    if (table)
        index = table->FindByUrl(manifest ? SHUB_PublishTable::kPublishUrls : SHUB_PublishTable::kSegmentNames, name);
    // Without a table, index is still kNotFound and is turned away here, so table is not null
    // below.
    if (index < 0 || index >= SHUB_PublishTable::kSlots) {
        Status(resp, 404);
        return 0;
    }
    SHUB_PublishSlot& slot = table->Slot(index);
    std::lock_guard<std::mutex> g(slot.useMutex);
    IPublishSession* s = nullptr;
    DashSession* dash = nullptr;
    // Read only once the mutex is held, as the slot can have changed since the lookup; a session
    // of another type casts to null and ends in 404.
    if (table->GetSession(index, &s) == 0 && s)
        dash = dynamic_cast<DashSession*>(s);
    if (!dash) {
        Status(resp, 404);
        return 0;
    }
    if (manifest) {
        std::string mpd = dash->Mpd();
        SHUB_AddCorsHeaders(resp, "application/dash+xml", true);
        // On false, SHUB_RangedBody has already set 416, which must not be overwritten.
        if (SHUB_RangedBody(mpd, req, resp))
            Status(resp, 200);
        return 0;
    }
    std::shared_ptr<const std::vector<uint8_t>> data =
        dash->InitName() == name ? dash->InitSegment() : dash->Segment(name);
    if (!data) {
        Status(resp, 404);
        return 0;
    }
    SHUB_AddCorsHeaders(resp, "video/mp4", false);
    if (!data->empty())
        resp->AppendBody(static_cast<int32_t>(data->size()), data->data());
    Status(resp, 200);
    return 0;
}

SHUB_HttpHandler* SHUB_DashHandlerFactory::CreateHandler() { return new (std::nothrow) SHUB_DashHandler; }
