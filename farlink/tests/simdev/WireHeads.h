// The heads of the private device protocol as the device sees them: requests it reads,
// replies and push heads it writes. Every offset is written out field by field.
#pragma once

#include "Bytes.h"

#include <cstdint>
#include <string>

namespace simdev {

constexpr uint32_t kCmdLogin = 0x10000;
constexpr uint32_t kCmdLoginCipher = 0x10010;
constexpr uint32_t kCmdLogout = 0x10100;
constexpr uint32_t kCmdKeepAlive = 0x10200;
constexpr uint32_t kCmdUdpPush = 0x111420;

constexpr size_t kCmdHeadV4 = 32;
constexpr size_t kCmdHeadV6 = 48;
constexpr size_t kLoginHeadV4 = 36;
constexpr size_t kLoginHeadV6 = 52;
constexpr size_t kReplyHead = 16;
constexpr size_t kPushHeadMax = 128;
constexpr size_t kUdpPushAnswer = 60;

constexpr uint8_t kPushMagic[4] = {0xD7, 0xC9, 0xCE, 0xC4};

enum class HeadKind { Command, Login, Push, LengthPrefixed, Raw, Malformed };
const char* HeadKindName(HeadKind k);

// Every field a request head can carry; fields a form lacks stay zero.
struct RequestHead {
    HeadKind kind = HeadKind::Malformed;
    size_t headLength = 0;
    uint32_t total = 0;
    uint8_t version = 0;      // 90 or 99
    uint8_t addressForm = 0;  // 0 IPv4, 1 IPv6
    uint8_t linkFlag = 0;
    uint32_t command = 0;
    uint32_t clientIPv4 = 0;  // a.b.c.d as a<<24|b<<16|c<<8|d, read little-endian off the wire
    uint32_t userId = 0;
    uint8_t mac[6] = {};
    uint32_t loginWord = 0;
    uint8_t byte34 = 0;       // 3 in the IPv4 login head
    uint8_t clientIPv6[16] = {};
    std::string malformed;    // why the head was refused, empty when it was read
};

// Reads a command or login head. Returns the head length once that many bytes are at
// hand, 0 while more bytes are needed; a refused head returns 16 with kind Malformed.
// maxTotal bounds the total length word.
size_t ReadRequestHead(const uint8_t* p, size_t n, RequestHead& out, uint32_t maxTotal);

struct PushHead {
    uint8_t version = 0;
    uint8_t headLength = 0;
    uint8_t byte6 = 0;
    uint8_t flags = 0;
    uint32_t command = 0;
    uint32_t word16 = 0;
    uint32_t sequence = 0;  // the word at 12 of heads of 16 bytes and more
    uint32_t contentLength = 0;
    bool mismatch = false;  // version and head length do not fit together
};

bool StartsWithPushMagic(const uint8_t* p, size_t n);
// Reads a push head: returns the head length once it is at hand, 0 while more bytes
// are needed, and 8 with mismatch set when the version and head length disagree.
size_t ReadPushHead(const uint8_t* p, size_t n, PushHead& out);
// A push head of any version and head length (at least 8); version 3 and above 3 with
// head length 32 or more follow the 32-byte layout, shorter heads put the command at 8
// and the content length in the last four bytes.
Bytes WritePushHead(uint8_t version, uint8_t headLength, uint32_t command, uint32_t contentLength,
                    uint8_t flags = 0x80);

struct ReplyHead {
    uint32_t total = 0;
    uint32_t rawWord = 0;  // as the four bytes stand, read little-endian
    uint32_t status = 0;
    uint32_t value = 0;
};
Bytes WriteReplyHead(const ReplyHead& h);
ReplyHead ReadReplyHead(const uint8_t* p);

// Length-prefixed message: returns the total once it is complete, 0 while more bytes
// are needed; a total outside [minTotal, maxTotal] returns -1.
long ReadLengthPrefixed(const uint8_t* p, size_t n, uint32_t minTotal, uint32_t maxTotal);
Bytes WriteLengthPrefixed(const Bytes& content);

// The 60-byte answer a listen server owes a UDP push request: the request head in its
// 32-byte form with version 3, head length 32, 1 at 16 and flag bit 7, then the
// sender's address record (IPv4 at 0, IPv6 at 4, port at 24, network order).
Bytes ExpectedUdpPushAnswer(const uint8_t* request, size_t n, bool ipv6, const uint8_t addr[16],
                            uint16_t port);

} // namespace simdev
