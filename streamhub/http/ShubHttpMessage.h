#pragma once
// HTTP messages: requests as the decoder builds them, responses as the inner
// handler fills them.
#include "ShubMessageCore.h"

class SHUB_HttpMessage : public SHUB_MessageCore {
protected:
    explicit SHUB_HttpMessage(int32_t kind) : SHUB_MessageCore(kind, "HTTP/1.0") {}
};

class SHUB_HttpRequest : public SHUB_RequestOf<SHUB_HttpMessage> {};

class SHUB_HttpResponse : public SHUB_ResponseOf<SHUB_HttpMessage> {};
