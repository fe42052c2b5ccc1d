// The resolve server's side of its two query forms: the private little-endian request
// and the HTTP POST with an XML body.
#pragma once

#include "Bytes.h"

#include <cstdint>
#include <string>

namespace simdev {

struct ResolveRequest {
    bool http = false;
    uint32_t total = 0;
    uint8_t type = 0;  // 1 by nick name and serial, 2 by address
    std::string nickName;
    std::string serial;
    uint32_t ipv4 = 0;  // type 2, as the four bytes stand in network order
    std::string path;   // HTTP
    std::string xml;    // HTTP body
    bool valid = false;
};

struct ResolveAnswer {
    uint8_t kind = 1;        // private reply kind: 1 address and port, 3 a 32-byte text
    uint32_t wordA = 0;
    uint32_t wordB = 0;
    std::string address = "127.0.0.2";
    uint16_t port = 8000;
    std::string text;        // kind 3
    size_t cutBodyTo = 0;    // private reply: send only this many body bytes (0: all)
    // HTTP
    int ret = 0;             // the <ret> element; 1 is a refusal
    bool omitIp = false;
    bool omitCommport = false;
    bool omitContentLength = false;
    size_t padTo = 0;        // pad the reply to this many bytes (longer than a client allows)
    std::string commport;    // the <commport> text in place of the port's digits
};

// Private request: returns the total once complete, 0 while more is needed, -1 when
// the total is impossible.
long ReadResolveRequest(const uint8_t* p, size_t n, ResolveRequest& out);
// HTTP request: the same, once the head and its Content-Length body are in.
long ReadResolveHttp(const uint8_t* p, size_t n, ResolveRequest& out);

Bytes WriteResolveReply(const ResolveAnswer& a);
Bytes WriteResolveHttpReply(const ResolveAnswer& a);

// The private request as a client writes it (for tests of the reader).
Bytes WriteResolveRequest(uint8_t type, const std::string& nickName, const std::string& serial,
                          uint32_t ipv4NetworkOrder);

} // namespace simdev
