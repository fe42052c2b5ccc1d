// Requests that ask a device, over its command link, to push a stream to an
// address of the client's choice, and to stop. Each is a one-shot command; the
// request identifier is the millisecond tick count, given back for the close.
#include <cerrno>
#include <cstdio>
#include <new>
#include <vector>

#include "ExportFrame.h"
#include "FlkPushRequest.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConvertBaseParam.h"

using namespace flkexport;

namespace {

// Command codes passed as the second argument of Send. The two push codes are chosen by byLinkKind
// in FLK_PreviewRequest, and the two playback codes by byKind in FLK_PlaybackRequest. Each close
// code pairs with one of these two requests through CloseRequest.
const uint32_t kPushPreview = 0x30000;
const uint32_t kPushPreviewSecondLink = 0x30001;
const uint32_t kPreviewQuery = 0x111421;
const uint32_t kPlaybackByName = 0x30101;
const uint32_t kPlaybackByTime = 0x30102;
const uint32_t kClosePreview = 0x111424;
const uint32_t kClosePlayback = 0x111430;
const uint32_t kNewVersion = 0x0300209C;
const uint32_t kSpringJpeg = 0x11130C;
const uint32_t kGetDial = 0x111302;
const uint32_t kSetDial = 0x111303;
const uint32_t kSmsList = 0x111307;
const uint32_t kSendSms = 0x111308;
const uint32_t kSmsContent = 0x111309;
// The two sizes differ by 240 because each of the two addresses takes 144 bytes in the API record
// and 24 on the wire, and 532 - 2 * 120 = 292.
const uint32_t kDialApiSize = 532;
const uint32_t kDialWireSize = 292;
const uint32_t kSmsReplySize = 10240;
// Each entry takes 20 bytes and the first starts at byte 16 of the reply, so entry 2 starts at 16
// + 2 * 20 = 56.
const uint32_t kSmsEntryBytes = 20;
const uint32_t kSmsEntriesAt = 16;

// Writes the low 16 bits and drops the rest, so a channel passed as uint32_t(lChannel) keeps its
// two low bytes: 0x00010002 goes out as 00 02.
void PutBe16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
uint16_t GetBe16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// The IPv4 text's four numbers as bytes in their written order; any number
// above 255, or a text that is not four numbers, gives 0.
void PutWrittenIpv4(uint8_t* wire4, const char* text16)
{
    // The field may fill all 16 bytes with no terminator, so it is copied into 17 bytes and closed
    // there before sscanf reads it. The caller must supply 16 readable bytes.
    char text[17];
    std::memcpy(text, text16, 16);
    text[16] = 0;
    unsigned a[4] = {0, 0, 0, 0};
    char tail = 0;
    std::memset(wire4, 0, 4);
    if (std::sscanf(text, "%u.%u.%u.%u%c", &a[0], &a[1], &a[2], &a[3], &tail) != 4) {
        return;
    }
    for (unsigned v : a) {
        if (v > 255) {
            return;
        }
    }
    for (int i = 0; i < 4; ++i) {
        wire4[i] = uint8_t(a[i]);
    }
}

// The 52-byte target block of the playback bodies.
void PutTarget(uint8_t* block, const FLK_PUSH_PLAYBACK_REQUEST& r, uint32_t id)
{
    PutWrittenIpv4(block, r.struAddress.sIpV4);
    PutBe16(block + 24, r.wPort);
    PutBe32(block + 28, id);
}

// Six big-endian words, 24 bytes in all, so two times placed at 4 and 28 end at 52, where the
// playback-by-time body puts its target block.
void PutTime(uint8_t* wire24, const FLK_PUSH_TIME& t)
{
    const uint32_t words[6] = {t.dwYear, t.dwMonth, t.dwDay, t.dwHour, t.dwMinute, t.dwSecond};
    for (int i = 0; i < 6; ++i) {
        PutBe32(wire24 + 4 * i, words[i]);
    }
}

// Turns the command layer's zero-for-success into true. The received length is dropped here, so
// FLK_GetSmsListInfo, which must know how much arrived, calls SimpleCommandToDvr itself.
bool Send(int32_t userId, uint32_t command, const uint8_t* body, uint32_t length, uint8_t* reply = nullptr,
          uint32_t replyLength = 0)
{
    uint32_t actual = 0;
    return SimpleCommandToDvr(userId, command, body, length, 0, reply, replyLength, &actual, 0, 0) == 0;
}

// The boundary belongs to the new side: a device whose version equals kNewVersion gets newCommand.
// The user must already be known to be logged in, because the version is looked up by its index.
uint32_t ByVersion(int32_t userId, uint32_t oldCommand, uint32_t newCommand)
{
    return GetUserCtrl()->GetDevVersionByIndex(userId) < kNewVersion ? oldCommand : newCommand;
}

// The dial parameter's fields: API offset, wire offset, size, and how they go.
enum DialField { kBytes, kNet16, kAddress };
// For kAddress rows size is the API length, 144, and ConvertDial does not read it. kNet16 rows
// move two bytes whatever size says.
struct DialRow {
    uint32_t api;
    uint32_t wire;
    uint32_t size;
    DialField kind;
};
// The rows leave out bytes 0 to 3, the record's own header, which the callers fill. Offsets agree
// up to 148; after the first address the wire runs 120 bytes behind the API (292 against 172),
// after the second 240 (436 against 196). The last row ends both records exactly, at 508 + 24 =
// 532 and 268 + 24 = 292. A changed row must keep these sums.
const DialRow kDialRows[] = {
    {4, 4, 4, kBytes},       {8, 8, 10, kBytes},      {18, 18, 2, kNet16},     {20, 20, 32, kBytes},
    {52, 52, 32, kBytes},    {84, 84, 32, kBytes},    {116, 116, 32, kBytes},  {148, 148, 144, kAddress},
    {292, 172, 144, kAddress}, {436, 196, 2, kNet16}, {438, 198, 1, kBytes},   {439, 199, 25, kBytes},
    {464, 224, 2, kNet16},   {466, 226, 2, kNet16},   {468, 228, 1, kBytes},   {469, 229, 7, kBytes},
    {476, 236, 32, kBytes},  {508, 268, 24, kBytes},
};

// Direction 0 API to wire, 1 wire to API.
void ConvertDial(uint8_t* wire, uint8_t* api, int direction)
{
    for (const DialRow& r : kDialRows) {
        uint8_t* w = wire + r.wire;
        uint8_t* a = api + r.api;
        if (r.kind == kAddress) {
            ConvertIpAddr(w, reinterpret_cast<char*>(a), direction, 0);
        } else if (r.kind == kNet16) {
            // The number passes through a local with memcpy, so the field needs no particular
            // alignment inside the byte buffer.
            uint16_t v = 0;
            if (direction == 0) {
                std::memcpy(&v, a, 2);
                PutBe16(w, v);
            } else {
                v = GetBe16(w);
                std::memcpy(a, &v, 2);
            }
        } else if (direction == 0) {
            std::memcpy(w, a, r.size);
        } else {
            std::memcpy(a, w, r.size);
        }
    }
}

// Writes all eight bytes, the last as zero. FLK_GetSmsListInfo relies on this, since its 16-byte
// body is not initialised beforehand.
void PutSmsTime(uint8_t* wire8, const FLK_SMS_TIME& t)
{
    PutBe16(wire8, t.wYear);
    wire8[2] = t.byMonth;
    wire8[3] = t.byDay;
    wire8[4] = t.byHour;
    wire8[5] = t.byMinute;
    wire8[6] = t.bySecond;
    wire8[7] = 0;
}

// Shared by both close calls, which differ only in command code. The identifier must be the one
// the opening request returned in dwRequestID.
int32_t CloseRequest(int32_t userId, uint32_t command, uint32_t id)
{
    if (!Started()) {
        return FALSE;
    }
    uint8_t body[4];
    PutBe32(body, id);
    return Send(userId, command, body, sizeof body) ? Succeed(TRUE) : FALSE;
}

}  // namespace

