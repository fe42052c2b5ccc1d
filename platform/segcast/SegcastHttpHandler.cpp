/*
 * Answers GET requests from the shared publish list. The name in the path is tried as a playlist
 * first and as a segment second, and 404 follows when neither is found. Handle returns 0 on every
 * path; the outcome is in the response's status.
 */
#include "SegcastHttpHandler.h"

#include <cstring>
#include <new>
#include <string>

#include "ShubCorsHeaders.h"
#include "ShubHttpStatus.h"
#include "ShubMessageCore.h"

namespace segcast {

namespace {

void Status(SHUB_HttpResponse* resp, int32_t code)
{
    resp->SetCode(code);
    resp->SetReason(SHUB_HttpStatusText(code));
}

} // namespace

int32_t SegcastHttpHandler::Handle(SHUB_HttpRequest* req, SHUB_HttpResponse* resp)
{
    if (!req || !resp)
        return 0;
    // HTTP/1.1 keeps the connection unless the client says otherwise.
    const char* conn = req->GetHeader("Connection");
    if (req->Version() && strcmp(req->Version(), "HTTP/1.1") == 0 && !SHUB_SameText(conn, "close"))
        resp->AddHeader("Connection", "Keep-Alive");
    if (strcmp(req->Method(), "GET") != 0) {
        resp->AddHeader("Allow", "GET");
        Status(resp, 405);
        return 0;
    }
    const char* path = req->Path();
    // Drops one leading slash, so "/abc.m3u8" looks up "abc.m3u8"; a bare "/" or no path leaves an
    // empty name and gives 404.
    std::string name = (path && *path == '/') ? path + 1 : (path ? path : "");
    if (!list_ || name.empty()) {
        Status(resp, 404);
        return 0;
    }
    if (std::shared_ptr<SegcastPublish> p = list_->FindPlaylist(name)) {
        std::string text = p->Playlist();
        SHUB_AddCorsHeaders(resp, "application/vnd.apple.mpegurl", true);
        resp->AppendBody(static_cast<int32_t>(text.size()), text.data());
        Status(resp, 200);
        return 0;
    }
    // This reference keeps the segment's bytes alive here even if the window moves on meanwhile.
    std::shared_ptr<const SHUB_Segmenter::Data> data = list_->FindSegment(name);
    if (!data) {
        Status(resp, 404);
        return 0;
    }
    SHUB_AddCorsHeaders(resp, "video/mp2t", false);
    if (!data->empty())
        resp->AppendBody(static_cast<int32_t>(data->size()), data->data());
    Status(resp, 200);
    return 0;
}

SHUB_HttpHandler* SegcastHttpHandlerFactory::CreateHandler()
{
    return new (std::nothrow) SegcastHttpHandler(list_);
}

} // namespace segcast
