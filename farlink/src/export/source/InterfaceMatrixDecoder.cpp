// The oldest decoder commands (0x40300 to 0x4030B): one request and reply each,
// the channel always as a 32-bit big-endian value whatever the capability.
#include "FlkMatrixDecode.h"
#include "MatrixDecodeFrame.h"
#include "base/globalcontrol/TimeCheck.h"

using namespace flkexport;
using namespace flkexport::matrix;

namespace {

// The source record has the same length on both sides, so it is copied whole and only the port at
// byte 50 is put in wire order.
constexpr uint32_t kSourceSize = 56;
constexpr uint32_t kSourcePortAt = 50;
constexpr uint32_t kStateSize = 60;
// Offsets in the caller's record, not in the request. They serve to lift out the two times for the
// range check and must follow any change of the host layout.
constexpr uint32_t kPlayBackStartAt = 76;
constexpr uint32_t kPlayBackEndAt = 100;

// Holds the channel as four big-endian bytes, so 258 becomes 00 00 01 02. The exchange gets a
// pointer into the object, which therefore has to live until the call returns.
struct Channel {
    explicit Channel(uint32_t channel) { PutBe32(bytes, channel); }
    uint8_t bytes[4];
};

int32_t ChannelOnly(int32_t user, uint32_t command, uint32_t channel)
{
    if (!Checked(user)) {
        return FALSE;
    }
    Channel c(channel);
    return Exchange(user, command, c.bytes, 4) ? Succeed(TRUE) : FALSE;
}

// Sends eight bytes, the channel and then the code. The code is passed on unchecked, and the two
// callers differ only in the command.
int32_t ChannelAndCode(int32_t user, uint32_t command, uint32_t channel, uint32_t code)
{
    if (!Checked(user)) {
        return FALSE;
    }
    uint8_t request[8];
    PutBe32(request, channel);
    PutBe32(request + 4, code);
    return Exchange(user, command, request, sizeof request) ? Succeed(TRUE) : FALSE;
}

// Starting and stopping share command 0x40306; the second head word tells them apart, 1 for start
// and 2 for stop. The connection record follows this eight-byte head.
int32_t SpecialCon(int32_t user, uint32_t channel, uint32_t which, void* connection)
{
    if (!Checked(user)) {
        return FALSE;
    }
    if (connection == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t head[8];
    PutBe32(head, channel);
    PutBe32(head + 4, which);
    return SendRecord(user, 0x40306, head, sizeof head, DEC_CONV_SPECIAL_CON, connection, kDecSpecialConApi,
                      kDecSpecialConWire);
}

}  // namespace

extern "C" {

int32_t FLK_StartDecode(int32_t lUserID, uint32_t dwChannel, void* lpSource)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpSource == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t request[4 + kSourceSize];
    PutBe32(request, dwChannel);
    std::memcpy(request + 4, lpSource, kSourceSize);
    // Must follow the copy, which has just put the port there in host order. On a little-endian
    // host, port 8000 lies in the record as 40 1F and leaves as 1F 40, at request offset 54.
    PutBe16(request + 4 + kSourcePortAt, HostU16(static_cast<uint8_t*>(lpSource) + kSourcePortAt));
    return Exchange(lUserID, 0x40300, request, sizeof request) ? Succeed(TRUE) : FALSE;
}

int32_t FLK_StopDecode(int32_t lUserID, uint32_t dwChannel) { return ChannelOnly(lUserID, 0x40301, dwChannel); }

int32_t FLK_GetDecoderState(int32_t lUserID, uint32_t dwChannel, FLK_DECODER_STATE* lpState)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpState == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    Channel c(dwChannel);
    uint8_t reply[kStateSize];
    if (!Exchange(lUserID, 0x40302, c.bytes, 4, reply, sizeof reply)) {
        return FALSE;
    }
    // The reply is received in a local buffer, so a failed exchange leaves the caller's state
    // alone. The copy brings the single bytes across as they are.
    std::memcpy(lpState, reply, sizeof reply);
    // These two members are wider than a byte and the copy left them in wire order. They are read
    // again from the reply: bytes 1F 40 at 50 give port 8000.
    lpState->wPort = GetBe16(reply + 50);
    lpState->dwValue = GetBe32(reply + 52);
    return Succeed(TRUE);
}

int32_t FLK_SetDecInfo(int32_t lUserID, uint32_t dwChannel, void* lpInfo)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpInfo == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    Channel c(dwChannel);
    return SendRecord(lUserID, 0x40304, c.bytes, 4, DEC_CONV_DEC_INFO, lpInfo, kDecInfoApi, kDecInfoWire);
}

