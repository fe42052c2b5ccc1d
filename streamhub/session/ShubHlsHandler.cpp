/*
 * Serves HLS playlists and segments from the publish sessions in the server's table. Handle takes
 * the name after the path's leading slash, searches the publish URLs if it contains ".m3u8" and
 * the segment names otherwise, and then works with the slot's session while holding its use mutex.
 * Failures go into the response's status, not the return value, which is 0 throughout.
 */
#include "ShubHlsHandler.h"

#include "HlsSession.h"
#include "ShubCorsHeaders.h"
#include "ShubHttpStatus.h"
#include "ShubPublishTable.h"
#include "ShubRangedBody.h"
#include "ShubServer.h"

#include <cstdio>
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

int32_t SHUB_HlsHandler::Handle(SHUB_HttpRequest* req, SHUB_HttpResponse* resp)
{
    if (!req || !resp)
        return 0;
    const char* path = req->Path();
    const char* name = (path && *path) ? path + 1 : "";
    const bool playlist = strstr(name, ".m3u8") != nullptr;
    SHUB_PublishTable* table = SHUB_Server::Table();
    int32_t index = SHUB_PublishTable::kNotFound;
    if (playlist) {
        printf("Download m3u8 file\r\n");
        if (table)
            index = table->FindByUrl(SHUB_PublishTable::kPublishUrls, name);
    } else {
        printf("Download segment file %s\r\n", name);
        if (table)
            index = table->FindByUrl(SHUB_PublishTable::kSegmentNames, name);
    }
    // Pushes the line out at once, even where stdout is fully buffered because it is not a
    // terminal.
    fflush(stdout);
    // Anything outside the table, the not-found mark included.
    if (index < 0 || index >= SHUB_PublishTable::kSlots) {
        Status(resp, 404);
        return 0;
    }
    SHUB_PublishSlot& slot = table->Slot(index);
    std::lock_guard<std::mutex> g(slot.useMutex);
    IPublishSession* s = nullptr;
    HlsSession* hls = nullptr;
    if (table->GetSession(index, &s) == 0 && s)
        hls = dynamic_cast<HlsSession*>(s);
    // Null when the slot yields no session or one of another type.
    if (!hls) {
        Status(resp, 404);
        return 0;
    }
    if (playlist) {
        SHUB_AddCorsHeaders(resp, "Application/vnd.apple.mpegurl", true);
        if (SHUB_RangedBody(hls->Playlist(), req, resp))
            Status(resp, 200);
        return 0;
    }
    // Each registered name is served its own segment's bytes.
    std::shared_ptr<const SHUB_Segmenter::Data> data = hls->Segment(name);
    // The name was looked up before the mutex was taken, so the session may have dropped the
    // segment in between.
    if (!data) {
        Status(resp, 404);
        return 0;
    }
    SHUB_AddCorsHeaders(resp, "application/octet-stream", false);
    // An empty segment still counts as found: 200 with no body.
    if (!data->empty())
        resp->AppendBody(static_cast<int32_t>(data->size()), data->data());
    Status(resp, 200);
    return 0;
}

SHUB_HttpHandler* SHUB_HlsHandlerFactory::CreateHandler() { return new (std::nothrow) SHUB_HlsHandler; }