extern "C" {

// Works in two forms. With byQueryMode set, the device answers with an address and two ports,
// which are copied to the result; otherwise the caller's address is sent to the device. In both,
// lpResult is written only after the command succeeds, so a failure leaves it as it was.
int32_t FLK_PreviewRequest(int32_t lUserID, int32_t lChannel, FLK_PUSH_PREVIEW_REQUEST* lpRequest,
                           FLK_PUSH_PREVIEW_RESULT* lpResult)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpRequest == nullptr || lpResult == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const uint32_t id = GetGlobalCtrl()->GetTickCount();
    // This branch returns before byLinkKind is looked at, so a query accepts any link kind.
    if (lpRequest->byQueryMode != 0) {
        uint8_t body[12] = {0};
        PutBe16(body, uint32_t(lChannel));
        body[2] = lpRequest->byStreamKind;
        PutBe32(body + 4, id);
        uint8_t reply[36] = {0};
        if (!Send(lUserID, kPreviewQuery, body, sizeof body, reply, sizeof reply)) {
            return FALSE;
        }
        // Direction 1 reads the wire address into the API form. The address occupies the first 24
        // reply bytes, with the ports after it at 24 and 28.
        ConvertIpAddr(reply, reinterpret_cast<char*>(&lpResult->struAddress), 1, 0);
        lpResult->wPort = GetBe16(reply + 24);
        lpResult->wSecondPort = GetBe16(reply + 28);
        lpResult->dwRequestID = id;
        return Succeed(TRUE);
    }
    uint8_t body[48] = {0};
    // The body opens with its own length, 48, as a 16-bit number.
    PutBe16(body, sizeof body);
    body[2] = 0x01;
    PutBe16(body + 4, uint32_t(lChannel));
    body[6] = lpRequest->byStreamKind;
    body[7] = lpRequest->byValue152;
    // ConvertIpAddr takes a plain char pointer, so it is given a copy and the caller's request
    // stays unchanged.
    FLK_PUSH_ADDRESS address = lpRequest->struAddress;
    ConvertIpAddr(body + 12, reinterpret_cast<char*>(&address), 0, 0);
    PutBe16(body + 36, lpRequest->wPort);
    PutBe16(body + 38, lpRequest->wSecondPort);
    body[40] = lpRequest->byValue150;
    PutBe32(body + 44, id);
    // The link kind is judged once the body is built, before anything is sent.
    if (lpRequest->byLinkKind > 1) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const uint32_t command = lpRequest->byLinkKind == 0 ? kPushPreview : kPushPreviewSecondLink;
    if (!Send(lUserID, command, body, sizeof body)) {
        return FALSE;
    }
    lpResult->dwRequestID = id;
    return Succeed(TRUE);
}

