/*
 * Builds the heads of device requests and pushes byte by byte at fixed offsets, and reads and
 * checks the heads that come back. Each writer zeroes its head first, so bytes it does not set go
 * out as zero, and returns the head length. The functions keep no state and check no buffer sizes;
 * the caller provides the room.
 */
#include "base/protocol/WireHeads.h"

#include <cstring>

#include "base/protocol/WireBytes.h"

const uint8_t kPushMagic[4] = {0xD7, 0xC9, 0xCE, 0xC4};

namespace {

// These two commands carry a fixed total whatever their body.
const uint32_t kCmdFixed184 = 0x111095;
const uint32_t kCmdFixed56 = 0x20501;

}  // namespace

uint8_t HeadVersionByte(uint32_t devVersion)
{
    // The switch version itself counts as new: 0x0300209B gives 90, 0x0300209C gives 99.
    return devVersion < kHeadVersionSwitch ? 90 : 99;
}

uint32_t WriteCmdReqHead(uint8_t* out, uint32_t command, uint32_t bodyLen, const REQ_HEAD_FIELDS& f)
{
    // The IPv6 head carries no link flag and ignores the fixed totals below; its total is 48 plus
    // bodyLen for any command.
    if (f.bIPv6 != 0) {
        std::memset(out, 0, kCmdReqHeadV6);
        wire::PutBe32(out, kCmdReqHeadV6 + bodyLen);
        out[4] = HeadVersionByte(f.dwDevVersion);
        out[5] = 1;
        wire::PutBe32(out + 12, command);
        wire::PutBe32(out + 20, f.dwUserID);
        std::memcpy(out + 24, f.byMac, 6);
        std::memcpy(out + 32, f.byClientIPv6, 16);
        return kCmdReqHeadV6;
    }
    std::memset(out, 0, kCmdReqHeadV4);
    uint32_t total = kCmdReqHeadV4 + bodyLen;
    // The total counts head and body, so a body of 100 bytes gives 132. For these two commands
    // bodyLen is ignored.
    if (command == kCmdFixed184) {
        total = 184;
    } else if (command == kCmdFixed56) {
        total = 56;
    }
    wire::PutBe32(out, total);
    out[4] = HeadVersionByte(f.dwDevVersion);
    out[5] = 0;
    out[6] = f.byLinkFlag;
    wire::PutBe32(out + 12, command);
    // The client address alone is little-endian: d, c, b, a on the wire.
    wire::PutLe32(out + 16, f.dwClientIPv4);
    wire::PutBe32(out + 20, f.dwUserID);
    std::memcpy(out + 24, f.byMac, 6);
    return kCmdReqHeadV4;
}

uint32_t WriteLoginReqHead(uint8_t* out, uint32_t command, uint32_t bodyLen, const REQ_HEAD_FIELDS& f)
{
    if (f.bIPv6 != 0) {
        std::memset(out, 0, kLoginReqHeadV6);
        wire::PutBe32(out, kLoginReqHeadV6 + bodyLen);
        out[4] = HeadVersionByte(f.dwDevVersion);
        out[5] = 1;
        wire::PutBe32(out + 12, command);
        // The login word takes offset 16; MAC and IPv6 address stand four bytes further on than in
        // the command head.
        wire::PutBe32(out + 16, f.dwLoginWord);
        std::memcpy(out + 28, f.byMac, 6);
        std::memcpy(out + 36, f.byClientIPv6, 16);
        return kLoginReqHeadV6;
    }
    std::memset(out, 0, kLoginReqHeadV4);
    wire::PutBe32(out, kLoginReqHeadV4 + bodyLen);
    out[4] = HeadVersionByte(f.dwDevVersion);
    out[5] = 0;
    wire::PutBe32(out + 12, command);
    wire::PutBe32(out + 16, f.dwLoginWord);
    wire::PutLe32(out + 24, f.dwClientIPv4);
    std::memcpy(out + 28, f.byMac, 6);
    out[34] = 3;
    return kLoginReqHeadV4;
}

uint32_t WritePushReqHead(uint8_t* out, uint32_t command, uint32_t bodyLen)
{
    std::memset(out, 0, kPushHeadV3);
    std::memcpy(out, kPushMagic, 4);
    out[4] = 3;
    out[5] = kPushHeadV3;
    out[6] = 1;
    out[7] = 0x80;
    wire::PutBe32(out + 8, command);
    wire::PutBe32(out + 16, 1);
    // This length counts the body alone, while the totals of the other two writers include the
    // head.
    wire::PutBe32(out + 28, bodyLen);
    return kPushHeadV3;
}

void ReadCmdReplyHead(const uint8_t* p, uint32_t hostOrder, CMD_REPLY_HEAD* out)
{
    // Only the total depends on hostOrder; status and value are big-endian either way.
    if (hostOrder != 0) {
        std::memcpy(&out->dwTotal, p, 4);
    } else {
        out->dwTotal = wire::GetBe32(p);
    }
    std::memcpy(&out->dwRawWord, p + 4, 4);
    out->dwStatus = wire::GetBe32(p + 8);
    out->dwValue = wire::GetBe32(p + 12);
}

bool IsPushMagic(const uint8_t* p)
{
    return std::memcmp(p, kPushMagic, 4) == 0;
}

bool PushHeadFormAccepted(uint8_t version, uint8_t headLength)
{
    if (version == 1 || version == 2) {
        return headLength == kPushHeadOld;
    }
    if (version == 3) {
        return headLength == kPushHeadV3;
    }
    if (version > 3) {
        // The rest of the head must be there and fit the reader's area.
        return headLength >= kPushHeadMin && headLength <= kPushHeadMax;
    }
    // Version 0 ends here and is refused at any length.
    return false;
}
