// Interrogation-room recorders: one-shot commands with the inquest module's
// record converters, the room-header forms of newer recorders, the file upload
// session and the user's stream key.
#include <vector>

#include "ExportFrame.h"
#include "base/protocol/WireBytes.h"
#include "FlkInquest.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/inquest/InquestConverters.h"
#include "module/inquest/InquestUploadSession.h"

using namespace flkexport;
using wire::GetBe32;
using wire::PutBe16;
using wire::PutBe32;

namespace {

// Turns each inquest export into one command to the recorder, apart from the upload calls and the
// local stream key. An export checks start, login and arguments, picks the command and record
// layout by the device's version where there are several, and hands over to a shared helper:
// GetRecord and SetRecord for converted records, SendValue and ReadWord for single numbers. Those
// helpers rest on Ask, which demands a reply of exact size, and Send, which expects none. Uploads
// are sessions instead: a start yields a handle that must later be closed, and the engine's Init
// and Fini are paired across those two calls.
constexpr uint32_t kVerRoomHeader = 0x0300209C;
// Versions are compared as plain integers, and a device exactly at a threshold already gets the
// newer form. This one matters to the V40 picture-status calls alone.
constexpr uint32_t kVerLongPip = 0x04012E05;
constexpr uint32_t kRoomHeaderSize = 24;
constexpr uint32_t kMessageSize = 44;
// The message occupies the first kMessageSize bytes of this larger field on the wire.
constexpr uint32_t kMessageField = 90;
// Passed by the two burn-state reads; the other commands in these helpers pass 0 as their timeout.
constexpr uint32_t kBurnStateTimeoutMs = 60000;
constexpr uint32_t kVersionReplySize = 64;

constexpr uint32_t kCmdGetScheme = 0x20C00;
constexpr uint32_t kCmdSetScheme = 0x20C01;
constexpr uint32_t kCmdStartCdw = 0x30D03;
constexpr uint32_t kCmdStopCdw = 0x30D04;
constexpr uint32_t kCmdSendMessage = 0x30D05;
constexpr uint32_t kCmdUpload = 0x30D09;
constexpr uint32_t kCmdDeleteFile = 0x30D0A;
constexpr uint32_t kCmdCdwByFile = 0x30D0B;
constexpr uint32_t kCmdGetCdwState = 0x30D0D;
constexpr uint32_t kCmdGetPip = 0x30D0E;
constexpr uint32_t kCmdSetPip = 0x30D0F;
constexpr uint32_t kCmdUploadRoom = 0x30D20;
constexpr uint32_t kCmdDeleteFileRoom = 0x30D22;
constexpr uint32_t kCmdGetPipRoom = 0x30D23;
constexpr uint32_t kCmdSetPipRoom = 0x30D24;
constexpr uint32_t kCmdGetSystemInfo = 0x30D25;
constexpr uint32_t kCmdSetSystemInfo = 0x30D26;
constexpr uint32_t kCmdDeviceVersion = 0x30D28;
constexpr uint32_t kCmdStartCdwRoom = 0x30D29;
constexpr uint32_t kCmdStopCdwRoom = 0x30D2A;
constexpr uint32_t kCmdGetCdwStateRoom = 0x30D2B;
constexpr uint32_t kCmdGetPipLong = 0x30D2D;
constexpr uint32_t kCmdSetPipLong = 0x30D2E;
constexpr uint32_t kCmdStreamEncrypt = 0x30E11;
constexpr uint32_t kCmdGetEncryptState = 0x30E12;
constexpr uint32_t kCmdCheckSecretKey = 0x30E13;
constexpr uint32_t kCmdSetSecretKey = 0x30E14;

using Converter = int (*)(uint8_t* wire, uint8_t* api, int direction);

// Callers return at once when this fails and set no error of their own, so the last error is
// whatever the two checks left. The login is not looked up unless the SDK is started.
bool Checked(int32_t userId) { return Started() && UserLoggedIn(userId); }

uint32_t Version(int32_t userId) { return GetUserCtrl()->GetDevVersionByIndex(userId); }

// The room header, then room for the record behind it.
std::vector<uint8_t> RoomRequest(const void* room, uint32_t recordSize)
{
    std::vector<uint8_t> body(kRoomHeaderSize + recordSize, 0);
    // Of the caller's room record just the first byte is read; the remaining 23 header bytes stay
    // zero.
    body[0] = *static_cast<const uint8_t*>(room);
    return body;
}

// A command without a reply body.
bool Send(int32_t userId, uint32_t command, const uint8_t* body, uint32_t length)
{
    // The command call still needs somewhere to put a reply, so it gets a small buffer whose
    // content is ignored.
    uint8_t scratch[4];
    uint32_t got = 0;
    return SimpleCommandToDvr(userId, command, length == 0 ? nullptr : body, length, 0, scratch, sizeof scratch, &got,
                              0, 1) == 0;
}

// A command whose reply must be exactly `size` bytes (else 6).
bool Ask(int32_t userId, uint32_t command, const uint8_t* body, uint32_t length, uint32_t timeoutMs, uint8_t* reply,
         uint32_t size)
{
    // Cleared so that a reply shorter than the buffer cannot leave stale bytes behind.
    std::memset(reply, 0, size);
    uint32_t got = 0;
    if (SimpleCommandToDvr(userId, command, length == 0 ? nullptr : body, length, timeoutMs, reply, size, &got, 0, 0) !=
        0) {
        return false;
    }
    // A successful exchange is not enough: a reply of another length means a different record
    // layout, and converting it would misread the fields.
    if (got != size) {
        SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
        return false;
    }
    return true;
}

// A record read: the reply converted into the caller's record.
int32_t GetRecord(int32_t userId, uint32_t command, const uint8_t* body, uint32_t length, uint32_t timeoutMs,
                  uint32_t size, Converter convert, void* out)
{
    std::vector<uint8_t> wire(size);
    // Direction 1 converts from wire to API and writes straight into the caller's record. That
    // record is not touched before a reply of the right size has arrived. The buffer must have the
    // size that the given converter expects, so size and converter have to be changed together.
    if (!Ask(userId, command, body, length, timeoutMs, wire.data(), size) ||
        convert(wire.data(), static_cast<uint8_t*>(out), 1) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

// A record write behind an optional room header; a record the converter
// refuses sends nothing.
int32_t SetRecord(int32_t userId, uint32_t command, const void* room, uint32_t size, Converter convert, void* in)
{
    // With a room the record starts at byte 24, behind the header; without one it starts at byte
    // 0. The zero fill covers whatever the converter does not write.
    std::vector<uint8_t> body = room != nullptr ? RoomRequest(room, size) : std::vector<uint8_t>(size, 0);
    uint8_t* wire = body.data() + (room != nullptr ? kRoomHeaderSize : 0);
    if (convert(wire, static_cast<uint8_t*>(in), 0) != 0) {
        return FALSE;
    }
    if (!Send(userId, command, body.data(), uint32_t(body.size()))) {
        return FALSE;
    }
    return Succeed(TRUE);
}

bool EmptyFileList(const void* list)
{
    uint32_t count = 0;
    // The file list begins with its count as a 32-bit number in host order. memcpy reads it
    // without assuming that the caller's pointer is aligned.
    std::memcpy(&count, list, sizeof count);
    return count == 0;
}

int32_t SendValue(int32_t userId, uint32_t command, uint32_t value)
{
    if (!Checked(userId)) {
        return FALSE;
    }
    // The value goes as the caller holds it.
    uint8_t body[4];
    std::memcpy(body, &value, sizeof body);
    if (!Send(userId, command, body, sizeof body)) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t SendValueV30(int32_t userId, const void* room, uint32_t value, uint32_t oldCommand, uint32_t roomCommand)
{
    if (!Checked(userId)) {
        return FALSE;
    }
    // The room is required even for older recorders, whose command has no place for it, so callers
    // get the same argument check on any device.
    if (room == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (Version(userId) < kVerRoomHeader) {
        return SendValue(userId, oldCommand, value);
    }
    std::vector<uint8_t> body = RoomRequest(room, 4);
    // Here the number is big-endian, unlike in SendValue: 1 becomes 00 00 00 01 in bytes 24 to 27
    // of a 28-byte body.
    PutBe32(&body[kRoomHeaderSize], value);
    if (!Send(userId, roomCommand, body.data(), uint32_t(body.size()))) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t ReadWord(int32_t userId, uint32_t command, const uint8_t* body, uint32_t length, uint32_t* out)
{
    uint8_t reply[4];
    // The output is written after a full four-byte reply, so it keeps its old value on failure.
    if (!Ask(userId, command, body, length, 0, reply, sizeof reply)) {
        return FALSE;
    }
    *out = GetBe32(reply);
    return Succeed(TRUE);
}

int32_t StartUpload(int32_t userId, uint8_t room, uint32_t command, const char* file)
{
    CInquestUploadEngine* engine = GetInquestUploadEngineInstance();
    // Every successful Init needs one Fini. A failed start calls it below; a successful one leaves
    // it to FLK_InquestUploadClose.
    if (engine->Init() != 0) {
        return -1;
    }
    int32_t handle = -1;
    // The room and the command were already chosen by the caller; the engine receives both,
    // whichever version the recorder has.
    if (engine->UploadFile(userId, file, &handle, room, command, nullptr, 0, nullptr, 0) != 0) {
        engine->Fini();
        return -1;
    }
    FLK_EXPORT_LOG(SDK_LOG_INF, "Start Upload %d succ!", handle);
    return Succeed(handle);
}

}  // namespace

extern "C" {

int32_t FLK_InquestGetCDRWScheme(int32_t lUserID, void* lpScheme)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpScheme == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return GetRecord(lUserID, kCmdGetScheme, nullptr, 0, 0, kInquestCDRWSchemeSize, &ConvertInquestCDRWScheme,
                     lpScheme);
}

int32_t FLK_InquestSetCDRWScheme(int32_t lUserID, void* lpScheme)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpScheme == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return SetRecord(lUserID, kCmdSetScheme, nullptr, kInquestCDRWSchemeSize, &ConvertInquestCDRWScheme, lpScheme);
}

int32_t FLK_InquestDeleteFile(int32_t lUserID, void* lpFileList)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    // The null test must come first, because EmptyFileList reads through the pointer. An empty
    // list is refused as a parameter error and nothing is sent.
    if (lpFileList == nullptr || EmptyFileList(lpFileList)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return SetRecord(lUserID, kCmdDeleteFile, nullptr, kInquestFileListSize, &ConvertInquestFileList, lpFileList);
}

int32_t FLK_InquestCDWByFile(int32_t lUserID, void* lpFileList)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpFileList == nullptr || EmptyFileList(lpFileList)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Same record and converter as the delete call: the command alone decides whether the listed
    // files are burned or deleted.
    return SetRecord(lUserID, kCmdCdwByFile, nullptr, kInquestFileListSize, &ConvertInquestFileList, lpFileList);
}

int32_t FLK_InquestStartCDW(int32_t lUserID, uint32_t dwValue) { return SendValue(lUserID, kCmdStartCdw, dwValue); }

int32_t FLK_InquestStopCDW(int32_t lUserID, uint32_t dwValue) { return SendValue(lUserID, kCmdStopCdw, dwValue); }

int32_t FLK_InquestGetCDWState(int32_t lUserID, void* lpState)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpState == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Uses the 60-second timeout, as does the V30 form.
    return GetRecord(lUserID, kCmdGetCdwState, nullptr, 0, kBurnStateTimeoutMs, kInquestCDWStateSize,
                     &ConvertInquestCDWState, lpState);
}

int32_t FLK_InquestGetPIPStatus(int32_t lUserID, void* lpStatus)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpStatus == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return GetRecord(lUserID, kCmdGetPip, nullptr, 0, 0, kInquestPIPStatusSize, &ConvertInquestPIPStatus, lpStatus);
}

int32_t FLK_InquestSetPIPStatus(int32_t lUserID, void* lpStatus)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpStatus == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return SetRecord(lUserID, kCmdSetPip, nullptr, kInquestPIPStatusSize, &ConvertInquestPIPStatus, lpStatus);
}

