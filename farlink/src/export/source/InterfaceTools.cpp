// The device tool commands: one request and its reply over the user's link,
// with the request bodies built here in network byte order. Commands whose
// records need a converter of their own are built with those records.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ExportFrame.h"
#include "FlkTools.h"
#include "base/globalcontrol/TimeCheck.h"
#include "base/usercontrol/CommandWithUser.h"
#include "xrt/XrtFile.h"

using namespace flkexport;

namespace {

// Some commands serve several calls: the snapshot goes to a file or to a buffer, the configuration
// file is fetched in three ways, and local playback starts by name or by time.
constexpr uint32_t kCmdSnapshot = 0x30009;
constexpr uint32_t kCmdAlarmOutGet = 0x30402;
constexpr uint32_t kCmdAlarmOutGetV30 = 0x111010;
constexpr uint32_t kCmdConfigFileGet = 0x20A00;
constexpr uint32_t kCmdConfigFileSet = 0x20A01;
constexpr uint32_t kCmdCustom = 0x215000;
constexpr uint32_t kCmdLocalPlayStart = 0x30301;
// Devices with a version below this are asked for their alarm outputs with the older command in
// FLK_GetAlarmOut_V30.
constexpr uint32_t kVerMain = 0x0300209C;
// FLK_GetConfigFile alone passes this time-out; the other commands here pass 0.
constexpr uint32_t kConfigFileTimeoutMs = 60000;

// Shifting out single bytes gives network order on any host and needs no alignment of p. For
// example 0x30009 is stored as 00 03 00 09.
void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t GetBe32(const uint8_t* p)
{
    // The casts come before the shifts because a byte is promoted to a signed int, and a top byte
    // of 0x80 or more shifted by 24 would not fit in it.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// A body of 32-bit words in network order.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> body(4 * words.size());
    size_t at = 0;
    for (uint32_t w : words) {
        PutBe32(&body[at], w);
        at += 4;
    }
    return body;
}

// One command without a reply body.
int32_t OneShot(int32_t userId, uint32_t command, const std::vector<uint8_t>& body = {})
{
    if (!Started()) {
        return FALSE;
    }
    // A tool command has no reply body; the small buffer keeps an unexpected one
    // from being allocated for nobody.
    uint8_t scratch[4];
    uint32_t got = 0;
    // An empty body is sent as a null pointer with length 0, so commands without arguments can
    // leave the parameter out.
    if (SimpleCommandToDvr(userId, command, body.empty() ? nullptr : body.data(), uint32_t(body.size()), 0, scratch,
                           sizeof scratch, &got, 0, 1) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

// Adds the login test in front of OneShot, for commands that should fail before the command layer
// is reached when the user is not logged in.
int32_t OneShotChecked(int32_t userId, uint32_t command, const std::vector<uint8_t>& body = {})
{
    if (!Started() || !UserLoggedIn(userId)) {
        return FALSE;
    }
    return OneShot(userId, command, body);
}

// A reply the command layer allocates, freed when this goes.
struct LinkReply {
    // Starts as null so that the destructor can run after a failed command, as free accepts null.
    // The structure owns the block and is handed on by reference; a copy would free the same block
    // twice.
    void* data = nullptr;
    uint32_t len = 0;
    ~LinkReply() { std::free(data); }
};

// Used where the reply's size is not known beforehand: the command layer allocates the block and
// the LinkReply keeps it until the caller returns.
int SendForReply(int32_t userId, uint32_t command, const void* body, uint32_t bodyLen, uint32_t timeoutMs,
                 LinkReply& reply)
{
    return SendCommandWithUser(userId, command, body, bodyLen, timeoutMs, &reply.data, &reply.len, 0, 0);
}

// Creates or truncates the file and writes the bytes: 34 when it cannot be
// created, 77 when a write fails (the file is deleted then).
int32_t WriteWholeFile(const char* name, const void* data, uint32_t len)
{
    XRT_FILE_T f = XRT_OpenFile(name, XRT_FILE_WRITE | XRT_FILE_CREATE | XRT_FILE_TRUNCATE, 0);
    if (f == XRT_INVALID_FILE) {
        return Fail(FLK_ERR_CREATE_FILE, FALSE);
    }
    uint32_t written = 0;
    // A length of 0 skips the write and leaves an empty file, which counts as success. A write
    // that stores fewer bytes than asked is a failure even when the call itself reports none.
    const bool ok = len == 0 || (XRT_WriteFile(f, data, len, &written) == 0 && written == len);
    // The file is closed whether or not the write worked, and before it is deleted. A failed close
    // also counts as a write error, since data may still be lost at that point.
    const bool closed = XRT_CloseFile(f) == 0;
    if (!ok || !closed) {
        XRT_DeleteFile(name);
        return Fail(FLK_ERR_WRITE_FILE, FALSE);
    }
    return Succeed(TRUE);
}

// Builds the record for the wire field by field: the size at 0, the ID at 4, the channel at 36.
// Bytes that are not filled stay zero. The size word is the one the caller put in the structure,
// not one worked out here.
std::vector<uint8_t> StreamInfoBody(const FLK_STREAM_INFO& s)
{
    std::vector<uint8_t> body(sizeof(FLK_STREAM_INFO), 0);
    PutBe32(&body[0], s.dwSize);
    std::memcpy(&body[4], s.byID, sizeof s.byID);
    PutBe32(&body[36], s.dwChannel);
    return body;
}

} // namespace

extern "C" {

int32_t FLK_CaptureJPEGPicture(int32_t lUserID, int32_t lChannel, FLK_JPEGPARA* lpJpegPara, const char* sPicFileName)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpJpegPara == nullptr || sPicFileName == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t req[8];
    // Eight bytes: the channel as a 32-bit word, then picture size and quality as 16-bit values,
    // high byte first. A quality of 2 goes out as 00 02.
    PutBe32(req, uint32_t(lChannel));
    req[4] = uint8_t(lpJpegPara->wPicSize >> 8);
    req[5] = uint8_t(lpJpegPara->wPicSize);
    req[6] = uint8_t(lpJpegPara->wPicQuality >> 8);
    req[7] = uint8_t(lpJpegPara->wPicQuality);
    LinkReply reply;
    if (SendForReply(lUserID, kCmdSnapshot, req, sizeof req, 0, reply) != 0) {
        return FALSE;
    }
    // The file is opened after the reply has arrived, so a failed command leaves an existing file
    // of that name alone. A reply without data produces an empty file.
    return WriteWholeFile(sPicFileName, reply.data, reply.data != nullptr ? reply.len : 0);
}

int32_t FLK_CaptureJPEGPicture_NEW(int32_t lUserID, int32_t lChannel, FLK_JPEGPARA* lpJpegPara, char* sJpegPicBuffer,
                                   uint32_t dwPicSize, uint32_t* lpSizeReturned)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpJpegPara == nullptr || sJpegPicBuffer == nullptr || dwPicSize == 0) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t req[8];
    PutBe32(req, uint32_t(lChannel));
    req[4] = uint8_t(lpJpegPara->wPicSize >> 8);
    req[5] = uint8_t(lpJpegPara->wPicSize);
    req[6] = uint8_t(lpJpegPara->wPicQuality >> 8);
    req[7] = uint8_t(lpJpegPara->wPicQuality);
    uint32_t got = 0;
    // Here the picture goes straight into the caller's buffer, with dwPicSize as its limit, so
    // there is no block to free afterwards.
    if (SimpleCommandToDvr(lUserID, kCmdSnapshot, req, sizeof req, 0, sJpegPicBuffer, dwPicSize, &got, 0, 0) != 0) {
        return FALSE;
    }
    // The size pointer may be null; it is written after a success and left alone on failure.
    if (lpSizeReturned != nullptr) {
        *lpSizeReturned = got;
    }
    return Succeed(TRUE);
}

