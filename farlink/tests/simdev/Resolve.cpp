/*
 * Reads and writes the messages of a resolve server in both query forms. The two readers are meant
 * for a buffer that grows as bytes arrive: each call starts afresh, and a positive return is the
 * number of bytes the message takes up. That return alone does not make the request usable, since
 * valid tells whether its contents fit the form. The writers build whole messages, and
 * WriteResolveRequest mirrors what ReadResolveRequest takes apart.
 */
#include "Resolve.h"

#include "Script.h"

#include <arpa/inet.h>
#include <cstring>

namespace simdev {

long ReadResolveRequest(const uint8_t* p, size_t n, ResolveRequest& r)
{
    r = ResolveRequest();
    if (n < 4)
        return 0;
    r.total = GetLe32(p);
    // 21 is the smallest request, 17 bytes up to the data plus 4. The upper bound keeps a wild
    // length from making the caller wait for bytes that never come.
    if (r.total < 21 || r.total > 4096)
        return -1;
    if (n < r.total)
        return 0;
    r.type = p[12];
    uint32_t len = GetLe32(p + 13);
    if (r.type == 2) {
        // A misfit returns the total with valid still false, so the caller can skip the message
        // and stay in step.
        if (len != 4 || r.total != 21)
            return long(r.total);
        r.ipv4 = uint32_t(p[17]) << 24 | uint32_t(p[18]) << 16 | uint32_t(p[19]) << 8 | p[20];
        r.valid = true;
    } else if (r.type == 1) {
        // The sum is made in 64 bits so that a huge len cannot wrap, and it leaves room for the
        // serial's length word read next.
        if (17 + uint64_t(len) + 4 > r.total)
            return long(r.total);
        r.nickName.assign(reinterpret_cast<const char*>(p + 17), len);
        uint32_t m = GetLe32(p + 17 + len);
        // The fixed part is 17 bytes, the serial's length word and a closing word, 25 in all: a
        // name of 3 and a serial of 9 need a total of 37.
        if (25 + uint64_t(len) + m != r.total)
            return long(r.total);
        r.serial.assign(reinterpret_cast<const char*>(p + 21 + len), m);
        r.valid = true;
    }
    return long(r.total);
}

long ReadResolveHttp(const uint8_t* p, size_t n, ResolveRequest& r)
{
    r = ResolveRequest();
    r.http = true;
    std::string text(reinterpret_cast<const char*>(p), n);
    size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos)
        return n > 8192 ? -1 : 0;
    size_t cl = text.find("Content-Length: ");
    // A match beyond the blank line belongs to the body and does not count as a header.
    if (cl == std::string::npos || cl > end)
        return -1;
    // 16 is the length of "Content-Length: ", so the digits start there.
    long body = atol(text.c_str() + cl + 16);
    if (body < 0 || body > 8192)
        return -1;
    size_t total = end + 4 + size_t(body);
    if (n < total)
        return 0;
    size_t sp = text.find(' ');
    size_t sp2 = text.find(' ', sp + 1);
    if (sp != std::string::npos && sp2 != std::string::npos)
        r.path = text.substr(sp + 1, sp2 - sp - 1);
    r.xml = text.substr(end + 4, size_t(body));
    // Takes the text between the next two quotes after the name, or nothing if either is missing.
    // The name must match to the blank: "serial =" has one, "nickname=" has none.
    auto attr = [&](const char* name) {
        size_t a = r.xml.find(name);
        if (a == std::string::npos)
            return std::string();
        size_t q = r.xml.find('"', a);
        size_t q2 = q == std::string::npos ? q : r.xml.find('"', q + 1);
        return q2 == std::string::npos ? std::string() : r.xml.substr(q + 1, q2 - q - 1);
    };
    r.serial = attr("serial =");
    r.nickName = attr("nickname=");
    // The path alone decides the type; valid depends only on the method, even when an attribute
    // was not found.
    r.type = r.path == "/deviceService/queryDeviceInfoBySerial.do" ? 1 : 2;
    r.valid = text.compare(0, 5, "POST ") == 0;
    return long(total);
}

Bytes WriteResolveReply(const ResolveAnswer& a)
{
    Bytes body(9, 0);
    PutLe32(&body[0], a.wordA);
    body[4] = a.kind;
    PutLe32(&body[5], a.wordB);
    if (a.kind == 1) {
        in_addr ip{};
        inet_pton(AF_INET, a.address.c_str(), &ip);
        // The address goes out in network order, while the port and the words around it are
        // little-endian.
        Append(body, &ip.s_addr, 4);
        uint8_t port[2];
        PutLe16(port, a.port);
        Append(body, port, 2);
    } else {
        Bytes t(32, 0);
        memcpy(t.data(), a.text.data(), std::min<size_t>(32, a.text.size()));
        Append(body, t);
    }
    // Cut before the length is computed, so the leading word agrees with the shortened body: kind
    // 1 has 15 bytes and a word of 19; cut to 12, the word is 16.
    if (a.cutBodyTo != 0 && a.cutBodyTo < body.size())
        body.resize(a.cutBodyTo);
    Bytes m;
    AppendLe32(m, uint32_t(body.size() + 4));
    Append(m, body);
    return m;
}

Bytes WriteResolveHttpReply(const ResolveAnswer& a)
{
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><response><ret>" + std::to_string(a.ret) + "</ret>";
    if (!a.omitIp)
        x += "<ip>" + a.address + "</ip>";
    if (!a.omitCommport)
        x += "<commport>" + (a.commport.empty() ? std::to_string(a.port) : a.commport) + "</commport>";
    x += "</response>";
    return HttpReplyBytes(x, !a.omitContentLength, a.padTo);
}

Bytes WriteResolveRequest(uint8_t type, const std::string& nickName, const std::string& serial,
                          uint32_t ipv4)
{
    Bytes m(13, 0);
    m[12] = type;
    if (type == 2) {
        AppendLe32(m, 4);
        uint8_t a[4];
        PutBe32(a, ipv4);
        Append(m, a, 4);
    } else {
        AppendLe32(m, uint32_t(nickName.size()));
        Append(m, nickName.data(), nickName.size());
        AppendLe32(m, uint32_t(serial.size()));
        Append(m, serial.data(), serial.size());
        // The closing zero word is part of the reader's 25 fixed bytes.
        AppendLe32(m, 0);
    }
    // The total counts its own four bytes and is known only now, so it fills the room kept at the
    // start.
    PutLe32(&m[0], uint32_t(m.size()));
    return m;
}

} // namespace simdev