int32_t FLK_InquestCheckSecretKey(int32_t lUserID, uint32_t* pSecretSet)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (pSecretSet == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return ReadWord(lUserID, kCmdCheckSecretKey, nullptr, 0, pSecretSet);
}

int32_t FLK_InquestSetSecretKey(int32_t lUserID, void* lpSecretKey)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpSecretKey == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Sends the key record to the recorder, whereas FLK_SetSDKSecretKey keeps a key on this side
    // and sends nothing.
    return SetRecord(lUserID, kCmdSetSecretKey, nullptr, kInquestSecretKeySize, &ConvertInquestSecretKey,
                     lpSecretKey);
}

int32_t FLK_InquestStreamEncrypt(int32_t lUserID, uint32_t dwChannel, uint32_t dwSetFlag)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    // Two big-endian words: channel 2 with flag 1 goes out as 00 00 00 02 00 00 00 01.
    uint8_t body[8];
    PutBe32(body, dwChannel);
    PutBe32(body + 4, dwSetFlag);
    if (!Send(lUserID, kCmdStreamEncrypt, body, sizeof body)) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_InquestGetEncryptState(int32_t lUserID, uint32_t dwChannel, uint32_t* pEncryptState)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (pEncryptState == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t body[4];
    PutBe32(body, dwChannel);
    // The request names the channel and the reply is a single word holding its state.
    return ReadWord(lUserID, kCmdGetEncryptState, body, sizeof body, pEncryptState);
}

