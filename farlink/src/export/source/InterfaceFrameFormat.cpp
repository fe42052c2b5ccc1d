// The frame-format exports of devices that take transaction data from cash
// machines. Devices from the main version answer the V30 and ATM forms
// themselves; older ones know only the 180-byte record (and the ATM port
// command), which is lifted into the newer record and lowered from it.
#include <cstring>
#include <memory>
#include <new>

#include "FlkFrameFormat.h"
#include "OneShotReply.h"
#include "module/config/ConvertFrameFormat.h"

using namespace flkexport;
using namespace flkexport::oneshot;

namespace {

// Reads and writes frame formats for two generations of device, chosen in the V30 and ATM calls by
// the version test in MainForm. On the older path all reads go through GetOldFrame and all writes
// through SetOldFrame, with the 192-byte API record as the middle step between the wire and the
// V30 or ATM record. Getters build their result in a local buffer and copy it to the caller as the
// last step, so a failed call leaves the caller's record as it was. Setters convert from a private
// copy.
constexpr uint32_t kVerMain = 0x0300209C;
constexpr uint32_t kCmdFrameGet = 0x40200, kCmdFrameSet = 0x40201;
constexpr uint32_t kCmdFrameV30Get = 0x110080, kCmdFrameV30Set = 0x110081;
constexpr uint32_t kCmdAtmPortGet = 0x20A06, kCmdAtmPortSet = 0x20A07;
constexpr uint32_t kCmdAtmProtocol = 0x110082;
// Byte offset of the 16-bit port, in host order, inside the ATM API record. The older path reads
// and writes it by hand because the port travels in its own command there.
constexpr uint32_t kAtmPortAt = 184;
constexpr uint32_t kAtmCustomType = 1025;

// The exports below cast these structs to bytes and copy them by the constants' sizes, so a
// changed field or packing must stop the build rather than shift data.
static_assert(sizeof(FLK_FRAMEFORMAT) == kFrameFormatApi, "frame format");
static_assert(sizeof(FLK_FRAMEFORMAT_V30) == kFrameFormatV30Api, "V30 frame format");
static_assert(sizeof(FLK_ATM_FRAMEFORMAT_V30) == kAtmFrameFormatV30Api, "ATM frame format");
static_assert(sizeof(FLK_ATM_PROTOCOL) == kAtmProtocolLength, "ATM protocol list");

// The main version itself counts as new.
bool MainForm(int32_t userId) { return GetUserCtrl()->GetDevVersionByIndex(userId) >= kVerMain; }

// The older device's record, as the 192-byte API record.
bool GetOldFrame(int32_t userId, uint8_t* api192)
{
    uint8_t wire[kFrameFormatWire];
    std::memset(api192, 0, kFrameFormatApi);
    // The wire buffer starts uninitialised, which works because the converter runs after a
    // successful reply and not otherwise. In the converters the wire side is the first argument,
    // and the last one gives the direction: 1 from wire to API, 0 from API to wire.
    return ExactReply(userId, kCmdFrameGet, {}, wire, sizeof wire) && ConvertFrameFormat(wire, api192, 1) == 0;
}

int32_t SetOldFrame(int32_t userId, uint8_t* api192)
{
    uint8_t wire[kFrameFormatWire] = {};
    // A record the converter refuses is never sent.
    if (ConvertFrameFormat(wire, api192, 0) != 0) {
        return FALSE;
    }
    return Send(userId, kCmdFrameSet, std::vector<uint8_t>(wire, wire + sizeof wire));
}

// The built-in list of the devices before the main version, with the names as a
// device's own list gives them (the Chinese names in their GB18030 bytes).
const char* const kAtmProtocols[] = {
    "NCR", "DIEBOLD", "WINCOR-NIXDORF", "SIEMENS", "OLIVETTI", "FUJITSU", "HITACHI", "SMI", "IBM", "BULL",
    "\xE2\xF9\xBB\xAF",                      // 怡化
    "\xC1\xA2\xB5\xC2",                      // 立德
    "\xB9\xE3\xB5\xE7\xD4\xCB\xCD\xA8",      // 广电运通
    "Mini-Banl",
    "\xB9\xE3\xC0\xFB",                      // 广利
    "\xB6\xAB\xD0\xC5",                      // 东信
    "\xB3\xBD\xCD\xA8",                      // 辰通
    "\xC4\xCF\xCC\xEC",                      // 南天
    "\xCF\xFE\xD0\xC7",                      // 晓星
    "\xB9\xE3\xD6\xDD\xD3\xF9\xD2\xF8",      // 广州御银
    "\xC7\xE0\xBA\xFE\xCC\xA9\xC0\xFB\xCC\xD8",  // 青湖泰利特
    "DRS918", "KALATEL", "NCR_2", "NXS",
};

void PutItem(FLK_ATM_PROTO_ITEM& item, uint32_t number, const char* name)
{
    item.dwAtmType = number;
    // strncpy fills the rest of the field with zeros but adds no terminator to a name that takes
    // up all of chDesc, so a name added to the list must be shorter than the field.
    std::strncpy(item.chDesc, name, sizeof item.chDesc);
}

void BuiltInAtmProtocols(FLK_ATM_PROTOCOL& out)
{
    // Clears the unused items too, so entries beyond the two counts read as zero with empty names.
    std::memset(&out, 0, sizeof out);
    out.dwSize = sizeof out;
    // The input types first, then the protocols.
    out.struTable[0].dwAtmProtoNum = 1;
    PutItem(out.struTable[0].struAtmProtoType[0], kAtmCustomType, "Custom");
    const uint32_t n = uint32_t(sizeof kAtmProtocols / sizeof kAtmProtocols[0]);
    // The list has 25 names, so the count is 25 and the numbers run from 0 for "NCR" to 24 for
    // "NXS". A name's position is its protocol number: inserting or reordering names would
    // renumber the ones behind, so new names belong at the end.
    out.struTable[1].dwAtmProtoNum = n;
    for (uint32_t i = 0; i < n; ++i) {
        PutItem(out.struTable[1].struAtmProtoType[i], i, kAtmProtocols[i]);
    }
}

}  // namespace