// The identifier is stored in the request itself, and only after a successful send. That value is
// what FLK_ClosePlayBack needs.
int32_t FLK_PlaybackRequest(int32_t lUserID, FLK_PUSH_PLAYBACK_REQUEST* lpRequest)
{
    if (!Started()) {
        return FALSE;
    }
    // Kinds other than 1 and 2 are refused here, so the else branch below can take kind 2 for
    // granted when it reads the other member of the union.
    if (lpRequest == nullptr || (lpRequest->byKind != 1 && lpRequest->byKind != 2)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const uint32_t id = GetGlobalCtrl()->GetTickCount();
    // Sized for the longer form, by name: 100 + 52 = 152. The form by time uses 52 + 52 = 104
    // bytes, and length limits what is sent.
    uint8_t body[152] = {0};
    uint32_t length = 0;
    uint32_t command = 0;
    if (lpRequest->byKind == 1) {
        std::memcpy(body, lpRequest->u.sFileName, 100);
        PutTarget(body + 100, *lpRequest, id);
        length = 152;
        command = kPlaybackByName;
    } else {
        PutBe16(body, lpRequest->u.struByTime.wChannel);
        PutTime(body + 4, lpRequest->u.struByTime.struStart);
        PutTime(body + 28, lpRequest->u.struByTime.struStop);
        PutTarget(body + 52, *lpRequest, id);
        length = 104;
        command = kPlaybackByTime;
    }
    if (!Send(lUserID, command, body, length)) {
        return FALSE;
    }
    lpRequest->dwRequestID = id;
    return Succeed(TRUE);
}

// The body holds one value byte, the address at 4 and the port at 28, so the port lies 24 bytes
// after the address, as in the other bodies.
int32_t FLK_VoiceRequest(int32_t lUserID, FLK_PUSH_VOICE_REQUEST* lpRequest)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpRequest == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The user is checked before its version is read.
    if (!UserLoggedIn(lUserID)) {
        return FALSE;
    }
    uint8_t body[32] = {0};
    body[0] = lpRequest->byValue;
    PutWrittenIpv4(body + 4, lpRequest->struAddress.sIpV4);
    PutBe16(body + 28, lpRequest->wPort);
    return Send(lUserID, ByVersion(lUserID, 0x30500, 0x111030), body, sizeof body) ? Succeed(TRUE) : FALSE;
}

// Same shape as the voice request without the leading value: address at 0, port at 24. The login
// check comes first here too, because ByVersion reads the device's version.
int32_t FLK_AlarmSetupRequest(int32_t lUserID, FLK_PUSH_ALARM_REQUEST* lpRequest)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpRequest == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (!UserLoggedIn(lUserID)) {
        return FALSE;
    }
    uint8_t body[32] = {0};
    PutWrittenIpv4(body, lpRequest->struAddress.sIpV4);
    PutBe16(body + 24, lpRequest->wPort);
    return Send(lUserID, ByVersion(lUserID, 0x30400, 0x111020), body, sizeof body) ? Succeed(TRUE) : FALSE;
}