int32_t FLK_RebootDVR(int32_t lUserID) { return OneShot(lUserID, 0x30900); }
int32_t FLK_ShutDownDVR(int32_t lUserID) { return OneShot(lUserID, 0x30A00); }

int32_t FLK_GetAlarmOut(int32_t lUserID, uint8_t* lpAlarmOutState)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpAlarmOutState == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t mask[4] = {0};
    uint32_t got = 0;
    if (SimpleCommandToDvr(lUserID, kCmdAlarmOutGet, nullptr, 0, 0, mask, sizeof mask, &got, 0, 0) != 0) {
        return FALSE;
    }
    // Fewer than four bytes would leave part of the mask at its starting zero and look like
    // outputs that are off, so a short reply is an error.
    if (got < sizeof mask) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    const uint32_t bits = GetBe32(mask);
    // Bit 0 is the first output, and the caller's array needs four bytes. A mask of 5 gives 1, 0,
    // 1, 0.
    for (uint32_t i = 0; i < 4; ++i) {
        lpAlarmOutState[i] = uint8_t((bits >> i) & 1);
    }
    return Succeed(TRUE);
}

int32_t FLK_GetAlarmOut_V30(int32_t lUserID, uint8_t* lpAlarmOutState)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpAlarmOutState == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // An older device is asked through the four-output call. It fills the first four entries, and
    // the other 92 stay as the caller left them, so clear the array beforehand if they will be
    // read.
    if (GetUserCtrl()->GetDevVersionByIndex(lUserID) < kVerMain) {
        return FLK_GetAlarmOut(lUserID, lpAlarmOutState);
    }
    uint8_t reply[16] = {0};
    uint32_t got = 0;
    if (SimpleCommandToDvr(lUserID, kCmdAlarmOutGetV30, nullptr, 0, 0, reply, sizeof reply, &got, 0, 0) != 0) {
        return FALSE;
    }
    if (got < sizeof reply) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    // Outputs are packed eight to a byte, lowest bit first: output 10 is bit 2 of reply[1]. The 96
    // outputs take the first 12 of the 16 bytes, and the caller's array must have 96 entries.
    for (uint32_t i = 0; i < 96; ++i) {
        lpAlarmOutState[i] = uint8_t((reply[i / 8] >> (i % 8)) & 1);
    }
    return Succeed(TRUE);
}

