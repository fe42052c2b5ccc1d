// PTZ cameras: direction, lens, presets, cruise routes, tracks, transparent
// serial bytes and zoom into a rectangle, each by user and channel as a
// one-shot command, by live-view handle through the same, or over the live
// view's own link; and the protocol list and cruise route read-outs.
#include <memory>
#include <new>

#include "ExportFrame.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConfigReentry.h"
#include "module/preview/PreviewEngine.h"

using namespace flkexport;

namespace {

// This one command carries direction, lens, preset, cruise and track requests. Every body starts
// with the channel and then a word naming the action. Plain moves and tracks end there at 8 bytes,
// while presets and cruises add 4 more for 12. The speed command has the same start with the speed
// as its third word.
const uint32_t kPtzCommand = 0x30200;
const uint32_t kPtzGetControlCommand = 0x30201;
const uint32_t kPtzSpeedCommand = 0x30203;
const uint32_t kPtzZoomRectCommand = 0x30290;
const uint32_t kPtzTransparentCommand = 0x30601;
const uint32_t kPtzCruiseGetCommand = 0x30210;
const uint32_t kPtzProtocolCommand = 0x111080;

// Devices below this software version count routes and points from 1.
const uint32_t kOldPtzDeviceVersion = 0x0300209C;
const uint8_t kExtendedPtzBit = 0x10;  // in the capability byte at offset 73

// A 4-byte length word, 20-byte entries and a 4-byte count: 4 + 200 * 20 + 4 = 4008.
const uint32_t kProtocolReplyLength = 4008;
const uint32_t kCruiseReplyLength = 128;

// Used when the device cannot list its protocols; an entry's type is its row.
const char* const kBuiltInProtocols[] = {
    "YOULI", "LILIN_1016", "LILIN_820", "PELCO_P", "DM_DynaColor", "HD600", "JC4116", "PELCO_DWX", "PELCO_D",
    "VCOM_VC_2000", "NETSTREAMER", "SAE_YAAN", "SAMSUNG", "Kalatel_312", "CELOTEX", "TLPELCO_P", "TL_HHX2000", "BBV",
    "RM110", "KC3360S", "ACES", "ALSON", "INV3609HD", "HOWELL", "TC_PELCO_P", "TC_PELCO_D", "AUTO_M", "AUTO_H",
    "ANTEN", "CHANGLIN", "DELTADOME", "XYM_12", "ADR8060", "EVI_D30", "Demo_Speed", "DM_PELCO_D", "ST_832",
    "LC_D2104", "HUNTER", "A01", "TECHWIN", "WEIHAN", "LG", "D_MAX", "PANASONIC", "KTD_348", "INFINOVA", "PIH_7625",
    "LCU", "DENNARD_DOME", "PHLIPS", "SAMPLE", "PLD", "PARCO", "HY", "NAIJIE", "CAT_KING", "YH_06", "SP9096X",
    "M_PANEL", "M_MV2050", "SAE_QUICK", "PEARMAIN", "NKO8G", "DH_CC440", "TX_CONTROL_232", "VCL_SPEED_DOME",
    "ST_2C160", "TDWY", "TWHC", "USNT", "KLT_NVD2200PS", "VIDO_B01", "LG_MULTIX", "ENKEL", "YT_PELCOD", "CORVANTIS",
    "PE60", "LiAo", "NK16", "DaLi", "HN_4304", "VIDEOTEC", "HNDCB", "Lion_2007", "LG_LVC_C372", "Gold_Video",
    "NVD1600PS", "TC615P", "NANWANG", "NANWANG_1602", "SieMens", "WVCS850", "PHLIPS_2", "PHLIPS_3", "AD", "TYCO_AD",
    "VICON", "TKC676", "YAAN_NEW", "DL_NVS_1Z", "I3_Z1200", "I3_Z2200",
};
// Catches an added or lost row, but not two swapped ones. Since the row number is handed out as
// dwType, reordering the table changes the types callers see.
static_assert(sizeof kBuiltInProtocols / sizeof kBuiltInProtocols[0] == 103, "103 built-in protocols");

CNetPreviewEngine* Engine() { return GetNetPreviewEngineInstance(); }

// Shifting makes the result independent of the host's byte order: 0x30200 is stored as 00 03 02
// 00.
void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// The casts come before the shifts because a uint8_t promotes to signed int, and a first byte of
// 0x80 or more shifted by 24 would run into the sign bit.
uint32_t GetBe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// A body of 32-bit words in network byte order.
struct Words {
    // Room for six words, which the zoom rectangle fills completely. The constructor does not
    // check the count, so a longer body needs a larger array. Bytes past length are left unset and
    // must not be sent.
    uint8_t bytes[24];
    uint32_t length = 0;
    Words(std::initializer_list<uint32_t> words)
    {
        for (uint32_t w : words) {
            PutBe32(bytes + length, w);
            length += 4;
        }
    }
};

// A stop is sent as the bitwise complement of the command it ends, so 21 becomes 0xFFFFFFEA. Any
// nonzero stop value selects it.
uint32_t StopWord(uint32_t command, uint32_t stop) { return stop != 0 ? ~command : command; }

// Sends a command that expects no reply data, hence the null reply buffer of length 0. On failure
// it returns FALSE without setting an error of its own, and success goes through Succeed like the
// other exports.
int32_t OneShot(int32_t userId, uint32_t command, const uint8_t* body, uint32_t length)
{
    uint32_t got = 0;
    if (SimpleCommandToDvr(userId, command, body, length, 0, nullptr, 0, &got, 0, 1) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

// Passes body.length rather than the array size, so a two-word body goes out as 8 bytes and not
// 24.
int32_t OneShot(int32_t userId, uint32_t command, const Words& body)
{
    return OneShot(userId, command, body.bytes, body.length);
}

// Over the live view's own link.
int32_t OnLink(int32_t handle, uint32_t command, const uint8_t* body, uint32_t length)
{
    // The handle alone selects the connection here; the channel has to be in the body already,
    // because the engine call is not given one.
    if (Engine()->SendPTZCommand(handle, command, body, length) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t OnLink(int32_t handle, uint32_t command, const Words& body)
{
    return OnLink(handle, command, body.bytes, body.length);
}

// The handle's user and channel; false with the engine's error.
bool UserAndChannel(int32_t handle, int32_t* user, int32_t* channel)
{
    *user = -1;
    *channel = -1;
    return Engine()->GetUserIDAndChannel(handle, user, channel) == 0;
}

// The channel for a body sent on the handle's link: -1 when the handle has
// none, and the send then fails on the handle.
int32_t LinkChannel(int32_t handle)
{
    int32_t user = -1, channel = -1;
    if (!UserAndChannel(handle, &user, &channel)) {
        // Discards whatever a failed lookup left behind, so the body then carries 0xFFFFFFFF as
        // its channel.
        channel = -1;
    }
    return channel;
}

// Looks the capability up by user, so callers first check the login or resolve a live-view handle
// to its user.
bool ExtendedPtz(int32_t userId) { return (GetUserCtrl()->GetSummaryByte72ByIndex(userId) & kExtendedPtzBit) != 0; }

// Runs the user-and-channel form for a handle.
template <typename Form>
int32_t ByHandle(int32_t handle, Form form)
{
    if (!Started()) {
        return FALSE;
    }
    int32_t user = -1, channel = -1;
    if (!UserAndChannel(handle, &user, &channel)) {
        return FALSE;
    }
    // The handle serves only to find the user and channel. The command itself then goes out as a
    // one-shot under that user, and the form repeats its own checks on the values found.
    return form(user, channel);
}

// The transparent body: 2, the channel, then the caller's bytes. The length
// with its 8-byte head must fit the command layer's 32-bit length.
std::unique_ptr<uint8_t[]> TransparentBody(int32_t channel, const char* buffer, uint32_t size, uint32_t* length)
{
    // Added in 64 bits because a 32-bit sum could wrap: a size of 0xFFFFFFFF would give 7, and the
    // copy would overrun the buffer. The largest size accepted is 0xFFFFFFF7.
    const uint64_t total = static_cast<uint64_t>(size) + 8;
    if (total > 0xFFFFFFFFu) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return nullptr;
    }
    // The nothrow form turns a failed allocation into an error code instead of an exception
    // leaving through the C interface.
    std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[total]);
    if (!body) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return nullptr;
    }
    PutBe32(body.get(), 2);
    PutBe32(body.get() + 4, static_cast<uint32_t>(channel));
    // A size of 0 is accepted and yields a body of just the 8-byte head.
    std::memcpy(body.get() + 8, buffer, size);
    *length = static_cast<uint32_t>(total);
    return body;
}

// The cruise body with the version and capability rules; false with 17.
bool CruiseBody(int32_t userId, int32_t channel, uint32_t command, uint8_t route, uint8_t point, uint16_t input,
                uint8_t body[12])
{
    // Held in 32 bits so that the adjustments and the comparison with 256 are done on a signed
    // value before it is cut to 16 bits.
    int32_t value = input;
    // For a device below this version, route 3 and point 1 from the caller go out as 2 and 0;
    // later versions get them unchanged. The input is shifted for command 30 only.
    if (GetUserCtrl()->GetDevVersionByIndex(userId) < kOldPtzDeviceVersion) {
        route = static_cast<uint8_t>(route - 1);
        point = static_cast<uint8_t>(point - 1);
        if (command == 30) {
            value -= 1;
        }
    }
    // The limit applies after the shift above. Without the extended bit, command 30 with input 257
    // on an old device becomes 256 and passes, while command 33 with 257 is refused because its
    // input is not shifted.
    if ((command == 30 || command == 33) && !ExtendedPtz(userId)) {
        if (value > 256) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return false;
        }
        // Without the extended bit 256 is sent as 0, while 1 to 255 go out as they are.
        if (value == 256) {
            value = 0;
        }
    }
    PutBe32(body, static_cast<uint32_t>(channel));
    PutBe32(body + 4, command);
    // Route and point take one byte each and the value two, which is why this body is built by
    // hand instead of with Words.
    body[8] = route;
    body[9] = point;
    // High byte first, as in the 32-bit fields: 300 is stored as 01 2C.
    body[10] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
    body[11] = static_cast<uint8_t>(value);
    return true;
}

}  // namespace

