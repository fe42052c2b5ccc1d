// The heads of the private device protocol: request heads (command, login and push
// forms, IPv4 and IPv6), the reply head and the push head rules. Heads are written
// and read byte by byte at fixed offsets.
#pragma once

#include <cstdint>

// Head lengths on the wire.
const uint32_t kCmdReqHeadV4 = 32;
const uint32_t kCmdReqHeadV6 = 48;
const uint32_t kLoginReqHeadV4 = 36;
const uint32_t kLoginReqHeadV6 = 52;
const uint32_t kCmdReplyHead = 16;
const uint32_t kPushHeadV3 = 32;
const uint32_t kPushHeadOld = 20;
// The reader's area for a push head; longer heads are refused.
const uint32_t kPushHeadMax = 128;
const uint32_t kPushHeadMin = 8;
const uint32_t kMaxRequestHead = 52;

const uint32_t kCmdLogin = 0x10000;
const uint32_t kCmdLoginCipher = 0x10010;
const uint32_t kCmdKeepAlive = 0x10200;
// Devices at or above this version read heads of version byte 99.
const uint32_t kHeadVersionSwitch = 0x0300209C;

extern const uint8_t kPushMagic[4];

// What a request head carries besides the command; filled by the link.
struct REQ_HEAD_FIELDS {
    uint32_t dwDevVersion;
    uint8_t byLinkFlag;
    uint32_t dwUserID;
    uint32_t dwLoginWord;
    uint32_t bIPv6;
    uint32_t dwClientIPv4;     // a.b.c.d as a<<24 | b<<16 | c<<8 | d
    uint8_t byClientIPv6[16];
    uint8_t byMac[6];
};

// The reply head as read, in host order.
struct CMD_REPLY_HEAD {
    uint32_t dwTotal;
    uint32_t dwRawWord;  // the four bytes as they stand
    uint32_t dwStatus;
    uint32_t dwValue;
};

uint8_t HeadVersionByte(uint32_t devVersion);

// Each writer fills a zeroed area of at least kMaxRequestHead bytes and returns the
// head length.
uint32_t WriteCmdReqHead(uint8_t* out, uint32_t command, uint32_t bodyLen, const REQ_HEAD_FIELDS& f);
uint32_t WriteLoginReqHead(uint8_t* out, uint32_t command, uint32_t bodyLen, const REQ_HEAD_FIELDS& f);
uint32_t WritePushReqHead(uint8_t* out, uint32_t command, uint32_t bodyLen);

// 16 bytes; the total in host order when hostOrder.
void ReadCmdReplyHead(const uint8_t* p, uint32_t hostOrder, CMD_REPLY_HEAD* out);

bool IsPushMagic(const uint8_t* p);
// true when a push head of this version and head length is accepted: 1 and 2 with 20,
// 3 with 32, above 3 with 8..128 bytes.
bool PushHeadFormAccepted(uint8_t version, uint8_t headLength);