extern "C" {

int32_t FLK_ClientGetframeformat(int32_t lUserID, FLK_FRAMEFORMAT* lpFrameFormat)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpFrameFormat == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t api[kFrameFormatApi];
    if (!GetOldFrame(lUserID, api)) {
        return FALSE;
    }
    std::memcpy(lpFrameFormat, api, sizeof api);
    return Succeed(TRUE);
}

int32_t FLK_ClientSetframeformat(int32_t lUserID, FLK_FRAMEFORMAT* lpFrameFormat)
{
    if (!Started()) {
        return FALSE;
    }
    // The caller must set dwSize before this call; the V30 and ATM setters make no such check
    // here.
    if (lpFrameFormat == nullptr || lpFrameFormat->dwSize != kFrameFormatApi) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The converter takes a non-const pointer, so it works on a copy and the caller's record stays
    // unchanged.
    FLK_FRAMEFORMAT copy = *lpFrameFormat;
    return SetOldFrame(lUserID, reinterpret_cast<uint8_t*>(&copy));
}

int32_t FLK_ClientGetframeformat_V30(int32_t lUserID, FLK_FRAMEFORMAT_V30* lpFrameFormat)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpFrameFormat == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t api[kFrameFormatV30Api] = {};
    if (MainForm(lUserID)) {
        uint8_t wire[kFrameFormatV30Wire];
        if (!ExactReply(lUserID, kCmdFrameV30Get, {}, wire, sizeof wire) ||
            ConvertFrameFormatV30Ipv6(wire, api, 1) != 0) {
            return FALSE;
        }
    } else {
        // Two steps up: the 180-byte wire record becomes the 192-byte API record, and that becomes
        // the V30 record. Here the 192-byte record stands in the converter's wire position.
        uint8_t old[kFrameFormatApi];
        if (!GetOldFrame(lUserID, old) || ConvertFrameFormatV30(old, api, 1) != 0) {
            return FALSE;
        }
    }
    std::memcpy(lpFrameFormat, api, sizeof api);
    return Succeed(TRUE);
}

int32_t FLK_ClientSetframeformat_V30(int32_t lUserID, FLK_FRAMEFORMAT_V30* lpFrameFormat)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpFrameFormat == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    FLK_FRAMEFORMAT_V30 copy = *lpFrameFormat;
    uint8_t* api = reinterpret_cast<uint8_t*>(&copy);
    if (MainForm(lUserID)) {
        uint8_t wire[kFrameFormatV30Wire] = {};
        if (ConvertFrameFormatV30Ipv6(wire, api, 0) != 0) {
            return FALSE;
        }
        return Send(lUserID, kCmdFrameV30Set, std::vector<uint8_t>(wire, wire + sizeof wire));
    }
    // The reverse of the getter's older path: V30 down to the 192-byte record, which SetOldFrame
    // then turns into the wire form.
    uint8_t old[kFrameFormatApi] = {};
    if (ConvertFrameFormatV30(old, api, 0) != 0) {
        return FALSE;
    }
    return SetOldFrame(lUserID, old);
}