extern "C" {

int32_t FLK_GetPTZCtrl_Other(int32_t lUserID, int32_t lChannel)
{
    if (!Started()) {
        return FALSE;
    }
    // The body is the channel alone. The user ID is not checked here but passed on to the command
    // call.
    return OneShot(lUserID, kPtzGetControlCommand, Words{static_cast<uint32_t>(lChannel)});
}

int32_t FLK_GetPTZCtrl(int32_t lRealHandle)
{
    return ByHandle(lRealHandle, [](int32_t user, int32_t channel) { return FLK_GetPTZCtrl_Other(user, channel); });
}

int32_t FLK_PTZControl_Other(int32_t lUserID, int32_t lChannel, uint32_t dwPTZCommand, uint32_t dwStop)
{
    if (!Started()) {
        return FALSE;
    }
    // Two words: the channel, then the command or its complement when dwStop is nonzero.
    return OneShot(lUserID, kPtzCommand, Words{static_cast<uint32_t>(lChannel), StopWord(dwPTZCommand, dwStop)});
}

int32_t FLK_PTZControl(int32_t lRealHandle, uint32_t dwPTZCommand, uint32_t dwStop)
{
    return ByHandle(lRealHandle, [&](int32_t user, int32_t channel) {
        return FLK_PTZControl_Other(user, channel, dwPTZCommand, dwStop);
    });
}

int32_t FLK_PTZControl_EX(int32_t lRealHandle, uint32_t dwPTZCommand, uint32_t dwStop)
{
    if (!Started()) {
        return FALSE;
    }
    // Stricter than the one-shot form, which takes any nonzero value as a stop: here 2 is a
    // parameter error.
    if (dwStop > 1) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // A failed lookup does not end the call; the channel is then -1 and the send on the handle
    // decides the result.
    const int32_t channel = LinkChannel(lRealHandle);
    return OnLink(lRealHandle, kPtzCommand, Words{static_cast<uint32_t>(channel), StopWord(dwPTZCommand, dwStop)});
}

int32_t FLK_TransPTZ_Other(int32_t lUserID, int32_t lChannel, char* pPTZCodeBuf, uint32_t dwBufSize)
{
    if (!Started()) {
        return FALSE;
    }
    // Tested before the buffer and channel, so a user who is not logged in fails here even when
    // the other arguments are also bad.
    if (!UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (pPTZCodeBuf == nullptr || lChannel < 0) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint32_t length = 0;
    // The copy belongs to this function and is freed on return, after the command call has
    // finished with it. TransparentBody has already set the error when it returns null.
    std::unique_ptr<uint8_t[]> body = TransparentBody(lChannel, pPTZCodeBuf, dwBufSize, &length);
    if (!body) {
        return FALSE;
    }
    return OneShot(lUserID, kPtzTransparentCommand, body.get(), length);
}

int32_t FLK_TransPTZ(int32_t lRealHandle, char* pPTZCodeBuf, uint32_t dwBufSize)
{
    return ByHandle(lRealHandle, [&](int32_t user, int32_t channel) {
        // The null buffer check is left to the called form, so a bad handle is reported before a
        // bad buffer.
        return FLK_TransPTZ_Other(user, channel, pPTZCodeBuf, dwBufSize);
    });
}

int32_t FLK_TransPTZ_EX(int32_t lRealHandle, char* pPTZCodeBuf, uint32_t dwBufSize)
{
    if (!Started()) {
        return FALSE;
    }
    if (pPTZCodeBuf == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint32_t length = 0;
    // No test for a negative channel here, unlike the one-shot form: a handle without a channel
    // still gets a body, and the send is left to fail.
    std::unique_ptr<uint8_t[]> body = TransparentBody(LinkChannel(lRealHandle), pPTZCodeBuf, dwBufSize, &length);
    if (!body) {
        return FALSE;
    }
    return OnLink(lRealHandle, kPtzTransparentCommand, body.get(), length);
}

int32_t FLK_PTZPreset_Other(int32_t lUserID, int32_t lChannel, uint32_t dwPTZPresetCmd, uint32_t dwPresetIndex)
{
    if (!Started()) {
        return FALSE;
    }
    if (!UserLoggedIn(lUserID)) {
        return FALSE;
    }
    // Commands up to 255 are accepted for every device and skip the capability lookup; from 256 on
    // the device must have the extended bit.
    if (dwPTZPresetCmd > 255 && !ExtendedPtz(lUserID)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Three words: channel, preset command, preset index.
    return OneShot(lUserID, kPtzCommand, Words{static_cast<uint32_t>(lChannel), dwPTZPresetCmd, dwPresetIndex});
}

int32_t FLK_PTZPreset(int32_t lRealHandle, uint32_t dwPTZPresetCmd, uint32_t dwPresetIndex)
{
    return ByHandle(lRealHandle, [&](int32_t user, int32_t channel) {
        return FLK_PTZPreset_Other(user, channel, dwPTZPresetCmd, dwPresetIndex);
    });
}

int32_t FLK_PTZPreset_EX(int32_t lRealHandle, uint32_t dwPTZPresetCmd, uint32_t dwPresetIndex)
{
    if (!Started()) {
        return FALSE;
    }
    int32_t user = -1, channel = -1;
    // The user is needed for the capability test, so a failed lookup ends the call here instead of
    // going on with channel -1.
    if (!UserAndChannel(lRealHandle, &user, &channel)) {
        return FALSE;
    }
    const bool extended = ExtendedPtz(user);
    if (dwPTZPresetCmd > 255 && !extended) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Only the exact index 256 is replaced, and only without the extended bit; 255 and 257 are
    // sent unchanged.
    if (dwPresetIndex == 256 && !extended) {
        dwPresetIndex = 0;
    }
    return OnLink(lRealHandle, kPtzCommand, Words{static_cast<uint32_t>(channel), dwPTZPresetCmd, dwPresetIndex});
}

int32_t FLK_PTZCruise_Other(int32_t lUserID, int32_t lChannel, uint32_t dwPTZCruiseCmd, uint8_t byCruiseRoute,
                            uint8_t byCruisePoint, uint16_t wInput)
{
    if (!Started()) {
        return FALSE;
    }
    // Must come before CruiseBody, which reads the device version and capability of this user.
    if (!UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lChannel < 0) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t body[12];
    // Fills all 12 bytes when it returns true. On false the error is already set and the body must
    // not be sent.
    if (!CruiseBody(lUserID, lChannel, dwPTZCruiseCmd, byCruiseRoute, byCruisePoint, wInput, body)) {
        return FALSE;
    }
    return OneShot(lUserID, kPtzCommand, body, sizeof body);
}

int32_t FLK_PTZCruise(int32_t lRealHandle, uint32_t dwPTZCruiseCmd, uint8_t byCruiseRoute, uint8_t byCruisePoint,
                      uint16_t wInput)
{
    return ByHandle(lRealHandle, [&](int32_t user, int32_t channel) {
        return FLK_PTZCruise_Other(user, channel, dwPTZCruiseCmd, byCruiseRoute, byCruisePoint, wInput);
    });
}

int32_t FLK_PTZCruise_EX(int32_t lRealHandle, uint32_t dwPTZCruiseCmd, uint8_t byCruiseRoute, uint8_t byCruisePoint,
                         uint16_t wInput)
{
    if (!Started()) {
        return FALSE;
    }
    int32_t user = -1, channel = -1;
    // Supplies the user whose version and capability shape the body, so there is nothing to build
    // when it fails. The body is the same as in the one-shot form; only the route to the device
    // differs.
    if (!UserAndChannel(lRealHandle, &user, &channel)) {
        return FALSE;
    }
    uint8_t body[12];
    if (!CruiseBody(user, channel, dwPTZCruiseCmd, byCruiseRoute, byCruisePoint, wInput, body)) {
        return FALSE;
    }
    return OnLink(lRealHandle, kPtzCommand, body, sizeof body);
}

int32_t FLK_PTZTrack_Other(int32_t lUserID, int32_t lChannel, uint32_t dwPTZTrackCmd)
{
    if (!Started()) {
        return FALSE;
    }
    // A track command has no stop flag, so its word is sent as given and never complemented here.
    return OneShot(lUserID, kPtzCommand, Words{static_cast<uint32_t>(lChannel), dwPTZTrackCmd});
}

int32_t FLK_PTZTrack(int32_t lRealHandle, uint32_t dwPTZTrackCmd)
{
    return ByHandle(lRealHandle,
                    [&](int32_t user, int32_t channel) { return FLK_PTZTrack_Other(user, channel, dwPTZTrackCmd); });
}

int32_t FLK_PTZTrack_EX(int32_t lRealHandle, uint32_t dwPTZTrackCmd)
{
    if (!Started()) {
        return FALSE;
    }
    // As with plain moves, a handle without a channel goes on with -1 and fails at the send.
    const int32_t channel = LinkChannel(lRealHandle);
    return OnLink(lRealHandle, kPtzCommand, Words{static_cast<uint32_t>(channel), dwPTZTrackCmd});
}

int32_t FLK_PTZControlWithSpeed_Other(int32_t lUserID, int32_t lChannel, uint32_t dwPTZCommand, uint32_t dwStop,
                                      uint32_t dwSpeed)
{
    if (!Started()) {
        return FALSE;
    }
    // The speed follows the command word and is sent even with a stop. Its range is not limited
    // here.
    return OneShot(lUserID, kPtzSpeedCommand,
                   Words{static_cast<uint32_t>(lChannel), StopWord(dwPTZCommand, dwStop), dwSpeed});
}

int32_t FLK_PTZControlWithSpeed(int32_t lRealHandle, uint32_t dwPTZCommand, uint32_t dwStop, uint32_t dwSpeed)
{
    return ByHandle(lRealHandle, [&](int32_t user, int32_t channel) {
        return FLK_PTZControlWithSpeed_Other(user, channel, dwPTZCommand, dwStop, dwSpeed);
    });
}

int32_t FLK_PTZControlWithSpeed_EX(int32_t lRealHandle, uint32_t dwPTZCommand, uint32_t dwStop, uint32_t dwSpeed)
{
    if (!Started()) {
        return FALSE;
    }
    // Only the channel is needed, since no capability of the user affects this body.
    const int32_t channel = LinkChannel(lRealHandle);
    return OnLink(lRealHandle, kPtzSpeedCommand,
                  Words{static_cast<uint32_t>(channel), StopWord(dwPTZCommand, dwStop), dwSpeed});
}

// Despite the ending, this form takes a user and channel and sends a one-shot command; it does not
// use the live view's link as the other _EX functions do. The handle form below calls it.
int32_t FLK_PTZSelZoomIn_EX(int32_t lUserID, int32_t lChannel, FLK_POINT_FRAME* pStruPointFrame)
{
    if (!Started()) {
        return FALSE;
    }
    if (!UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (pStruPointFrame == nullptr || lChannel < 0) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const FLK_POINT_FRAME& f = *pStruPointFrame;
    // The order is fixed: channel, the top corner's x and y, the bottom corner's x and y, then
    // bCounter. Signed values keep their bit pattern through the casts.
    return OneShot(lUserID, kPtzZoomRectCommand,
                   Words{static_cast<uint32_t>(lChannel), static_cast<uint32_t>(f.xTop), static_cast<uint32_t>(f.yTop),
                         static_cast<uint32_t>(f.xBottom), static_cast<uint32_t>(f.yBottom),
                         static_cast<uint32_t>(f.bCounter)});
}

int32_t FLK_PTZSelZoomIn(int32_t lRealHandle, FLK_POINT_FRAME* pStruPointFrame)
{
    return ByHandle(lRealHandle, [&](int32_t user, int32_t channel) {
        // A null frame is caught in the called form, after the handle has been resolved.
        return FLK_PTZSelZoomIn_EX(user, channel, pStruPointFrame);
    });
}

// Gives the device's own list, or the built-in one when the device answers with error 23. The
// caller's structure is written only once one of the two is settled, so a failed call leaves it
// untouched.
int32_t FLK_GetPTZProtocol(int32_t lUserID, FLK_PTZ_PROTOCOL_LIST* pPtzcfg)
{
    if (!Started()) {
        return FALSE;
    }
    if (pPtzcfg == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::unique_ptr<uint8_t[]> reply(new (std::nothrow) uint8_t[kProtocolReplyLength]);
    if (!reply) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    uint32_t got = 0;
    if (SimpleCommandToDvr(lUserID, kPtzProtocolCommand, nullptr, 0, 0, reply.get(), kProtocolReplyLength, &got, 0,
                           1) != 0) {
        // Only error 23 leads to the built-in table; any other failure, such as a broken
        // connection, is returned with its error kept.
        if (GetLastErrorNumber() != 23) {
            return FALSE;
        }
        // Clears the whole structure first, so the rows after the 103 built-in ones read as zero.
        std::memset(pPtzcfg, 0, sizeof *pPtzcfg);
        pPtzcfg->dwSize = sizeof *pPtzcfg;
        const uint32_t n = sizeof kBuiltInProtocols / sizeof kBuiltInProtocols[0];
        for (uint32_t i = 0; i < n; ++i) {
            pPtzcfg->struPtz[i].dwType = i;
            // strncpy fills the rest of the field with zeros, but adds no terminator if a name
            // takes up the whole field.
            std::strncpy(reinterpret_cast<char*>(pPtzcfg->struPtz[i].byDescribe), kBuiltInProtocols[i],
                         sizeof pPtzcfg->struPtz[i].byDescribe);
        }
        pPtzcfg->dwPtzNum = n;
        return Succeed(TRUE);
    }
    // Both the number of bytes received and the length word at the start of the reply must be
    // 4008, or the fixed offsets below would not hold.
    if (got != kProtocolReplyLength || GetBe32(reply.get()) != kProtocolReplyLength) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    std::memset(pPtzcfg, 0, sizeof *pPtzcfg);
    pPtzcfg->dwSize = sizeof *pPtzcfg;
    // Skips the length word. Each entry is a 4-byte type and a 16-byte description, so entry 2
    // starts at 4 + 2 * 20 = 44.
    const uint8_t* entry = reply.get() + 4;
    for (FLK_PTZ_PROTOCOL_ENTRY& e : pPtzcfg->struPtz) {
        e.dwType = GetBe32(entry);
        std::memcpy(e.byDescribe, entry + 4, sizeof e.byDescribe);
        entry += 20;
    }
    // The loop has moved the pointer just past the last entry, where the count is stored. It
    // relies on the loop having walked every row of struPtz.
    pPtzcfg->dwPtzNum = GetBe32(entry);
    return Succeed(TRUE);
}

// Reads one cruise route straight into the caller's memory, without converting any fields.
int32_t FLK_GetPTZCruise(int32_t lUserID, int32_t lChannel, int32_t lCruiseRoute, void* lpCruiseRet)
{
    if (!Started()) {
        return FALSE;
    }
    if (!UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lChannel < 0 || lCruiseRoute < 0 || lpCruiseRet == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const Words body{static_cast<uint32_t>(lChannel), static_cast<uint32_t>(lCruiseRoute)};
    uint32_t got = 0;
    // The reply length is fixed at 128, so lpCruiseRet must point to at least that many writable
    // bytes.
    if (SimpleCommandToDvr(lUserID, kPtzCruiseGetCommand, body.bytes, body.length, 0, lpCruiseRet, kCruiseReplyLength,
                           &got, 0, 1) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

}  // extern "C"
