// The single-record configuration functions: each reads or writes one fixed
// device record with one device command; the request is built in network
// order and a reply's length is checked before anything reaches the caller.
// Members whose records need a record converter of their own come with it.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ExportFrame.h"
#include "FlkConfigRecords.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/LocalAbilityOptions.h"

using namespace flkexport;

namespace {

// Devices below this version get the one-word scale commands 0x20A04 and 0x20A05 from the two V30
// scale functions; from this value upwards they get 0x110180 and 0x110181 with the 20-byte record.
constexpr uint32_t kVerMain = 0x0300209C;
// The last-error value that lets FLK_GetIPCProtoList answer with its built-in list instead of
// failing.
constexpr uint32_t kNotSupported = 23;
// Half a minute for the disk list; the other commands leave the timeout argument at 0.
constexpr uint32_t kDiskListTimeoutMs = 30000;
// Four bytes in front of the entries plus room for the greatest number of them, so a full list
// fits into one reply buffer.
constexpr uint32_t kDiskReplyRoom = 4 + DiskList::kEntrySize * DiskList::kMaxEntries;
constexpr uint32_t kScoutReplyRoom = 4 + WispInfo::kWireSize * WispInfo::kMaxItems;

// The byte-order helpers come with the record spans (ConvSpan.h).
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    // Sized up front, so the words land at multiples of four: {1, 2} becomes 00 00 00 01 00 00 00
    // 02, and an empty list gives an empty body.
    std::vector<uint8_t> body(4 * words.size());
    size_t at = 0;
    for (uint32_t w : words) {
        PutBe32(&body[at], w);
        at += 4;
    }
    return body;
}

// One command and its reply into a buffer; *got gets the reply's length.
int Exchange(int32_t userId, uint32_t command, const std::vector<uint8_t>& body, void* reply, uint32_t room,
             uint32_t* got, uint32_t timeoutMs = 0, uint32_t cut = 0)
{
    // A caller without a reply buffer still needs a valid target, so four local bytes stand in;
    // room is then ignored and the last argument is forced to 1, the value ExactReply passes as
    // cut.
    uint8_t scratch[4];
    void* into = reply != nullptr ? reply : scratch;
    uint32_t size = reply != nullptr ? room : uint32_t(sizeof scratch);
    *got = 0;
    // An empty body goes out as a null pointer with length 0. The result is handed back unchanged,
    // 0 meaning success.
    return SimpleCommandToDvr(userId, command, body.empty() ? nullptr : body.data(), uint32_t(body.size()), timeoutMs,
                              into, size, got, 0, reply != nullptr ? cut : 1);
}

// Used where success alone matters: whatever the device answers is dropped, and a nonzero result
// becomes FALSE without an error number being set here.
int32_t Send(int32_t userId, uint32_t command, const std::vector<uint8_t>& body = {})
{
    uint32_t got = 0;
    return Exchange(userId, command, body, nullptr, 0, &got) == 0 ? Succeed(TRUE) : FALSE;
}

// A reply of exactly n bytes into buf, else 6; a longer one is read no further
// than the buffer.
bool ExactReply(int32_t userId, uint32_t command, const std::vector<uint8_t>& body, uint8_t* buf, uint32_t n)
{
    uint32_t got = 0;
    if (Exchange(userId, command, body, buf, n, &got, 0, 1) != 0) {
        return false;
    }
    // Callers pass uninitialised arrays, so a short reply would leave stale bytes at the end of
    // buf. With n = 20 and 16 bytes received, the call fails before the caller parses anything.
    if (got != n) {
        SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
        return false;
    }
    return true;
}

// The entry must be zeroed beforehand: the copy stops one byte short of the field, and that last
// byte is the terminator only because the caller cleared it.
void PutName(FLK_PROTO_TYPE& entry, uint32_t number, const char* name)
{
    entry.dwEnumType = number;
    // Cut to 15 characters and terminated.
    std::strncpy(reinterpret_cast<char*>(entry.byDescribe), name, sizeof entry.byDescribe - 1);
}

} // namespace