int32_t FLK_GetDecInfo(int32_t lUserID, uint32_t dwChannel, void* lpInfo)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpInfo == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    Channel c(dwChannel);
    return ReadRecord(lUserID, 0x40303, c.bytes, 4, DEC_CONV_DEC_INFO, lpInfo, kDecInfoApi, kDecInfoWire);
}

// No channel goes with this record, hence the null prefix of length 0; the setting is addressed to
// the device as a whole.
int32_t FLK_SetDecTransPort(int32_t lUserID, void* lpPort)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpPort == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return SendRecord(lUserID, 0x40309, nullptr, 0, DEC_CONV_TRANS_PORT, lpPort, kDecTransPortApi,
                      kDecTransPortWire);
}

int32_t FLK_GetDecTransPort(int32_t lUserID, void* lpPort)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpPort == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return ReadRecord(lUserID, 0x40308, nullptr, 0, DEC_CONV_TRANS_PORT, lpPort, kDecTransPortApi,
                      kDecTransPortWire);
}

// Checks the two times, builds a request of three words and the converted record, and sends it.
// Whether an answer is expected depends on lpOutValue, which may be null, while lpPlayBack may
// not.
int32_t FLK_DecPlayBackCtrl(int32_t lUserID, uint32_t dwChannel, uint32_t dwControlCode, uint32_t dwValue,
                            uint32_t* lpOutValue, void* lpPlayBack)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpPlayBack == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const uint8_t* record = static_cast<const uint8_t*>(lpPlayBack);
    FLK_DATETIME start, end;
    // Copied into locals because the caller's record is untyped memory with no promise of
    // alignment for a direct read.
    std::memcpy(&start, record + kPlayBackStartAt, sizeof start);
    std::memcpy(&end, record + kPlayBackEndAt, sizeof end);
    // Runs for every control code, so even a command that has no use for the times needs a pair
    // that passes. A refused range costs no exchange.
    if (CheckTimeRange(&start, &end) != 0) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t request[12 + kDecPlayBackCtrlWire] = {};
    PutBe32(request, dwChannel);
    PutBe32(request + 4, dwControlCode);
    PutBe32(request + 8, dwValue);
    // The converted record starts behind the three words at offset 12. The request was zeroed at
    // its definition, so bytes the converter does not set go out as zero.
    if (ConvertDecoderCmdParam(DEC_CONV_PLAYBACK_CTRL, WireSpan{request + 12, kDecPlayBackCtrlWire},
                               Api(lpPlayBack, kDecPlayBackCtrlApi), 0, 0) != 0) {
        return FALSE;
    }
    // The 4-byte answer is asked for only when there is somewhere to put it.
    uint8_t out[4];
    if (!Exchange(lUserID, 0x4030A, request, sizeof request, lpOutValue != nullptr ? out : nullptr,
                  lpOutValue != nullptr ? 4 : 0)) {
        return FALSE;
    }
    // Reached only after a successful exchange, so a failed command leaves the caller's value
    // untouched.
    if (lpOutValue != nullptr) {
        std::memcpy(lpOutValue, out, 4);
    }
    return Succeed(TRUE);
}

int32_t FLK_StartDecSpecialCon(int32_t lUserID, uint32_t dwChannel, void* lpConnection)
{
    return SpecialCon(lUserID, dwChannel, 1, lpConnection);
}

int32_t FLK_StopDecSpecialCon(int32_t lUserID, uint32_t dwChannel, void* lpConnection)
{
    return SpecialCon(lUserID, dwChannel, 2, lpConnection);
}

int32_t FLK_DecCtrlDec(int32_t lUserID, uint32_t dwChannel, uint32_t dwControlCode)
{
    return ChannelAndCode(lUserID, 0x40307, dwChannel, dwControlCode);
}

int32_t FLK_DecCtrlScreen(int32_t lUserID, uint32_t dwChannel, uint32_t dwControlCode)
{
    return ChannelAndCode(lUserID, 0x4030B, dwChannel, dwControlCode);
}

// The reply has different host and wire sizes, so it goes through the record converter. lpStatus
// must have room for the host size.
int32_t FLK_GetDecCurLinkStatus(int32_t lUserID, uint32_t dwChannel, void* lpStatus)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpStatus == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    Channel c(dwChannel);
    return ReadRecord(lUserID, 0x40305, c.bytes, 4, DEC_CONV_CUR_LINK_STATUS, lpStatus, kDecCurLinkStatusApi,
                      kDecCurLinkStatusWire);
}

}  // extern "C"