int32_t FLK_SetAlarmOut(int32_t lUserID, int32_t lAlarmOutPort, int32_t lAlarmOutStatic)
{
    // The port comes first and the state second: port 2 with state 1 is sent as 00 00 00 02 00 00
    // 00 01. Neither value is range checked here.
    return OneShot(lUserID, 0x30401, Words({uint32_t(lAlarmOutPort), uint32_t(lAlarmOutStatic)}));
}

int32_t FLK_StartDVRRecord(int32_t lUserID, int32_t lChannel, int32_t lRecordType)
{
    return OneShot(lUserID, 0x30D00, Words({uint32_t(lChannel), uint32_t(lRecordType)}));
}

int32_t FLK_StopDVRRecord(int32_t lUserID, int32_t lChannel)
{
    return OneShot(lUserID, 0x30D01, Words({uint32_t(lChannel)}));
}

int32_t FLK_ClickKey(int32_t lUserID, int32_t lKeyIndex) { return OneShot(lUserID, 0x3030C, Words({uint32_t(lKeyIndex)})); }
int32_t FLK_LockPanel(int32_t lUserID) { return OneShot(lUserID, 0x111060); }
int32_t FLK_UnLockPanel(int32_t lUserID) { return OneShot(lUserID, 0x111061); }
int32_t FLK_StartPanelKey(int32_t lUserID) { return OneShot(lUserID, 0x90005); }
int32_t FLK_StopPanelKey(int32_t lUserID) { return OneShot(lUserID, 0x90006); }
int32_t FLK_DoorBellControl(int32_t lUserID) { return OneShot(lUserID, 0x90300); }
int32_t FLK_RestoreConfig(int32_t lUserID) { return OneShot(lUserID, 0x30700); }
int32_t FLK_SaveConfig(int32_t lUserID) { return OneShot(lUserID, 0x30800); }
int32_t FLK_TestDVRAlive(int32_t lUserID) { return OneShot(lUserID, 0x10200); }
int32_t FLK_Preview(int32_t lUserID, int32_t lValue) { return OneShot(lUserID, 0x30300, Words({uint32_t(lValue)})); }
int32_t FLK_PreviewOne(int32_t lUserID, int32_t lValue) { return OneShot(lUserID, 0x3030D, Words({uint32_t(lValue)})); }

