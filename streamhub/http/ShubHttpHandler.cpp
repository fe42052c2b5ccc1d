/*
 * Turns one decoded request into one reply and then readies the connection for the next.
 * HandleMessage takes the request from the connection's decoder, lets the inner handler fill a
 * response, and has WriteHead put the head into the reply's buffer. A body follows as a block that
 * owns the response. A request that broke a framing bound never reaches the inner handler.
 */
#include "ShubHttpHandler.h"

#include "ShubHttpDecoder.h"
#include "ShubHttpStatus.h"

#include <cstdio>
#include <ctime>
#include <new>
#include <string>

namespace {

SHUB_HttpRequestDecoder* RequestDecoder(SHUB_ConnContext* ctx)
{
    // The cast gives null for any other decoder, such as the discarding one installed after a
    // fault.
    return ctx ? dynamic_cast<SHUB_HttpRequestDecoder*>(ctx->Decoder()) : nullptr;
}

// Steps 5 to 10 of a reply: the standard header lines after the handler's
// own, then the header block into the reply's byte buffer.
void WriteHead(SHUB_HttpResponse* resp, bool keepAlive, SHUB_ByteBuffer* buf)
{
    buf->AppendFormat("%s %i %s\r\n", resp->Version(), resp->Code(), resp->Reason());
    // A Connection header set by the handler stands, so its "close" overrides a client's wish to
    // keep the connection.
    if (keepAlive && !resp->GetHeader("Connection"))
        resp->AddHeader("Connection", "Keep-Alive");
    // Always written: an empty reply on a kept connection must say that it
    // has no body, or the client waits for one.
    resp->RemoveHeader("Content-Length");
    resp->AddHeader("Content-Length", std::to_string(resp->BodyLength()).c_str());
    char date[64];
    SHUB_HttpDate(date, sizeof date);
    resp->RemoveHeader("Date");
    resp->AddHeader("Date", date);
    if (!resp->GetHeader("Content-Type"))
        resp->AddHeader("Content-Type", "text/html; charset=ISO-8859-1");
    resp->RemoveHeader("Server");
    resp->AddHeader("Server", "streamhub");
    for (int32_t i = 0; i < resp->HeaderCount(); ++i)
        buf->AppendFormat("%s: %s\r\n", resp->HeaderName(i), resp->HeaderValue(i));
    buf->Append("\r\n", 2);
}

} // namespace

void SHUB_HttpDate(char* out, size_t size)
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(nullptr);
    tm t{};
    gmtime_r(&now, &t);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as "Jan" and 2024.
    snprintf(out, size, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday % 7], t.tm_mday, kMonths[t.tm_mon % 12],
             t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
}

int32_t SHUB_HttpHandlerAdapter::CreateDecoder(SHUB_ConnContext* ctx, SHUB_OutputRecord* out)
{
    (void)out;
    if (!ctx)
        return -1;
    SHUB_HttpRequestDecoder* d = new (std::nothrow) SHUB_HttpRequestDecoder;
    if (!d)
        return -1;
    ctx->SetDecoder(d);
    return 0;
}

int32_t SHUB_HttpHandlerAdapter::HandleMessage(SHUB_ConnContext* ctx, SHUB_OutputRecord* out)
{
    SHUB_HttpRequestDecoder* dec = RequestDecoder(ctx);
    if (!out || !dec || !dec->Message() || dec->Message()->Kind() != SHUB_MessageCore::kRequest)
        return -1;
    SHUB_HttpRequest* req = static_cast<SHUB_HttpRequest*>(dec->Message());
    req->SetPeerAddress(ctx->peerAddress);
    SHUB_HttpResponse* resp = new (std::nothrow) SHUB_HttpResponse;
    if (!resp)
        return -1;
    // The reply echoes the request's version; a request refused before its start line was parsed
    // still has the default "HTTP/1.0".
    resp->SetVersion(req->Version());
    if (int32_t fault = dec->Fault()) {
        // A request the framing refused: the reply, then the close; nothing
        // after it is read as a request.
        resp->SetCode(fault);
        resp->SetReason(SHUB_HttpStatusText(fault));
        WriteHead(resp, false, out->Reply()->Buffer());
        delete resp;
        // This decoder never reports a complete message, so later input cannot start another
        // request.
        ctx->SetDecoder(new SHUB_DiscardMsgDecoder);
        return -1;
    }
    inner_->Handle(req, resp);
    SHUB_ByteBuffer* buf = out->Reply()->Buffer();
    WriteHead(resp, req->IsKeepAlive(), buf);
    // Read from the response, after WriteHead has settled the header and before resp may be
    // deleted below.
    bool keep = SHUB_SameText(resp->GetHeader("Connection"), "Keep-Alive");
    // The block takes over resp because the body is sent from its memory; without a body, the head
    // already in buf is the whole reply.
    if (resp->BodyLength() > 0)
        out->Reply()->AddBlock(new SHUB_HttpResponseMsgBlock(resp));
    else
        delete resp;
    // A finished decoder stays complete and would report the same request again, so the next one
    // needs a new decoder. req is not used past this point.
    if (CreateDecoder(ctx, out) != 0)
        return -1;
    return keep ? 0 : -1;
}

SHUB_Handler* SHUB_HttpHandlerAdapterFactory::CreateHandler()
{
    if (!inner_)
        return nullptr;
    SHUB_HttpHandler* h = inner_->CreateHandler();
    if (!h)
        return nullptr;
    SHUB_HttpHandlerAdapter* a = new (std::nothrow) SHUB_HttpHandlerAdapter(h);
    // The adapter would have owned h; without it, h must be freed here.
    if (!a)
        delete h;
    return a;
}