int32_t FLK_InquestDeleteFile_V30(int32_t lUserID, void* lpInquestRoom, void* lpFileList)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpInquestRoom == nullptr || lpFileList == nullptr || EmptyFileList(lpFileList)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Older recorders get the command without a room, so the delete is not limited to the room the
    // caller named.
    if (Version(lUserID) < kVerRoomHeader) {
        return SetRecord(lUserID, kCmdDeleteFile, nullptr, kInquestFileListSize, &ConvertInquestFileList, lpFileList);
    }
    return SetRecord(lUserID, kCmdDeleteFileRoom, lpInquestRoom, kInquestFileListSize, &ConvertInquestFileList,
                     lpFileList);
}

int32_t FLK_InquestGetPIPStatus_V30(int32_t lUserID, void* lpInquestRoom, void* lpStatus)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpInquestRoom == nullptr || lpStatus == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (Version(lUserID) < kVerRoomHeader) {
        return GetRecord(lUserID, kCmdGetPip, nullptr, 0, 0, kInquestPIPStatusSize, &ConvertInquestPIPStatus,
                         lpStatus);
    }
    // A record size of 0 leaves just the 24-byte header, which is the whole request for a read.
    const std::vector<uint8_t> body = RoomRequest(lpInquestRoom, 0);
    return GetRecord(lUserID, kCmdGetPipRoom, body.data(), kRoomHeaderSize, 0, kInquestPIPStatusSize,
                     &ConvertInquestPIPStatus, lpStatus);
}

