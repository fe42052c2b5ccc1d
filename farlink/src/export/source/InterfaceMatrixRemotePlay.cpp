// Remote play: a decode channel plays a recording that lies on another device.
// The V41 record goes to older devices narrowed to the older record; the old
// road of remote-control command 9032 reaches FLK_MatrixSetRemotePlay through
// the conversion engine's re-entry set.
#include "FlkMatrixDecode.h"
#include "MatrixDecodeFrame.h"
#include "base/globalcontrol/TimeCheck.h"
#include "module/config/ConfigReentry.h"

using namespace flkexport;
using namespace flkexport::matrix;

namespace {

// Byte offsets in the caller's two records. The V41 fields lie 128 bytes further on (72 becomes
// 200), and in both the end time follows 24 bytes after the start.
constexpr uint32_t kPlayModeAt = 72, kStartAt = 76, kEndAt = 100;
constexpr uint32_t kPlayModeV41At = 200, kStartV41At = 204, kEndV41At = 228;
constexpr uint32_t kPlayByTime = 1;
constexpr uint32_t kStatusSize = 100;

// Play by time needs a valid time pair; the other modes carry no times.
bool TimesOk(const void* record, uint32_t modeAt, uint32_t startAt, uint32_t endAt)
{
    // The record comes as untyped bytes with no promise of alignment, so the times are copied out
    // instead of being read through a cast pointer.
    const uint8_t* r = static_cast<const uint8_t*>(record);
    if (HostU32(r + modeAt) != kPlayByTime) {
        return true;
    }
    FLK_DATETIME start, end;
    std::memcpy(&start, r + startAt, sizeof start);
    std::memcpy(&end, r + endAt, sizeof end);
    return CheckTimeRange(&start, &end) == 0;
}

// Shared by both record forms. The request is the channel word followed by the wire record, which
// is why the conversion writes from offset 4. Login, null and time checks are the caller's part,
// and a failed conversion sends nothing.
int32_t SendPlay(int32_t user, uint32_t channel, uint32_t command, uint32_t type, void* record, uint32_t apiSize,
                 uint32_t wireSize)
{
    std::vector<uint8_t> request(4 + wireSize, 0);
    ChannelField(user, channel, request.data());
    if (ConvertDecoderCmdParam(type, Wire(request, 4), Api(record, apiSize), 0, 0) != 0) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "MatrixSetRemotePlay g_fConvertStru_Mlt failed!");
        return FALSE;
    }
    if (!Exchange(user, command, request.data(), uint32_t(request.size()))) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "MatrixSetRemotePlay SimpleCommandToDvr failed, id: %d, chan : %d!", user,
                       channel);
        return FALSE;
    }
    return Succeed(TRUE);
}

// Device control values of the play control codes; 0 for a code without one.
uint32_t ControlValue(uint32_t code)
{
    // A table, because the values do not follow the codes evenly: 4 gives 0x30108 but 5 gives
    // 0x30190. Codes such as 8 and 11 are absent. No entry may have the value 0, which means "not
    // found".
    static const struct {
        uint32_t code, value;
    } kCodes[] = {{1, 0x30103},  {2, 0x30104}, {3, 0x30107}, {4, 0x30108},  {5, 0x30190}, {6, 0x30191},
                  {7, 0x30192},  {9, 0x30193}, {10, 0x30194}, {12, 0x30105}, {33, 0x30127}};
    for (const auto& c : kCodes) {
        if (c.code == code) {
            return c.value;
        }
    }
    return 0;
}

// The constructor runs while globals are being built, so the registry has to work that early. It
// reads the current set, changes one entry and writes the set back, which keeps entries that
// others have registered.
struct RegisterOnLoad {
    RegisterOnLoad()
    {
        ConfigReentry entries = GetConfigReentry();
        entries.MatrixSetRemotePlay = &FLK_MatrixSetRemotePlay;
        RegisterConfigReentry(&entries);
    }
} g_registerOnLoad;

}  // namespace

extern "C" {

int32_t FLK_MatrixSetRemotePlay(int32_t lUserID, uint32_t dwChannel, void* lpPlay)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    // The null test must come first, since TimesOk reads the record at once.
    if (lpPlay == nullptr || !TimesOk(lpPlay, kPlayModeAt, kStartAt, kEndAt)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return SendPlay(lUserID, dwChannel, 0x40530, DEC_CONV_REMOTE_PLAY, lpPlay, kRemotePlayApi, kRemotePlayWire);
}

// Checks the times at the V41 offsets, then picks the road by device version: the V41 command for
// newer devices, the older record and command for the rest.
int32_t FLK_MatrixSetRemotePlay_V41(int32_t lUserID, uint32_t dwChannel, void* lpPlay)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpPlay == nullptr || !TimesOk(lpPlay, kPlayModeV41At, kStartV41At, kEndV41At)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (DeviceVersion(lUserID) < kVersionV41) {
        uint8_t old[kRemotePlayApi] = {};
        if (ConvertRemotePlayV41(static_cast<const uint8_t*>(lpPlay), kRemotePlayV41Api, old, sizeof old) != 0) {
            return FALSE;
        }
        // The narrowed record takes the public path, so login and times are checked again, now at
        // the older offsets, before SendPlay converts it to wire form.
        return FLK_MatrixSetRemotePlay(lUserID, dwChannel, old) == TRUE ? TRUE : FALSE;
    }
    return SendPlay(lUserID, dwChannel, 0x11190D, DEC_CONV_REMOTE_PLAY_V41, lpPlay, kRemotePlayV41Api,
                    kRemotePlayV41Wire);
}

int32_t FLK_MatrixSetRemotePlayControl(int32_t lUserID, uint32_t dwChannel, uint32_t dwControlCode,
                                       uint32_t dwValue, uint32_t* lpOutValue)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    // Looked up before anything is sent, so an unknown code costs no exchange.
    const uint32_t value = ControlValue(dwControlCode);
    if (value == 0) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t request[16];
    ChannelField(lUserID, dwChannel, request);
    // The length word counts itself and the two words after it: 4 + 4 + 4 = 12. The channel in
    // front is not included.
    PutBe32(request + 4, 12);
    PutBe32(request + 8, value);
    PutBe32(request + 12, dwValue);
    if (!Exchange(lUserID, 0x40531, request, sizeof request)) {
        return FALSE;
    }
    // The caller gets back the value it passed in, and only after the device accepted the command;
    // no reply data is read.
    if (lpOutValue != nullptr) {
        *lpOutValue = dwValue;
    }
    return Succeed(TRUE);
}

int32_t FLK_MatrixGetRemotePlayStatus(int32_t lUserID, uint32_t dwChannel, FLK_REMOTE_PLAY_STATUS* lpStatus)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    uint8_t request[4];
    ChannelField(lUserID, dwChannel, request);
    uint8_t reply[kStatusSize];
    if (!Exchange(lUserID, 0x40532, request, 4, reply, sizeof reply)) {
        return FALSE;
    }
    // Tested after the exchange, so a link error is reported ahead of a null record.
    if (lpStatus == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::memset(lpStatus, 0, sizeof *lpStatus);
    lpStatus->dwSize = kStatusSize;
    for (int i = 0; i < 6; ++i) {
        // Six words from offsets 4 to 24; the reply's first word is not handed on.
        lpStatus->dwValues[i] = GetBe32(reply + 4 + 4 * i);
    }
    // Starts right after the six words. The reply has 72 bytes left from here, so byBlock must not
    // grow beyond that.
    std::memcpy(lpStatus->byBlock, reply + 28, sizeof lpStatus->byBlock);
    return Succeed(TRUE);
}

}  // extern "C"