int32_t FLK_PlayBackByNameLocDisplay(int32_t lUserID, const char* sFileName)
{
    if (!Started()) {
        return FALSE;
    }
    if (sFileName == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const uint8_t* name = reinterpret_cast<const uint8_t*>(sFileName);
    // The name is sent without its terminating zero; the body's length marks its end. An empty
    // name therefore sends the command with no body.
    return OneShot(lUserID, kCmdLocalPlayStart, std::vector<uint8_t>(name, name + std::strlen(sFileName)));
}

int32_t FLK_PlayBackByTimeLocDisplay(int32_t lUserID, int32_t lChannel, FLK_TIME* lpStartTime, FLK_TIME* lpStopTime)
{
    if (!Started()) {
        return FALSE;
    }
    // The casts below read the caller's time as the checker's type, which works while both are the
    // same six words.
    static_assert(sizeof(FLK_TIME) == sizeof(FLK_DATETIME), "the two six-word times");
    // The null tests must stay in front, since the range check is given both pointers. A range it
    // refuses is a parameter error and nothing is sent.
    if (lpStartTime == nullptr || lpStopTime == nullptr ||
        CheckTimeRange(reinterpret_cast<const FLK_DATETIME*>(lpStartTime),
                       reinterpret_cast<const FLK_DATETIME*>(lpStopTime)) != 0) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const FLK_TIME& a = *lpStartTime;
    const FLK_TIME& b = *lpStopTime;
    // Thirteen words, 52 bytes: the channel, the six start words and the six stop words. It is the
    // same command as playback by name, with a different body.
    return OneShot(lUserID, kCmdLocalPlayStart,
                   Words({uint32_t(lChannel), a.dwYear, a.dwMonth, a.dwDay, a.dwHour, a.dwMinute, a.dwSecond, b.dwYear,
                          b.dwMonth, b.dwDay, b.dwHour, b.dwMinute, b.dwSecond}));
}

int32_t FLK_StopLocDisplayPlay(int32_t lUserID) { return OneShot(lUserID, 0x3030B); }

int32_t FLK_PlayControlLocDisplay(int32_t lUserID, int32_t lControlCode)
{
    if (!Started()) {
        return FALSE;
    }
    uint32_t command = 0;
    // The device's numbers do not follow the order of the control codes: 7 gives 0x30306 and 8
    // gives 0x30305, and 18 and 19 are crossed in the same way. They cannot be worked out by
    // adding an offset.
    switch (lControlCode) {
    case 5: command = 0x30303; break;
    case 6: command = 0x30304; break;
    case 7: command = 0x30306; break;
    case 8: command = 0x30305; break;
    case 18: command = 0x30308; break;
    case 19: command = 0x30307; break;
    default: return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return OneShot(lUserID, command);
}

int32_t FLK_ShutterCompensation(int32_t lUserID) { return OneShotChecked(lUserID, 0x111210); }
int32_t FLK_FocusOnePush(int32_t lUserID, int32_t lChannel)
{
    // The lens, shutter and historic data clearing commands go through the checked form, so an
    // unknown user is turned away before the body is sent.
    return OneShotChecked(lUserID, 0x113003, Words({uint32_t(lChannel)}));
}
int32_t FLK_ResetLens(int32_t lUserID, int32_t lChannel)
{
    return OneShotChecked(lUserID, 0x113004, Words({uint32_t(lChannel)}));
}

int32_t FLK_StartManualRecord(int32_t lUserID, FLK_MANUAL_RECORD* lpManualRecord)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpManualRecord == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> body = StreamInfoBody(lpManualRecord->struStreamInfo);
    // The resize keeps the stream information already built and adds zeros up to the full record.
    // The record type is then written right behind the stream part, and the remaining bytes stay
    // zero.
    body.resize(sizeof(FLK_MANUAL_RECORD), 0);
    PutBe32(&body[sizeof(FLK_STREAM_INFO)], lpManualRecord->lRecordType);
    return OneShot(lUserID, 0x11601C, body);
}

int32_t FLK_StopManualRecord(int32_t lUserID, FLK_STREAM_INFO* lpStreamInfo)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpStreamInfo == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Stopping needs the stream information alone, so the body is shorter than the one that
    // started the recording.
    return OneShot(lUserID, 0x11601D, StreamInfoBody(*lpStreamInfo));
}