int32_t FLK_InquestSetPIPStatus_V30(int32_t lUserID, void* lpInquestRoom, void* lpStatus)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpInquestRoom == nullptr || lpStatus == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (Version(lUserID) < kVerRoomHeader) {
        return SetRecord(lUserID, kCmdSetPip, nullptr, kInquestPIPStatusSize, &ConvertInquestPIPStatus, lpStatus);
    }
    // The status record is the same size as for older recorders; it merely moves behind the room
    // header.
    return SetRecord(lUserID, kCmdSetPipRoom, lpInquestRoom, kInquestPIPStatusSize, &ConvertInquestPIPStatus,
                     lpStatus);
}

int32_t FLK_InquestGetPIPStatus_V40(int32_t lUserID, void* lpInquestRoom, void* lpStatus)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpInquestRoom == nullptr || lpStatus == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const uint32_t version = Version(lUserID);
    // The caller's record has the V40 layout on every device. Below kVerLongPip the shorter record
    // is read and the V30ToV40 converter lifts it, so the output never depends on the version in
    // its layout.
    if (version < kVerRoomHeader) {
        return GetRecord(lUserID, kCmdGetPip, nullptr, 0, 0, kInquestPIPStatusSize, &ConvertInquestPIPStatusV30ToV40,
                         lpStatus);
    }
    const std::vector<uint8_t> body = RoomRequest(lpInquestRoom, 0);
    // The middle group knows rooms but not the long record. Version 0x04000000, for example, lies
    // above 0x0300209C and below 0x04012E05, so it takes the room command with the short record.
    if (version < kVerLongPip) {
        return GetRecord(lUserID, kCmdGetPipRoom, body.data(), kRoomHeaderSize, 0, kInquestPIPStatusSize,
                         &ConvertInquestPIPStatusV30ToV40, lpStatus);
    }
    // From here on command, size and converter all change together; mixing one with the short form
    // would fail the size check or misread the reply.
    return GetRecord(lUserID, kCmdGetPipLong, body.data(), kRoomHeaderSize, 0, kInquestPIPStatusV40Size,
                     &ConvertInquestPIPStatusV40, lpStatus);
}

