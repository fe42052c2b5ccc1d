#include "ShubRtspHandler.h"

#include "ShubLog.h"
#include "ShubRtspDecoder.h"
#include "ShubRtspStatus.h"

#include <cstdlib>
#include <new>

namespace {

SHUB_RtspRequestDecoder* RequestDecoder(SHUB_ConnContext* ctx)
{
    return ctx ? dynamic_cast<SHUB_RtspRequestDecoder*>(ctx->Decoder()) : nullptr;
}

// The request's CSeq as a plain decimal; false when it has none.
bool CSeqOf(const SHUB_RtspRequest* req, unsigned long* out)
{
    const char* v = req->GetHeader("CSeq");
    if (!v || *v < '0' || *v > '9')
        return false;
    char* end = nullptr;
    *out = strtoul(v, &end, 10);
    return true;
}

// What ends a reply whose body the handler left empty: the CSeq, when the
// request had one, and the empty line that closes the header block.
void EndHeaderBlock(const SHUB_RtspRequest* req, SHUB_ByteBuffer* buf)
{
    unsigned long cseq;
    if (CSeqOf(req, &cseq))
        buf->AppendFormat("CSeq: %u\r\n", static_cast<unsigned>(cseq));
    buf->Append("\r\n", 2);
}

} // namespace

void SHUB_RtspHandler::OnError(SHUB_OutputRecord* out)
{
    (void)out;
    SHUB_Log.load()(6, "rtsp handler error\n");
}

void SHUB_RtspHandler::OnTimeout(SHUB_OutputRecord* out)
{
    (void)out;
    SHUB_Log.load()(6, "rtsp handler timeout\n");
}

int32_t SHUB_RtspHandlerAdapter::CreateDecoder(SHUB_ConnContext* ctx, SHUB_OutputRecord* out)
{
    (void)out;
    if (!ctx)
        return -1;
    SHUB_RtspRequestDecoder* d = new (std::nothrow) SHUB_RtspRequestDecoder;
    if (!d)
        return -1;
    ctx->SetDecoder(d);
    return 0;
}

int32_t SHUB_RtspHandlerAdapter::HandleMessage(SHUB_ConnContext* ctx, SHUB_OutputRecord* out)
{
    SHUB_RtspRequestDecoder* dec = RequestDecoder(ctx);
    if (!out || !dec || !dec->Message() || dec->Message()->Kind() != SHUB_MessageCore::kRequest)
        return -1;
    SHUB_RtspRequest* req = static_cast<SHUB_RtspRequest*>(dec->Message());
    req->SetPeerAddress(ctx->peerAddress);
    SHUB_ByteBuffer* buf = out->Reply()->Buffer();
    if (int32_t fault = dec->Fault()) {
        // A request the framing refused: the reply, then the close; nothing
        // after it is read as a request.
        buf->AppendFormat("%s %i %s\r\n", req->Version(), fault, SHUB_StatusText(fault));
        EndHeaderBlock(req, buf);
        ctx->SetDecoder(new SHUB_DiscardMsgDecoder);
        return -1;
    }
    SHUB_RtspResponse* resp = new (std::nothrow) SHUB_RtspResponse;
    if (!resp)
        return -1;
    resp->SetConnectionId(out->FromId());
    resp->SetLocalAddress(ctx->localAddress);
    resp->SetVersion(req->Version());
    inner_->Handle(req, resp);
    buf->AppendFormat("%s %i %s\r\n", resp->Version(), resp->Code(), resp->Reason());
    // The response's header list is not sent: the session writes its header
    // lines, the empty line and any SDP into the body.
    if (resp->BodyLength() > 0) {
        out->Reply()->AddBlock(new SHUB_RtspResponseMsgBlock(resp));
    } else {
        EndHeaderBlock(req, buf);
        delete resp;
    }
    if (CreateDecoder(ctx, out) != 0)
        return -1;
    return 0;
}

SHUB_Handler* SHUB_RtspHandlerAdapterFactory::CreateHandler()
{
    if (!inner_)
        return nullptr;
    SHUB_RtspHandler* h = inner_->CreateHandler();
    if (!h)
        return nullptr;
    SHUB_RtspHandlerAdapter* a = new (std::nothrow) SHUB_RtspHandlerAdapter(h);
    if (!a)
        delete h;
    return a;
}