int32_t FLK_CustomConfig(int32_t lUserID, uint32_t dwCustomCmd, void* lpInBuffer, uint32_t dwInBufferSize,
                         void* lpOutBuffer, uint32_t dwOutBufferSize, uint32_t* lpBytesReturned)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    // The body is the command word and the input: its length must fit the head's word.
    const uint64_t total = uint64_t(dwInBufferSize) + 4;
    // The largest input accepted is 0xFFFFFFFB bytes, which makes a total of 0xFFFFFFFF. In 32
    // bits a larger size would wrap round to a tiny one, which is why the sum is made in 64. A
    // null input is refused even with a size of 0.
    if (lpInBuffer == nullptr || lpOutBuffer == nullptr || dwOutBufferSize == 0 || lpBytesReturned == nullptr ||
        total > 0xFFFFFFFFu) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The nothrow form lets a failed allocation become an error number; an exception should not
    // leave a function with C linkage.
    std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[total]);
    if (!body) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "FLK_CustomConfig alloc memory failed[syserr: %d]", errno);
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    // The custom command goes first in network order. The input follows byte for byte, so any
    // order its own fields need is the caller's task.
    PutBe32(body.get(), dwCustomCmd);
    std::memcpy(body.get() + 4, lpInBuffer, dwInBufferSize);
    if (SimpleCommandToDvr(lUserID, kCmdCustom, body.get(), uint32_t(total), 0, lpOutBuffer, dwOutBufferSize,
                           lpBytesReturned, 0, 0) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_GetHistoricDataInfo(int32_t lUserID, int32_t lChannel, FLK_HISTORICDATA_INFO* lpHisData)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpHisData == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> body = Words({uint32_t(lChannel)});
    uint8_t reply[24] = {0};
    uint32_t got = 0;
    if (SimpleCommandToDvr(lUserID, 0x140003, body.data(), uint32_t(body.size()), 0, reply, sizeof reply, &got, 0, 0) !=
        0) {
        return FALSE;
    }
    // Eight bytes are enough, because the count is the second word and the rest of the reply is
    // not read.
    if (got < 8) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    // The result is cleared and filled after the reply has been accepted, so a failed call leaves
    // it untouched. Its size is set locally and not taken from the device.
    std::memset(lpHisData, 0, sizeof *lpHisData);
    lpHisData->dwSize = sizeof *lpHisData;
    lpHisData->dwCount = GetBe32(reply + 4);
    return Succeed(TRUE);
}

int32_t FLK_ClearHistoricData(int32_t lUserID, int32_t lChannel)
{
    return OneShotChecked(lUserID, 0x140005, Words({uint32_t(lChannel)}));
}