int32_t FLK_ClosePreview(int32_t lUserID, uint32_t dwRequestID)
{
    return CloseRequest(lUserID, kClosePreview, dwRequestID);
}

int32_t FLK_ClosePlayBack(int32_t lUserID, uint32_t dwRequestID)
{
    return CloseRequest(lUserID, kClosePlayback, dwRequestID);
}

int32_t FLK_SpringJPEGPicture(int32_t lUserID, int32_t lChannel, FLK_SPRING_JPEG* lpSpringJpeg)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpSpringJpeg == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // A four-byte channel followed by a 20-byte record that carries its own length at body + 4,
    // which makes 24.
    uint8_t body[24] = {0};
    PutBe32(body, uint32_t(lChannel));
    PutBe16(body + 4, 20);
    body[6] = 0x01;
    PutBe16(body + 8, lpSpringJpeg->wValue0);
    PutBe16(body + 10, lpSpringJpeg->wValue2);
    body[12] = lpSpringJpeg->byValue4;
    // Byte 23 is written next, so byValue5 has room for the ten bytes from 13 to 22.
    std::memcpy(body + 13, lpSpringJpeg->byValue5, sizeof lpSpringJpeg->byValue5);
    body[23] = lpSpringJpeg->byValue15;
    return Send(lUserID, kSpringJpeg, body, sizeof body) ? Succeed(TRUE) : FALSE;
}

// Only the first character of sSelector is sent, whereas FLK_SetDialParam sends the first two.
int32_t FLK_GetDialParam(int32_t lUserID, char* sSelector, FLK_DIAL_PARAM* lpDialParam)
{
    if (!Started()) {
        return FALSE;
    }
    if (sSelector == nullptr || lpDialParam == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t body[8] = {0};
    body[0] = uint8_t(sSelector[0]);
    uint8_t reply[kDialWireSize] = {0};
    if (!Send(lUserID, kGetDial, body, sizeof body, reply, sizeof reply)) {
        return FALSE;
    }
    // The length is compared only when bit 0 of byte 2 is set; a reply without that bit is
    // converted whatever its first two bytes say.
    if ((reply[2] & 0x01) != 0 && GetBe16(reply) != kDialWireSize) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    // The caller's record is cleared only after the reply has been accepted. dwSize is set by hand
    // because ConvertDial does not touch the first four bytes.
    std::memset(lpDialParam, 0, sizeof *lpDialParam);
    lpDialParam->dwSize = kDialApiSize;
    ConvertDial(reply, reinterpret_cast<uint8_t*>(lpDialParam), 1);
    return Succeed(TRUE);
}

// The caller must set dwSize to 532 beforehand, and sSelector must have two readable characters.
// The body is 8 selector bytes plus the 292-byte record, 300 in all.
int32_t FLK_SetDialParam(int32_t lUserID, char* sSelector, FLK_DIAL_PARAM* lpDialParam)
{
    if (!Started()) {
        return FALSE;
    }
    if (sSelector == nullptr || lpDialParam == nullptr || lpDialParam->dwSize != kDialApiSize) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t body[8 + kDialWireSize] = {0};
    body[0] = uint8_t(sSelector[0]);
    body[1] = uint8_t(sSelector[1]);
    uint8_t* wire = body + 8;
    FLK_DIAL_PARAM copy = *lpDialParam;
    ConvertDial(wire, reinterpret_cast<uint8_t*>(&copy), 0);
    // The header mirrors what FLK_GetDialParam checks: the length in bytes 0 and 1, and bit 0 of
    // byte 2 set.
    PutBe16(wire, kDialWireSize);
    wire[2] = 0x01;
    return Send(lUserID, kSetDial, body, sizeof body) ? Succeed(TRUE) : FALSE;
}

// The caller supplies the entry buffer in pEntries and its size in dwEntriesSize. Count and size
// are stored before the room is checked, so a refused call still tells the caller how many entries
// the device reported.
int32_t FLK_GetSmsListInfo(int32_t lUserID, FLK_SMS_TIME* lpStartTime, FLK_SMS_TIME* lpStopTime,
                           FLK_SMS_LIST* lpSmsList)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpStartTime == nullptr || lpStopTime == nullptr || lpSmsList == nullptr || lpSmsList->pEntries == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t body[16];
    PutSmsTime(body, *lpStartTime);
    PutSmsTime(body + 8, *lpStopTime);
    std::vector<uint8_t> reply;
    try {
        reply.assign(kSmsReplySize, 0);
    } catch (const std::bad_alloc&) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "GetSmsListInfo alloc memory failed[syserr: %d]", errno);
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    uint32_t actual = 0;
    if (SimpleCommandToDvr(lUserID, kSmsList, body, sizeof body, 0, reply.data(), kSmsReplySize, &actual, 0, 0) !=
        0) {
        return FALSE;
    }
    const uint32_t count = (uint32_t(reply[4]) << 24) | (uint32_t(reply[5]) << 16) | (uint32_t(reply[6]) << 8) |
                           reply[7];
    lpSmsList->dwSize = sizeof(FLK_SMS_LIST);
    lpSmsList->dwCount = count;
    // In 64 bits: a count near 2^32 must not wrap into a small size.
    const uint64_t bytes = uint64_t(kSmsEntryBytes) * count;
    // A reply no longer than the 16-byte head counts as holding no entries, which also keeps the
    // unsigned subtraction from wrapping.
    const uint64_t received = actual > kSmsEntriesAt ? actual - kSmsEntriesAt : 0;
    // The caller's buffer must be strictly larger than the entries: three entries take 60 bytes
    // and need dwEntriesSize of at least 61. The reply buffer limits the count to 511, since 511 *
    // 20 = 10220 is below 10224 and 512 * 20 is not. The last test refuses a count that claims
    // more than actually arrived.
    if (bytes >= lpSmsList->dwEntriesSize || bytes >= kSmsReplySize - kSmsEntriesAt || bytes > received) {
        // The Part's one failure without an error number.
        return Succeed(FALSE);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Each entry is fixed up in a local copy: the 32-bit number at 0 and the 16-bit number at
        // 12 change to host order, and the other bytes go across as received.
        uint8_t entry[kSmsEntryBytes];
        std::memcpy(entry, &reply[kSmsEntriesAt + i * kSmsEntryBytes], sizeof entry);
        const uint32_t first = (uint32_t(entry[0]) << 24) | (uint32_t(entry[1]) << 16) | (uint32_t(entry[2]) << 8) |
                               entry[3];
        const uint16_t at12 = GetBe16(entry + 12);
        std::memcpy(entry, &first, 4);
        std::memcpy(entry + 12, &at12, 2);
        std::memcpy(lpSmsList->pEntries + i * kSmsEntryBytes, entry, sizeof entry);
    }
    return Succeed(TRUE);
}