extern "C" {

int32_t FLK_GetRtspConfig(int32_t lUserID, FLK_RTSPCFG* lpOutBuffer, uint32_t dwOutBufferSize)
{
    if (!Started()) {
        return FALSE;
    }
    // A larger buffer is accepted, though no more than the record itself is written to it.
    if (lpOutBuffer == nullptr || dwOutBufferSize < sizeof(FLK_RTSPCFG)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t reply[60];
    if (!ExactReply(lUserID, 0x20C02, {}, reply, sizeof reply)) {
        return FALSE;
    }
    // The first word of the record states its own size. A mismatch means that the device uses
    // another layout, so the port offset below could not be relied on.
    if (GetBe32(reply) != sizeof(FLK_RTSPCFG)) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    // The caller's record is touched only after both checks, so a failed call leaves it as it was.
    // Fields other than the size and port come back as zero.
    std::memset(lpOutBuffer, 0, sizeof *lpOutBuffer);
    lpOutBuffer->dwSize = sizeof *lpOutBuffer;
    lpOutBuffer->wPort = GetBe16(reply + 4);
    return Succeed(TRUE);
}

int32_t FLK_SetRtspConfig(int32_t lUserID, FLK_RTSPCFG* lpInBuffer, uint32_t dwInBufferSize)
{
    if (!Started()) {
        return FALSE;
    }
    // The caller has to fill in dwSize as well as pass a large enough buffer; a record with any
    // other size is refused before a command is sent.
    if (lpInBuffer == nullptr || dwInBufferSize < sizeof(FLK_RTSPCFG) || lpInBuffer->dwSize != sizeof(FLK_RTSPCFG)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Everything behind the port stays zero. Port 554 is 0x022A, so bytes 4 and 5 become 02 and
    // 2A, the same place where FLK_GetRtspConfig reads them.
    std::vector<uint8_t> body(sizeof(FLK_RTSPCFG), 0);
    PutBe32(&body[0], sizeof(FLK_RTSPCFG));
    body[4] = uint8_t(lpInBuffer->wPort >> 8);
    body[5] = uint8_t(lpInBuffer->wPort);
    return Send(lUserID, 0x20C03, body);
}

int32_t FLK_SetScaleCFG(int32_t lUserID, uint32_t dwScale)
{
    if (!Started()) {
        return FALSE;
    }
    // The value is treated as a switch: 0 stays 0, and 1, 2 or 500 all go out as 1.
    return Send(lUserID, 0x20A05, Words({dwScale != 0 ? 1u : 0u}));
}

int32_t FLK_GetScaleCFG(int32_t lUserID, uint32_t* lpOutScale)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpOutScale == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t reply[4];
    if (!ExactReply(lUserID, 0x20A04, {}, reply, sizeof reply)) {
        return FALSE;
    }
    *lpOutScale = GetBe32(reply);
    return Succeed(TRUE);
}

int32_t FLK_GetScaleCFG_V30(int32_t lUserID, FLK_SCALECFG* pScalecfg)
{
    // The login is checked first because the version lookup further down takes this user ID to
    // choose the command.
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (pScalecfg == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Filled aside and assigned at the end, so a refused reply does not disturb the caller's
    // record. On the older branch dwMinorScale keeps the zero set here.
    FLK_SCALECFG out;
    std::memset(&out, 0, sizeof out);
    out.dwSize = sizeof out;
    if (GetUserCtrl()->GetDevVersionByIndex(lUserID) < kVerMain) {
        uint8_t reply[4];
        if (!ExactReply(lUserID, 0x20A04, {}, reply, sizeof reply)) {
            return FALSE;
        }
        out.dwMajorScale = GetBe32(reply);
    } else {
        uint8_t reply[20];
        if (!ExactReply(lUserID, 0x110180, {}, reply, sizeof reply)) {
            return FALSE;
        }
        // The 20-byte record must also declare itself to be 20 bytes long; a matching reply length
        // alone is not enough.
        if (GetBe32(reply) != sizeof reply) {
            return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
        }
        out.dwMajorScale = GetBe32(reply + 4);
        out.dwMinorScale = GetBe32(reply + 8);
    }
    *pScalecfg = out;
    return Succeed(TRUE);
}

int32_t FLK_SetScaleCFG_V30(int32_t lUserID, FLK_SCALECFG* pScalecfg)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (pScalecfg == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (GetUserCtrl()->GetDevVersionByIndex(lUserID) < kVerMain) {
        // The older command has a single word, so dwMajorScale is sent as it is and dwMinorScale
        // does not reach the device.
        return Send(lUserID, 0x20A05, Words({pScalecfg->dwMajorScale}));
    }
    // Five words in the order that FLK_GetScaleCFG_V30 reads them: size, major, minor and two
    // zeros. The size comes from the type, so the caller's dwSize plays no part.
    return Send(lUserID, 0x110181, Words({uint32_t(sizeof(FLK_SCALECFG)), pScalecfg->dwMajorScale,
                                          pScalecfg->dwMinorScale, 0, 0}));
}

int32_t FLK_SetATMPortCFG(int32_t lUserID, uint16_t wATMPort)
{
    if (!Started()) {
        return FALSE;
    }
    // Port 0 is refused locally and never reaches the device.
    if (wATMPort == 0) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The port fills the first two bytes of a four-byte body: 8000 is 0x1F40 and goes out as 1F 40
    // 00 00. FLK_GetATMPortCFG takes it from the same two bytes.
    return Send(lUserID, 0x20A07, {uint8_t(wATMPort >> 8), uint8_t(wATMPort), 0, 0});
}

int32_t FLK_GetATMPortCFG(int32_t lUserID, uint16_t* lpOutATMPort)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpOutATMPort == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t reply[4];
    if (!ExactReply(lUserID, 0x20A06, {}, reply, sizeof reply)) {
        return FALSE;
    }
    *lpOutATMPort = GetBe16(reply);
    return Succeed(TRUE);
}

int32_t FLK_VCA_RestartLib(int32_t lUserID, int32_t lChannel)
{
    // The channel is not range-checked here; its bits are sent as an unsigned word, so the device
    // decides whether it exists.
    return Started() ? Send(lUserID, 0x10004F, Words({uint32_t(lChannel)})) : FALSE;
}

int32_t FLK_SetBehaviorParamKey(int32_t lUserID, int32_t lChannel, uint32_t dwParameterKey, int32_t nValue)
{
    // Twelve bytes: channel, key, value. A negative value travels as its two's complement bits, so
    // -5 is sent as FF FF FF FB.
    return Started() ? Send(lUserID, 0x10003E, Words({uint32_t(lChannel), dwParameterKey, uint32_t(nValue)})) : FALSE;
}

int32_t FLK_GetBehaviorParamKey(int32_t lUserID, int32_t lChannel, uint32_t dwParameterKey, int32_t* pValue)
{
    if (!Started()) {
        return FALSE;
    }
    if (pValue == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t reply[4];
    // The request names channel and key, while the reply holds the bare value. The cast to int32_t
    // below restores the sign that FLK_SetBehaviorParamKey sent as raw bits.
    if (!ExactReply(lUserID, 0x10003F, Words({uint32_t(lChannel), dwParameterKey}), reply, sizeof reply)) {
        return FALSE;
    }
    *pValue = int32_t(GetBe32(reply));
    return Succeed(TRUE);
}

int32_t FLK_ResetCounter(int32_t lUserID, int32_t lChannel)
{
    return Started() ? Send(lUserID, 0x100088, Words({uint32_t(lChannel)})) : FALSE;
}

int32_t FLK_SetSceneMode(int32_t lUserID, int32_t lChannel, uint32_t dwSceneMode)
{
    return Started() ? Send(lUserID, 0x1000B8, Words({uint32_t(lChannel), dwSceneMode})) : FALSE;
}

int32_t FLK_GetSceneMode(int32_t lUserID, int32_t lChannel, uint32_t* pSceneMode)
{
    if (!Started()) {
        return FALSE;
    }
    if (pSceneMode == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t reply[4];
    // The reply is the mode word alone, without a size word or the channel, so its length is the
    // one check available.
    if (!ExactReply(lUserID, 0x1000B9, Words({uint32_t(lChannel)}), reply, sizeof reply)) {
        return FALSE;
    }
    *pSceneMode = GetBe32(reply);
    return Succeed(TRUE);
}

int32_t FLK_UpdateRecordIndex(int32_t lUserID, int32_t lChannel)
{
    return Started() ? Send(lUserID, 0x116108, Words({uint32_t(lChannel)})) : FALSE;
}

int32_t FLK_GetTransparentParam(int32_t lUserID, char* sSendBuf, uint32_t dwSendSize, char* sRecvBuf,
                                uint32_t dwRecvSize)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    // A request without data is allowed, but a null send buffer must then come with size 0; the
    // receive buffer is required in either case.
    if (sRecvBuf == nullptr || dwRecvSize == 0 || (sSendBuf == nullptr && dwSendSize != 0)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint32_t got = 0;
    // The caller's buffers go straight to the command, with no byte-order conversion and no fixed
    // reply length, which is why neither Exchange nor ExactReply is used.
    if (SimpleCommandToDvr(lUserID, 0xFF1111, sSendBuf, dwSendSize, 0, sRecvBuf, dwRecvSize, &got, 0, 0) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_SetTransparentParam(int32_t lUserID, char* sSendBuf, uint32_t dwSendSize)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (sSendBuf == nullptr || dwSendSize == 0) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(sSendBuf);
    // The bytes are copied into the body in their given order; their meaning is left to the caller
    // and the device.
    return Send(lUserID, 0xFF2222, std::vector<uint8_t>(p, p + dwSendSize));
}

int32_t FLK_GetDiskList(int32_t lUserID, FLK_DISKABILITY_LIST* lpDiskList)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpDiskList == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The nothrow form turns a failed allocation into an error number, so no exception from here
    // crosses the C interface.
    std::unique_ptr<uint8_t[]> reply(new (std::nothrow) uint8_t[kDiskReplyRoom]());
    if (!reply) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    uint32_t got = 0;
    // The list varies in length, so no exact size is demanded here; got goes to the converter,
    // which can refuse the reply.
    if (Exchange(lUserID, 0x1110E5, {}, reply.get(), kDiskReplyRoom, &got, kDiskListTimeoutMs) != 0) {
        return FALSE;
    }
    // The list is built aside, so a refused reply leaves the caller's record as it was.
    std::unique_ptr<FLK_DISKABILITY_LIST> list(new (std::nothrow) FLK_DISKABILITY_LIST());
    if (!list) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    if (ConvertDiskListReply(reply.get(), got, reinterpret_cast<uint8_t*>(list.get()), sizeof *list) != 0) {
        return FALSE;
    }
    std::memcpy(lpDiskList, list.get(), sizeof *list);
    return Succeed(TRUE);
}

int32_t FLK_GetScoutInfoList(int32_t lUserID, FLK_SCOUT_INFO_LIST* lpScoutList)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpScoutList == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::unique_ptr<uint8_t[]> reply(new (std::nothrow) uint8_t[kScoutReplyRoom]());
    // Both buffers are obtained before the command is sent, so running out of memory costs no
    // exchange with the device.
    std::unique_ptr<FLK_SCOUT_INFO_LIST> list(new (std::nothrow) FLK_SCOUT_INFO_LIST());
    if (!reply || !list) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    uint32_t got = 0;
    if (Exchange(lUserID, 0x1110E6, {}, reply.get(), kScoutReplyRoom, &got) != 0) {
        return FALSE;
    }
    if (ConvertWispInfoListReply(reply.get(), got, reinterpret_cast<uint8_t*>(list.get()), sizeof *list) != 0) {
        return FALSE;
    }
    // The caller's list is replaced as a whole, once the conversion has succeeded.
    std::memcpy(lpScoutList, list.get(), sizeof *list);
    return Succeed(TRUE);
}

int32_t FLK_UpdateScoutInfo(int32_t lUserID, FLK_SCOUT_COND* lpCond, FLK_SCOUT_INFO* lpInfo)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpCond == nullptr || lpInfo == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> body(kWispUpdateRequestSize, 0);
    // The request is completed before anything is sent, so input that the builder refuses causes
    // no command.
    if (BuildWispUpdateRequest(lpCond->byData, lpInfo->byData, body.data()) != 0) {
        return FALSE;
    }
    return Send(lUserID, 0x1110E7, body);
}

int32_t FLK_GetIPCProtoList(int32_t lUserID, FLK_IPC_PROTO_LIST* lpProtoList)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpProtoList == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The wire record is as long as the caller's structure: a size word, 50 entries of 20 bytes,
    // the count at 1004 and two reserved words up to byte 1016.
    uint8_t reply[sizeof(FLK_IPC_PROTO_LIST)];
    FLK_IPC_PROTO_LIST out;
    std::memset(&out, 0, sizeof out);
    out.dwSize = sizeof out;
    if (!ExactReply(lUserID, 0x1110C0, {}, reply, sizeof reply)) {
        // A reply of the wrong length fails with another error number, so it is reported and not
        // covered up by the built-in list.
        if (GetLastErrorNumber() != kNotSupported) {
            return FALSE;
        }
        // A device without the command: the protocols every device speaks.
        PutName(out.struProto[0], 0, "Corvantis");
        PutName(out.struProto[1], 1, "Panasonic");
        PutName(out.struProto[2], 2, "Sony");
        // The remaining 47 entries stay zero from the memset above.
        out.dwProtoNum = 3;
        *lpProtoList = out;
        return Succeed(TRUE);
    }
    if (GetBe32(reply) != sizeof reply) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    for (size_t i = 0; i < 50; ++i) {
        // Each entry is a number followed by 16 name bytes. Entry 3 starts at 4 + 60 = 64, with
        // its name from 68 to 83.
        const uint8_t* e = reply + 4 + 20 * i;
        out.struProto[i].dwEnumType = GetBe32(e);
        std::memcpy(out.struProto[i].byDescribe, e + 4, 16);
    }
    out.dwProtoNum = GetBe32(reply + 1004);
    out.dwRes[0] = GetBe32(reply + 1008);
    out.dwRes[1] = GetBe32(reply + 1012);
    *lpProtoList = out;
    return Succeed(TRUE);
}

int32_t FLK_GetMobileDevStatus(int32_t lUserID, uint32_t dwStatusType, FLK_MOBILE_DEV_STATUS* lpStatus)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpStatus == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t reply[sizeof(FLK_MOBILE_DEV_STATUS)];
    if (!ExactReply(lUserID, 0x111071, Words({dwStatusType}), reply, sizeof reply)) {
        return FALSE;
    }
    if (GetBe32(reply) != sizeof reply) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    lpStatus->dwSize = sizeof *lpStatus;
    // Just the size word is converted; the status bytes are handed over in the order the device
    // sent them. Both checks come first, so a refusal leaves lpStatus unchanged.
    std::memcpy(lpStatus->byData, reply + 4, sizeof lpStatus->byData);
    return Succeed(TRUE);
}

}  // extern "C"
