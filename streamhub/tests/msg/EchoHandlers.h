#pragma once
// Inner handlers for the network tests: they echo what the layer made of a
// request, and set what the request's query asks for.
#include "ShubHttpHandler.h"
#include "ShubHttpStatus.h"
#include "ShubRtspHandler.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace msgtest {

// Query words: status=N sets the code, set=Name:Value adds a header (any
// number of times), empty leaves the body empty.
class EchoHttpHandler : public SHUB_HttpHandler {
public:
    int32_t Handle(SHUB_HttpRequest* q, SHUB_HttpResponse* r) override
    {
        for (int32_t i = 0; i < q->ParamCount(); ++i) {
            std::string n = q->ParamName(i), v = q->ParamValue(i);
            if (n == "status") {
                r->SetCode(atoi(v.c_str()));
                r->SetReason(SHUB_HttpStatusText(r->Code()));
            } else if (n == "set" && v.find(':') != std::string::npos) {
                r->AddHeader(v.substr(0, v.find(':')).c_str(), v.c_str() + v.find(':') + 1);
            }
        }
        if (q->GetParam("empty"))
            return 0;
        std::string b = std::string("method=") + q->Method() + "\nurl=" + q->Url() + "\npath=" + q->Path() +
                        "\nversion=" + q->Version() + "\npeer=" + q->PeerAddress() + "\n";
        for (int32_t i = 0; i < q->HeaderCount(); ++i)
            b += std::string("h:") + q->HeaderName(i) + "=" + q->HeaderValue(i) + "\n";
        for (int32_t i = 0; i < q->ParamCount(); ++i)
            b += std::string("p:") + q->ParamName(i) + "=" + q->ParamValue(i) + "\n";
        b += "body=" + std::string(q->Body(), static_cast<size_t>(q->BodyLength()));
        r->AppendBody(static_cast<int32_t>(b.size()), b.data());
        return 0;
    }
};

class EchoHttpFactory : public SHUB_HttpHandlerFactory {
public:
    SHUB_HttpHandler* CreateHandler() override { return new EchoHttpHandler; }
};

// Writes its own header block as a publish session does: the request's CSeq,
// then what the layer made of the request. A path with "empty" gets nothing.
class EchoRtspHandler : public SHUB_RtspHandler {
public:
    int32_t Handle(SHUB_RtspRequest* q, SHUB_RtspResponse* r) override
    {
        if (strstr(q->Path(), "empty"))
            return 0;
        std::string params;
        for (int32_t i = 0; i < q->ParamCount(); ++i)
            params += std::string(i ? ";" : "") + q->ParamName(i) + "=" + q->ParamValue(i);
        std::string raw = q->RawText();
        std::string b = std::string("CSeq: ") + (q->GetHeader("CSeq") ? q->GetHeader("CSeq") : "0") + "\r\n" +
                        "X-Method: " + q->Method() + "\r\nX-Path: " + q->Path() + "\r\nX-Params: " + params +
                        "\r\nX-Raw-Length: " + std::to_string(q->RawTextLength()) +
                        "\r\nX-Raw-Audio: " + (raw.find("trackID=1") != std::string::npos ? "yes" : "no") +
                        "\r\nX-Raw-Encrypt: " + (raw.find("encrypt=yes") != std::string::npos ? "yes" : "no") +
                        "\r\nX-Body-Length: " + std::to_string(q->BodyLength()) + "\r\n\r\n";
        r->AppendBody(static_cast<int32_t>(b.size()), b.data());
        return 0;
    }
};

class EchoRtspFactory : public SHUB_RtspHandlerFactory {
public:
    SHUB_RtspHandler* CreateHandler() override { return new EchoRtspHandler; }
};

} // namespace msgtest
