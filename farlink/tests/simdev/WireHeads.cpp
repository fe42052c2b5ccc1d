/*
 * Reads and writes the heads that travel on the device's connections. The request, push and
 * length-prefixed readers work on a buffer that may still be filling: 0 asks for more bytes, and a
 * positive result is the size of what was recognised. Refusals are reported apart from that,
 * through malformed, mismatch or -1. ExpectedUdpPushAnswer builds on ReadPushHead to work out the
 * answer a request should get.
 */
#include "WireHeads.h"

#include <algorithm>
#include <cstring>

namespace simdev {

const char* HeadKindName(HeadKind k)
{
    switch (k) {
    case HeadKind::Command: return "command";
    case HeadKind::Login: return "login";
    case HeadKind::Push: return "push";
    case HeadKind::LengthPrefixed: return "length-prefixed";
    case HeadKind::Raw: return "raw";
    case HeadKind::Malformed: return "malformed";
    }
    return "?";
}

size_t ReadRequestHead(const uint8_t* p, size_t n, RequestHead& out, uint32_t maxTotal)
{
    out = RequestHead();
    // The first 16 bytes hold the total, version, address form and command, enough to choose the
    // head length and refuse a bad head without waiting for the rest.
    if (n < 16)
        return 0;
    out.total = GetBe32(p + 0);
    out.version = p[4];
    out.addressForm = p[5];
    out.command = GetBe32(p + 12);
    bool login = out.command == kCmdLogin || out.command == kCmdLoginCipher;
    // Checked first because the head length depends on the address form.
    if (out.addressForm > 1) {
        out.malformed = "address form";
        return 16;
    }
    bool v6 = out.addressForm == 1;
    out.headLength = login ? (v6 ? kLoginHeadV6 : kLoginHeadV4) : (v6 ? kCmdHeadV6 : kCmdHeadV4);
    if (out.version != 90 && out.version != 99) {
        out.malformed = "version byte";
        return 16;
    }
    if (out.total < out.headLength) {
        out.malformed = "total below head length";
        return 16;
    }
    if (out.total > maxTotal) {
        out.malformed = "total too large";
        return 16;
    }
    if (n < out.headLength)
        return 0;
    out.kind = login ? HeadKind::Login : HeadKind::Command;
    if (login) {
        out.loginWord = GetBe32(p + 16);
        if (v6) {
            memcpy(out.mac, p + 28, 6);
            memcpy(out.clientIPv6, p + 36, 16);
        } else {
            out.clientIPv4 = GetLe32(p + 24);
            memcpy(out.mac, p + 28, 6);
            out.byte34 = p[34];
        }
    } else {
        out.userId = GetBe32(p + 20);
        memcpy(out.mac, p + 24, 6);
        if (v6) {
            memcpy(out.clientIPv6, p + 32, 16);
        } else {
            out.linkFlag = p[6];
            out.clientIPv4 = GetLe32(p + 16);
        }
    }
    return out.headLength;
}

// False can also mean that fewer than four bytes are there yet.
bool StartsWithPushMagic(const uint8_t* p, size_t n)
{
    return n >= 4 && memcmp(p, kPushMagic, 4) == 0;
}

// Does not check the magic itself; StartsWithPushMagic does that. A mismatch returns 8, the bytes
// looked at, with command and contentLength not read.
size_t ReadPushHead(const uint8_t* p, size_t n, PushHead& out)
{
    out = PushHead();
    if (n < 8)
        return 0;
    out.version = p[4];
    out.headLength = p[5];
    out.byte6 = p[6];
    out.flags = p[7];
    bool fits;
    switch (out.version) {
    case 0: fits = false; break;
    case 1:
    case 2: fits = out.headLength == 20; break;
    case 3: fits = out.headLength == 32; break;
    // Above 3 any length is taken, within what a 128-byte head area holds.
    default: fits = out.headLength >= 12 && out.headLength <= kPushHeadMax; break;
    }
    if (!fits) {
        out.mismatch = true;
        return 8;
    }
    if (n < out.headLength)
        return 0;
    out.command = GetBe32(p + 8);
    if (out.headLength >= 16)
        out.sequence = GetBe32(p + 12);
    if (out.headLength >= 20)
        out.word16 = GetBe32(p + 16);
    // The content length is the head's last word, so its place moves: offset 28 in a 32-byte head,
    // 16 in a 20-byte one, where word16 reads the same bytes.
    out.contentLength = GetBe32(p + out.headLength - 4);
    return out.headLength;
}

Bytes WritePushHead(uint8_t version, uint8_t headLength, uint32_t command, uint32_t contentLength,
                    uint8_t flags)
{
    if (headLength < 12)
        headLength = 12;
    Bytes h(headLength, 0);
    memcpy(&h[0], kPushMagic, 4);
    h[4] = version;
    h[5] = headLength;
    h[6] = 1;
    h[7] = flags;
    PutBe32(&h[8], command);
    // Below 24 bytes the word at 16 would overlap the content length, which closes the head.
    if (headLength >= 24)
        PutBe32(&h[16], 1);
    // Written last, so in a 12-byte head it replaces the command at offset 8.
    PutBe32(&h[headLength - 4], contentLength);
    return h;
}

Bytes WriteReplyHead(const ReplyHead& r)
{
    Bytes h(kReplyHead, 0);
    PutBe32(&h[0], r.total);
    // The one little-endian word of this head; ReadReplyHead reads it back the same way.
    PutLe32(&h[4], r.rawWord);
    PutBe32(&h[8], r.status);
    PutBe32(&h[12], r.value);
    return h;
}

// Takes no size, so the caller must have 16 bytes ready.
ReplyHead ReadReplyHead(const uint8_t* p)
{
    ReplyHead r;
    r.total = GetBe32(p + 0);
    r.rawWord = GetLe32(p + 4);
    r.status = GetBe32(p + 8);
    r.value = GetBe32(p + 12);
    return r;
}

// The total counts its own four bytes. A total out of range gives -1 as soon as that word is in,
// without waiting for the message.
long ReadLengthPrefixed(const uint8_t* p, size_t n, uint32_t minTotal, uint32_t maxTotal)
{
    if (n < 4)
        return 0;
    uint32_t total = GetBe32(p);
    if (total < minTotal || total > maxTotal)
        return -1;
    return n >= total ? long(total) : 0;
}

Bytes WriteLengthPrefixed(const Bytes& content)
{
    Bytes m(content.size() + 4);
    PutBe32(&m[0], uint32_t(m.size()));
    std::copy(content.begin(), content.end(), m.begin() + 4);
    return m;
}

Bytes ExpectedUdpPushAnswer(const uint8_t* request, size_t n, bool ipv6, const uint8_t addr[16],
                            uint16_t port)
{
    Bytes a(kUdpPushAnswer, 0);
    PushHead h;
    size_t len = ReadPushHead(request, n, h);
    // A head longer than 32 bytes is cut to 32, so its content length has to be written again at
    // 28.
    if (len >= 32) {
        memcpy(&a[0], request, 32);
        PutBe32(&a[28], h.contentLength);
    } else if (len > 0) {
        // A 20-byte head: magic, command and content length keep their meaning.
        memcpy(&a[0], request, 8);
        PutBe32(&a[8], h.command);
        PutBe32(&a[28], h.contentLength);
    }
    // Whatever head came in, the answer has version 3 and length 32. The request's flags stay,
    // with the top bit added.
    a[4] = 3;
    a[5] = 32;
    a[7] |= 0x80;
    PutBe32(&a[16], 1);
    // The address block starts at 32: IPv4 fills 32 to 35 and IPv6 fills 36 to 51, both ahead of
    // the port at 56.
    if (ipv6)
        memcpy(&a[32 + 4], addr, 16);
    else
        memcpy(&a[32 + 0], addr, 4);
    PutBe16(&a[32 + 24], port);
    return a;
}

} // namespace simdev