int32_t FLK_InquestSetPIPStatus_V40(int32_t lUserID, void* lpInquestRoom, void* lpStatus)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpInquestRoom == nullptr || lpStatus == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const uint32_t version = Version(lUserID);
    if (version < kVerRoomHeader) {
        // The converter that lifts on a read lowers here, as SetRecord calls it with direction 0.
        // The three version groups must match those of the getter, or a status could be read in
        // one form and written in another.
        return SetRecord(lUserID, kCmdSetPip, nullptr, kInquestPIPStatusSize, &ConvertInquestPIPStatusV30ToV40,
                         lpStatus);
    }
    if (version < kVerLongPip) {
        return SetRecord(lUserID, kCmdSetPipRoom, lpInquestRoom, kInquestPIPStatusSize,
                         &ConvertInquestPIPStatusV30ToV40, lpStatus);
    }
    return SetRecord(lUserID, kCmdSetPipLong, lpInquestRoom, kInquestPIPStatusV40Size, &ConvertInquestPIPStatusV40,
                     lpStatus);
}

int32_t FLK_InquestGetSystemInfo(int32_t lUserID, void* lpSystemInfo)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpSystemInfo == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return GetRecord(lUserID, kCmdGetSystemInfo, nullptr, 0, 0, kInquestSystemInfoSize, &ConvertInquestSystemInfo,
                     lpSystemInfo);
}

int32_t FLK_InquestSetSystemInfo(int32_t lUserID, void* lpSystemInfo)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpSystemInfo == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return SetRecord(lUserID, kCmdSetSystemInfo, nullptr, kInquestSystemInfoSize, &ConvertInquestSystemInfo,
                     lpSystemInfo);
}

int32_t FLK_InquestSendMessage(int32_t lUserID, void* lpInquestRoom, void* lpMessage)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpInquestRoom == nullptr || lpMessage == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The body is 24 + 90 = 114 bytes. The message fills bytes 24 to 67, and bytes 68 to 113 stay
    // zero.
    std::vector<uint8_t> body = RoomRequest(lpInquestRoom, kMessageField);
    // Copied as it is, with no converter, so the caller must supply at least 44 readable bytes
    // already in the form the recorder takes.
    std::memcpy(&body[kRoomHeaderSize], lpMessage, kMessageSize);
    if (!Send(lUserID, kCmdSendMessage, body.data(), uint32_t(body.size()))) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_InquestStartCDW_V30(int32_t lUserID, void* lpInquestRoom, uint32_t dwValue)
{
    // Start and stop share one path and differ in their pair of commands: the first for recorders
    // without rooms, the second for those with them.
    return SendValueV30(lUserID, lpInquestRoom, dwValue, kCmdStartCdw, kCmdStartCdwRoom);
}

int32_t FLK_InquestStopCDW_V30(int32_t lUserID, void* lpInquestRoom, uint32_t dwValue)
{
    return SendValueV30(lUserID, lpInquestRoom, dwValue, kCmdStopCdw, kCmdStopCdwRoom);
}

int32_t FLK_InquestGetCDWState_V30(int32_t lUserID, void* lpInquestRoom, void* lpState)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpInquestRoom == nullptr || lpState == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Both branches read the same state record with the same timeout; the room header and the
    // command are the difference.
    if (Version(lUserID) < kVerRoomHeader) {
        return GetRecord(lUserID, kCmdGetCdwState, nullptr, 0, kBurnStateTimeoutMs, kInquestCDWStateSize,
                         &ConvertInquestCDWState, lpState);
    }
    const std::vector<uint8_t> body = RoomRequest(lpInquestRoom, 0);
    return GetRecord(lUserID, kCmdGetCdwStateRoom, body.data(), kRoomHeaderSize, kBurnStateTimeoutMs,
                     kInquestCDWStateSize, &ConvertInquestCDWState, lpState);
}