int32_t FLQ_SendPicture(int32_t lUserID, int32_t nCount, const uint8_t* pData, int32_t nWidth, int32_t nHeight)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (pData == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // A picture counts as width times height plus 2 units of two bytes. One picture of 2 by 3
    // gives 8 units and a length of 16, so pData must hold 16 bytes and the body has 32 with its
    // head.
    const uint32_t half =
        (uint32_t(nCount) * (uint32_t(nWidth) * uint32_t(nHeight) + 2)) & 0x7FFFFFFFu;
    const uint32_t length = 2 * half;
    std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[uint64_t(length) + 16]);
    if (!body) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    // The head is four words: count, width, height and the length of the data behind it. The
    // pictures follow unchanged.
    PutBe32(body.get(), uint32_t(nCount));
    PutBe32(body.get() + 4, uint32_t(nWidth));
    PutBe32(body.get() + 8, uint32_t(nHeight));
    PutBe32(body.get() + 12, length);
    std::memcpy(body.get() + 16, pData, length);
    uint8_t scratch[4];
    uint32_t got = 0;
    if (SimpleCommandToDvr(lUserID, 0x140008, body.get(), length + 16, 0, scratch, sizeof scratch, &got, 0, 1) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_GetConfigFile(int32_t lUserID, const char* sFileName)
{
    if (!Started()) {
        return FALSE;
    }
    if (sFileName == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    LinkReply reply;
    if (SendForReply(lUserID, kCmdConfigFileGet, nullptr, 0, kConfigFileTimeoutMs, reply) != 0) {
        return FALSE;
    }
    return WriteWholeFile(sFileName, reply.data, reply.data != nullptr ? reply.len : 0);
}

int32_t FLK_GetConfigFile_V30(int32_t lUserID, char* sOutBuffer, uint32_t dwOutSize, uint32_t* pReturnSize)
{
    if (!Started()) {
        return FALSE;
    }
    // Buffer and size must be given together or left out together. A null buffer with size 0 asks
    // for the length; one without the other is a parameter error.
    if (pReturnSize == nullptr || (sOutBuffer == nullptr) != (dwOutSize == 0)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (sOutBuffer == nullptr) {
        LinkReply reply;
        // To learn the length the whole file is fetched and then dropped, so asking first and
        // reading afterwards costs two transfers.
        if (SendForReply(lUserID, kCmdConfigFileGet, nullptr, 0, 0, reply) != 0) {
            return FALSE;
        }
        *pReturnSize = reply.data != nullptr ? reply.len : 0;
        return Succeed(TRUE);
    }
    if (SimpleCommandToDvr(lUserID, kCmdConfigFileGet, nullptr, 0, 0, sOutBuffer, dwOutSize, pReturnSize, 0, 0) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_GetConfigFile_EX(int32_t lUserID, char* sOutBuffer, uint32_t dwOutSize)
{
    if (!Started()) {
        return FALSE;
    }
    if (sOutBuffer == nullptr || dwOutSize == 0) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The received length stays in this local, so a caller who needs it must use
    // FLK_GetConfigFile_V30.
    uint32_t got = 0;
    if (SimpleCommandToDvr(lUserID, kCmdConfigFileGet, nullptr, 0, 0, sOutBuffer, dwOutSize, &got, 0, 0) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_SetConfigFile(int32_t lUserID, const char* sFileName)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (sFileName == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    XRT_FILE_T f = XRT_OpenFile(sFileName, XRT_FILE_READ, 0);
    if (f == XRT_INVALID_FILE) {
        return Fail(FLK_ERR_OPEN_FILE, FALSE);
    }
    // Closes the file on every return below. It is created after the open has succeeded, so it
    // does not get an invalid handle.
    struct Closer {
        XRT_FILE_T f;
        ~Closer() { XRT_CloseFile(f); }
    } closer{f};
    XRT_FINFO_T info;
    // The limit leaves room for the length word: 0xFFFFFFFB plus 4 is 0xFFFFFFFF, the largest
    // value a 32-bit length can hold.
    if (XRT_FileStat(f, &info) != 0 || info.ullSize > 0xFFFFFFFBu) {
        return Fail(FLK_ERR_OPEN_FILE, FALSE);
    }
    const uint32_t size = uint32_t(info.ullSize);
    std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[uint64_t(size) + 4]);
    if (!body) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    // Four bytes in front of the content carry its length. The push path sends them along; the
    // other path starts behind them, so one buffer serves both.
    PutBe32(body.get(), size);
    uint32_t read = 0;
    // An empty file skips the read and is sent with length 0. A short read is refused, so that a
    // partly read configuration is not sent to the device.
    if (size != 0 && (XRT_ReadFile(f, body.get() + 4, size, &read) != 0 || read != size)) {
        return Fail(FLK_ERR_OPEN_FILE, FALSE);
    }
    USER_LOGIN_DATA data;
    std::memset(&data, 0, sizeof data);
    GetUserCtrl()->GetUserDataByIndex(lUserID, &data);
    const bool push = data.struSummary.byPushMode != 0;
    // Only the push flag is needed from the login record, so the rest is wiped before the long
    // send begins.
    explicit_bzero(&data, sizeof data);
    int r;
    if (push) {
        void* none = nullptr;
        uint32_t got = 0;
        r = SendCommandWithUser(lUserID, kCmdConfigFileSet, body.get(), size + 4, 0, &none, &got, 0, 0);
        // The reply's content is not used, but its block belongs to this function after the call
        // and has to be freed. With no reply it is still null, which free accepts.
        std::free(none);
    } else {
        r = SendContentWithUser(lUserID, kCmdConfigFileSet, body.get() + 4, size);
    }
    return r == 0 ? Succeed(TRUE) : FALSE;
}

int32_t FLK_SetConfigFile_EX(int32_t lUserID, char* sInBuffer, uint32_t dwInSize)
{
    if (!Started()) {
        return FALSE;
    }
    if (sInBuffer == nullptr || dwInSize == 0) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The content is sent straight from the caller's buffer, with no length word added here. An
    // empty buffer is refused above, while FLK_SetConfigFile does accept an empty file.
    return SendContentWithUser(lUserID, kCmdConfigFileSet, sInBuffer, dwInSize) == 0 ? Succeed(TRUE) : FALSE;
}

int32_t FLK_GetBMPByTime(int32_t lUserID, int32_t lChannel, FLK_TIME* lpTime, const char* sFileName)
{
    (void)lUserID;
    (void)lChannel;
    if (!Started()) {
        return -1;
    }
    // The arguments are still checked before the refusal, so a bad name or time gives a parameter
    // error and good ones give not supported. Nothing is sent in either case.
    if (sFileName == nullptr || CheckTimeValid(reinterpret_cast<const FLK_DATETIME*>(lpTime)) != 0) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    return Fail(FLK_ERR_NOT_SUPPORT, -1);
}

// These two answer at once, before the start too, and touch nothing.
int32_t FLK_CommandDevice(int32_t, uint32_t, void*, uint32_t) { return FALSE; }
int32_t FLK_SetSimAbilityPath(const char*, const char*) { return TRUE; }

}  // extern "C"