int32_t FLK_GetSmsContent(int32_t lUserID, uint32_t dwIndex, FLK_SMS_CONTENT* lpContent)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpContent == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t body[4];
    PutBe32(body, dwIndex);
    uint8_t reply[176] = {0};
    if (!Send(lUserID, kSmsContent, body, sizeof body, reply, sizeof reply)) {
        return FALSE;
    }
    // The first four reply bytes are not passed on; the header is taken from 4 and the text from
    // 36.
    std::memcpy(lpContent->sHeader, reply + 4, sizeof lpContent->sHeader);
    std::memcpy(lpContent->sText, reply + 36, sizeof lpContent->sText);
    return Succeed(TRUE);
}

int32_t FLK_SendSms(int32_t lUserID, FLK_SMS_CONTENT* lpMessage)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpMessage == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The structure is sent just as it lies in memory, without byte-order conversion, so its
    // layout is the wire layout and a change to its members changes the command.
    return Send(lUserID, kSendSms, reinterpret_cast<const uint8_t*>(lpMessage), sizeof *lpMessage) ? Succeed(TRUE)
                                                                                                   : FALSE;
}

// Sends nothing to a device: the two modes are stored in the global control. The record is zeroed
// first, so whatever else it holds is handed over as zero.
int32_t FLK_SetPushModeParam(FLK_PUSH_MODE_PARAM* pPushParam)
{
    if (!Started()) {
        return FALSE;
    }
    if (pPushParam == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    PUSH_MODE_PARAM kept;
    std::memset(&kept, 0, sizeof kept);
    kept.byRecordMode = pPushParam->byRecordMode;
    kept.byAlarmMode = pPushParam->byAlarmMode;
    GetGlobalCtrl()->SetPushModeParam(kept);
    return Succeed(TRUE);
}

}  // extern "C"