int32_t FLK_GetAtmFrameFormat_V30(int32_t lUserID, int32_t lChannel, FLK_ATM_FRAMEFORMAT_V30* lpFrameFormat)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpFrameFormat == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The trailing parentheses zero the buffer, so fields that a converter leaves alone reach the
    // caller as zero.
    std::unique_ptr<uint8_t[]> api(new (std::nothrow) uint8_t[kAtmFrameFormatV30Api]());
    if (!api) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    if (MainForm(lUserID)) {
        std::unique_ptr<uint8_t[]> wire(new (std::nothrow) uint8_t[kAtmFrameFormatV30Wire]());
        if (!wire) {
            return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
        }
        // The channel is the whole request body. The older branch has no place for it, so lChannel
        // has no effect there.
        if (!ExactReply(lUserID, kCmdFrameV30Get, Words({uint32_t(lChannel)}), wire.get(), kAtmFrameFormatV30Wire) ||
            ConvertAtmFrameFormatV30(wire.get(), api.get(), 1) != 0) {
            return FALSE;
        }
    } else {
        uint8_t old[kFrameFormatApi];
        uint8_t port[4];
        // Frame and port come from two commands, and both must succeed before anything is handed
        // to the caller.
        if (!GetOldFrame(lUserID, old) || ConvertAtmFrameFormatV30Old(old, api.get(), 1) != 0 ||
            !ExactReply(lUserID, kCmdAtmPortGet, {}, port, sizeof port)) {
            return FALSE;
        }
        // The port is the first two bytes of the four-byte reply, high byte first: 1F 90 gives
        // 8080.
        PutHost<uint16_t>(api.get() + kAtmPortAt, GetBe16(port));
    }
    std::memcpy(lpFrameFormat, api.get(), kAtmFrameFormatV30Api);
    return Succeed(TRUE);
}

int32_t FLK_SetAtmFrameFormat_V30(int32_t lUserID, int32_t lChannel, FLK_ATM_FRAMEFORMAT_V30* lpFrameFormat)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpFrameFormat == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::unique_ptr<uint8_t[]> api(new (std::nothrow) uint8_t[kAtmFrameFormatV30Api]);
    if (!api) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    std::memcpy(api.get(), lpFrameFormat, kAtmFrameFormatV30Api);
    if (MainForm(lUserID)) {
        // The body is the big-endian channel in bytes 0 to 3 with the wire record from byte 4 on.
        // The command is the same one the plain V30 setter uses without a channel.
        std::vector<uint8_t> body(4 + kAtmFrameFormatV30Wire, 0);
        PutBe32(body.data(), uint32_t(lChannel));
        if (ConvertAtmFrameFormatV30(body.data() + 4, api.get(), 0) != 0) {
            return FALSE;
        }
        return Send(lUserID, kCmdFrameV30Set, body);
    }
    const uint16_t port = GetHost<uint16_t>(api.get() + kAtmPortAt);
    uint8_t old[kFrameFormatApi] = {};
    if (ConvertAtmFrameFormatV30Old(old, api.get(), 0) != 0) {
        return FALSE;
    }
    // Port 8080 goes out as 1F 90 00 00. The frame follows once the port command has succeeded;
    // conversion was done earlier, so a record that cannot be lowered changes neither setting.
    if (Send(lUserID, kCmdAtmPortSet, {uint8_t(port >> 8), uint8_t(port), 0, 0}) != TRUE) {
        return FALSE;
    }
    return SetOldFrame(lUserID, old);
}

int32_t FLK_GetAtmProtocol(int32_t lUserID, FLK_ATM_PROTOCOL* lpAtmProtocol)
{
    if (!Started()) {
        return FALSE;
    }
    // The login is tested here because the built-in list is produced without any exchange with the
    // device, so nothing later on that path would notice a bad user.
    if (!UserLoggedIn(lUserID)) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "CheckUserIndex failed[%d]!", int(GetLastErrorNumber()));
        return FALSE;
    }
    if (lpAtmProtocol == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::unique_ptr<FLK_ATM_PROTOCOL> out(new (std::nothrow) FLK_ATM_PROTOCOL());
    if (!out) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    if (!MainForm(lUserID)) {
        BuiltInAtmProtocols(*out);
    } else {
        std::unique_ptr<uint8_t[]> wire(new (std::nothrow) uint8_t[kAtmProtocolLength]());
        if (!wire) {
            return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
        }
        // The reply has the same length as the API struct, as the assertion at the top requires,
        // but still needs converting field by field.
        if (!ExactReply(lUserID, kCmdAtmProtocol, {}, wire.get(), kAtmProtocolLength) ||
            ConvertAtmProtocol(wire.get(), reinterpret_cast<uint8_t*>(out.get()), 1) != 0) {
            return FALSE;
        }
    }
    std::memcpy(lpAtmProtocol, out.get(), sizeof *out);
    return Succeed(TRUE);
}

}  // extern "C"