// Neither success resets the last error. Older recorders know only the burn
// scheme (version 1.1) or nothing (0.0).
int32_t FLK_InquestGetDeviceVersion(int32_t lUserID, uint8_t* pVersion4)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (pVersion4 == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Cleared before asking, so the 0.0 answer needs no further step and a failed call leaves
    // zeros, not old data.
    std::memset(pVersion4, 0, 4);
    uint8_t reply[kVersionReplySize];
    if (Ask(lUserID, kCmdDeviceVersion, nullptr, 0, 0, reply, sizeof reply)) {
        // The version is the first four of the 64 reply bytes; the rest is dropped.
        std::memcpy(pVersion4, reply, 4);
        return TRUE;
    }
    // Error 23 alone leads on to the fallback. Any other failure, such as a reply of the wrong
    // size, says nothing about the recorder's age and is returned as a failure.
    if (GetLastErrorNumber() != 23) {
        return FALSE;
    }
    std::vector<uint8_t> scheme(kInquestCDRWSchemeSize);
    // Used as a probe: the scheme itself is thrown away, and a complete reply is enough to report
    // 1.1.
    if (Ask(lUserID, kCmdGetScheme, nullptr, 0, 0, scheme.data(), kInquestCDRWSchemeSize)) {
        pVersion4[0] = 1;
        pVersion4[1] = 1;
        return TRUE;
    }
    // A second 23 means that neither command is known, which counts as success with version 0.0.
    // Here the last error still reads 23 although the call returns TRUE, so callers must go by the
    // return value.
    return GetLastErrorNumber() == 23 ? TRUE : FALSE;
}

int32_t FLK_SetSDKSecretKey(int32_t lUserID, const char* sSecretKey)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (sSecretKey == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Stores the key with the logged-in user and sends no command. The return bypasses Succeed, so
    // an earlier last error is not replaced by a success.
    GetUserCtrl()->SetStreamKeyByIndex(lUserID, sSecretKey);
    return TRUE;
}

int32_t FLK_InquestUploadFile(int32_t lUserID, const char* sFileName)
{
    if (!Started()) {
        return -1;
    }
    // The upload calls test the argument before the login, so a null name is reported as a
    // parameter error even for a user who is not logged in. Failure is -1 here because the return
    // value is otherwise a handle.
    if (sFileName == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    // Without a room argument the upload goes to room 1.
    return StartUpload(lUserID, 1, kCmdUpload, sFileName);
}

int32_t FLK_InquestUploadFile_V30(int32_t lUserID, void* lpInquestRoom, const char* sFileName)
{
    if (!Started()) {
        return -1;
    }
    if (lpInquestRoom == nullptr || sFileName == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    // The version changes the command alone; the caller's room byte is passed to the engine in
    // both cases.
    const uint32_t command = Version(lUserID) < kVerRoomHeader ? kCmdUpload : kCmdUploadRoom;
    return StartUpload(lUserID, *static_cast<const uint8_t*>(lpInquestRoom), command, sFileName);
}

int32_t FLK_InquestUploadClose(int32_t lUploadHandle)
{
    if (!Started()) {
        return FALSE;
    }
    CInquestUploadEngine* engine = GetInquestUploadEngineInstance();
    // A close that fails returns before Fini, so the Init of a running upload is not given back
    // through a wrong handle.
    if (engine->UploadClose(lUploadHandle) != 0) {
        return FALSE;
    }
    engine->Fini();
    FLK_EXPORT_LOG(SDK_LOG_INF, "Close Upload handle %d succ!", lUploadHandle);
    return Succeed(TRUE);
}

int32_t FLK_InquestGetUploadState(int32_t lUploadHandle, uint32_t* pProgress)
{
    if (!Started()) {
        return -1;
    }
    if (pProgress == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    CInquestUploadEngine* engine = GetInquestUploadEngineInstance();
    int32_t state = -1;
    int32_t progress = -1;
    // Both queries must succeed before the caller's progress is written, so state and progress are
    // never handed out half updated.
    if (engine->GetUploadState(lUploadHandle, &state) != 0 ||
        engine->GetUploadProgress(lUploadHandle, &progress) != 0) {
        return -1;
    }
    *pProgress = uint32_t(progress);
    // The state is the return value and the progress goes out through the pointer; -1 marks
    // failure.
    return Succeed(state);
}

}  // extern "C"
