// The analysis camera's single records: PTZ positions, patrol tracks, limit
// angles, position rules (the V41 form by the device's capability bit, widened
// from the older form otherwise), the library version, the draw mode and the
// track mode. Each is one request; a reply of the wrong length is error 6 and
// nothing reaches the caller.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "FlkVcaPtz.h"
#include "OneShotReply.h"
#include "module/config/vca/PtzVcaRecords.h"

using namespace flkexport;
using namespace flkexport::oneshot;

namespace {

// PTZ positions and patrol tracks use a one-byte number after the channel. The command and the
// prefix layout belong together.
constexpr uint32_t kCmdPtzPositionSet = 0x100090, kCmdPtzPositionGet = 0x100091;
constexpr uint32_t kCmdPatrolSet = 0x100092, kCmdPatrolGet = 0x100093;
constexpr uint32_t kCmdPositionLimitSet = 0x100096, kCmdPositionLimitGet = 0x100097;
constexpr uint32_t kCmdPatrolLimitSet = 0x100098, kCmdPatrolLimitGet = 0x100099;
constexpr uint32_t kCmdRuleSet = 0x100066, kCmdRuleGet = 0x100067;
// Here the get is the lower number of the pair. In the other pairs of this list the set comes
// first.
constexpr uint32_t kCmdRuleV41Get = 0x115033, kCmdRuleV41Set = 0x115034;
constexpr uint32_t kCmdVersion = 0x100034;
constexpr uint32_t kCmdDrawModeSet = 0x100045, kCmdDrawModeGet = 0x100046;
constexpr uint32_t kCmdTrackSet = 0x100049, kCmdTrackGet = 0x10004A;
// One size serves both sides: it is the reply length asked for and, by the assert below, the size
// of the API struct.
constexpr uint32_t kLimitAngleRecord = 56;
constexpr uint32_t kVersionReply = 20;
// Tested against the device's capability B value in RuleV41.
constexpr uint8_t kRuleV41Bit = 0x08;

// The converters work on bare byte pointers, so the compiler cannot notice a struct that has grown
// or gained padding. These asserts do. SetRecord also sends sizeof(T) bytes, so a record that goes
// through it must have the same size on the wire as in the API.
static_assert(sizeof(FLK_PTZ_POSITION) == kPtzPositionSize, "PTZ position");
static_assert(sizeof(FLK_PATROL_TRACK) == kPatrolTrackSize, "patrol track");
static_assert(sizeof(FLK_LIMIT_ANGLE) == kLimitAngleRecord, "limit angle");
// Position rules and the track mode have separate API and wire sizes, so their setters build the
// request themselves instead of using SetRecord.
static_assert(sizeof(FLK_POSITION_RULE_CFG) == kPositionRuleApi, "position rule");
static_assert(sizeof(FLK_POSITION_RULE_CFG_V41) == kPositionRuleV41Api, "V41 position rule");
static_assert(sizeof(FLK_VCA_VERSION) == kVcaVersionSize, "analysis version");
static_assert(sizeof(FLK_VCA_DRAW_MODE) == kVcaDrawModeSize, "draw mode");
static_assert(sizeof(FLK_TRACK_MODE) == kTrackModeApi, "track mode");

// Both ends are allowed. Only the PTZ position and patrol track calls use this check.
bool InRange(int32_t number) { return number >= 0 && number <= 256; }

// Channel, then the number as one byte (the rest of the word zero).
std::vector<uint8_t> ChannelByte(int32_t channel, int32_t number, size_t size = 8)
{
    // Channel 5 with number 3 gives 00 00 00 05 03 00 00 00. The size must be at least 5, and
    // anything beyond the number stays zero.
    std::vector<uint8_t> body(size, 0);
    PutBe32(&body[0], uint32_t(channel));
    body[4] = uint8_t(number);
    return body;
}

// Channel, then the number as a full big-endian word: channel 5 with number 3 gives 00 00 00 05 00
// 00 00 03. A size above 8 leaves zeroed room behind the prefix, which the rule setters fill with
// the converted record.
std::vector<uint8_t> ChannelWord(int32_t channel, int32_t number, size_t size = 8)
{
    std::vector<uint8_t> body(size, 0);
    PutBe32(&body[0], uint32_t(channel));
    PutBe32(&body[4], uint32_t(number));
    return body;
}

// Gives a byte view of the same memory, not a copy, so what a converter writes lands directly in
// the struct.
template <typename T> uint8_t* Bytes(T* p) { return reinterpret_cast<uint8_t*>(p); }

// A record read whole into the caller's only once it converted.
template <typename T, typename Conv>
int32_t GetRecord(int32_t userId, uint32_t command, const std::vector<uint8_t>& body, uint32_t replySize, T* out,
                  Conv convert, bool exact = true)
{
    // Zeroed first, which matters when exact is false: bytes the device did not send are then
    // converted as zeros.
    std::vector<uint8_t> reply(replySize, 0);
    if (exact) {
        if (!ExactReply(userId, command, body, reply.data(), replySize)) {
            return FALSE;
        }
    } else {
        uint32_t got = 0;
        // The received length is taken but not compared, so a short reply still goes on to the
        // converter.
        if (Exchange(userId, command, body, reply.data(), replySize, &got) != 0) {
            return FALSE;
        }
    }
    // The conversion goes into a zeroed local. Fields the converter does not set come out as zero,
    // and a refused record leaves the caller's struct as it was.
    T api;
    std::memset(&api, 0, sizeof api);
    if (convert(reply.data(), Bytes(&api)) != 0) {
        return FALSE;
    }
    // A plain byte copy, so T must be a simple C struct without constructors or owned memory.
    std::memcpy(out, &api, sizeof api);
    return Succeed(TRUE);
}

// The request: the prefix, then the record the converter writes after it.
template <typename T, typename Conv>
int32_t SetRecord(int32_t userId, uint32_t command, std::vector<uint8_t> body, const T* in, Conv convert,
                  uint32_t refusedError = 0)
{
    // The prefix length must be taken before the resize, as it is the record's offset. With an
    // 8-byte prefix and the 56-byte limit angle, the body grows to 64 bytes and the record starts
    // at offset 8.
    const size_t prefix = body.size();
    body.resize(prefix + sizeof(T), 0);
    // The converters take a non-const pointer, so they get a copy and the caller's record cannot
    // change.
    T api = *in;
    if (convert(body.data() + prefix, Bytes(&api)) != 0) {
        // Zero means the last error stays as the converter left it. The callers in this group all
        // rely on that default.
        if (refusedError != 0) {
            SetLastErrorNumber(refusedError);
        }
        return FALSE;
    }
    return Send(userId, command, body);
}

// The last argument of the converter is the direction: 1 goes from wire to API, 0 from API to
// wire. These two wrappers fix it, so that GetRecord and SetRecord can call a converter with just
// two pointers.
int LimitAngleToApi(uint8_t* wire, uint8_t* api) { return ConvertLimitAngle(wire, api, 1); }
int LimitAngleToWire(uint8_t* wire, uint8_t* api) { return ConvertLimitAngle(wire, api, 0); }

// Shared by the older getter and by the V41 getter on devices without the V41 bit. It writes
// straight into the given buffer, so callers pass a scratch record and copy it out only on TRUE.
// It does not call Succeed; the exported function does that at the end.
int32_t GetPositionRuleOld(int32_t userId, int32_t channel, int32_t number, uint8_t* api3316)
{
    std::vector<uint8_t> reply(kPositionRuleWire, 0);
    if (!ExactReply(userId, kCmdRuleGet, ChannelWord(channel, number), reply.data(), kPositionRuleWire)) {
        return FALSE;
    }
    return ConvertPositionRule(WireSpan{reply.data(), reply.size()}, ApiSpan{api3316, kPositionRuleApi}, 1) == 0
               ? TRUE
               : FALSE;
}

// The wire record is built in place, right behind the 8-byte prefix. A record that does not
// convert is reported as a version mismatch, and nothing is sent.
int32_t SetPositionRuleOld(int32_t userId, int32_t channel, int32_t number, uint8_t* api3316)
{
    std::vector<uint8_t> body = ChannelWord(channel, number, 8 + kPositionRuleWire);
    if (ConvertPositionRule(WireSpan{body.data() + 8, kPositionRuleWire}, ApiSpan{api3316, kPositionRuleApi}, 0) !=
        0) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    return Send(userId, kCmdRuleSet, body);
}

// Asked on each V41 call, so the route follows the capability of the user passed in.
bool RuleV41(int32_t userId) { return (GetUserCtrl()->GetCapabilityBByIndex(userId) & kRuleV41Bit) != 0; }

}  // namespace

extern "C" {

int32_t FLK_GetPtzPosition(int32_t lUserID, int32_t lChannel, int32_t lPositionNum, FLK_PTZ_POSITION* lpPtzPosition)
{
    if (!Started()) {
        return FALSE;
    }
    // The number is checked before the request is built, so a bad one costs no exchange with the
    // device.
    if (!InRange(lPositionNum) || lpPtzPosition == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The lambda binds the direction: w is the wire side, a the API side, and 1 converts towards
    // the API.
    return GetRecord(lUserID, kCmdPtzPositionGet, ChannelByte(lChannel, lPositionNum), kPtzPositionSize,
                     lpPtzPosition, [](uint8_t* w, uint8_t* a) { return ConvertPtzPosition(w, a, 1); });
}

int32_t FLK_SetPtzPosition(int32_t lUserID, int32_t lChannel, int32_t lPositionNum, FLK_PTZ_POSITION* lpPtzPosition)
{
    if (!Started()) {
        return FALSE;
    }
    if (!InRange(lPositionNum) || lpPtzPosition == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The same converter as in the getter, with direction 0, so the record is turned into its wire
    // form behind the prefix.
    return SetRecord(lUserID, kCmdPtzPositionSet, ChannelByte(lChannel, lPositionNum), lpPtzPosition,
                     [](uint8_t* w, uint8_t* a) { return ConvertPtzPosition(w, a, 0); });
}

int32_t FLK_GetPatrolTrack(int32_t lUserID, int32_t lChannel, int32_t lPatrolIndex, FLK_PATROL_TRACK* lpPatrolTrack)
{
    if (!Started()) {
        return FALSE;
    }
    if (!InRange(lPatrolIndex) || lpPatrolTrack == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return GetRecord(lUserID, kCmdPatrolGet, ChannelByte(lChannel, lPatrolIndex), kPatrolTrackSize, lpPatrolTrack,
                     [](uint8_t* w, uint8_t* a) { return ConvertPatrolTrack(w, a, 1); });
}

int32_t FLK_SetPatrolTrack(int32_t lUserID, int32_t lChannel, int32_t lPatrolIndex, FLK_PATROL_TRACK* lpPatrolTrack)
{
    if (!Started()) {
        return FALSE;
    }
    if (!InRange(lPatrolIndex) || lpPatrolTrack == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return SetRecord(lUserID, kCmdPatrolSet, ChannelByte(lChannel, lPatrolIndex), lpPatrolTrack,
                     [](uint8_t* w, uint8_t* a) { return ConvertPatrolTrack(w, a, 0); });
}

int32_t FLK_GetPositionLimitAngle(int32_t lUserID, int32_t lChannel, int32_t lPositionIndex,
                                  FLK_LIMIT_ANGLE* lpLimitAngle)
{
    if (!Started()) {
        return FALSE;
    }
    // Only the pointer is checked; the position index goes to the device as a full word, and the
    // device judges it.
    if (lpLimitAngle == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return GetRecord(lUserID, kCmdPositionLimitGet, ChannelWord(lChannel, lPositionIndex), kLimitAngleRecord,
                     lpLimitAngle, &LimitAngleToApi);
}

int32_t FLK_SetPositionLimitAngle(int32_t lUserID, int32_t lChannel, int32_t lPositionIndex,
                                  FLK_LIMIT_ANGLE* lpLimitAngle)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpLimitAngle == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return SetRecord(lUserID, kCmdPositionLimitSet, ChannelWord(lChannel, lPositionIndex), lpLimitAngle,
                     &LimitAngleToWire);
}

int32_t FLK_GetPatrolLimitAngle(int32_t lUserID, int32_t lChannel, int32_t lPatrolIndex, FLK_LIMIT_ANGLE* lpLimitAngle)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpLimitAngle == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // This reply's length is not checked; a short one leaves the rest of the record zero.
    return GetRecord(lUserID, kCmdPatrolLimitGet, ChannelByte(lChannel, lPatrolIndex), kLimitAngleRecord,
                     lpLimitAngle, &LimitAngleToApi, false);
}

int32_t FLK_SetPatrolLimitAngle(int32_t lUserID, int32_t lChannel, int32_t lPatrolIndex, FLK_LIMIT_ANGLE* lpLimitAngle)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpLimitAngle == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The patrol index goes as a single byte, as in the getter, while the position limit calls
    // send a word. The two prefixes are both 8 bytes long but not interchangeable.
    return SetRecord(lUserID, kCmdPatrolLimitSet, ChannelByte(lChannel, lPatrolIndex), lpLimitAngle,
                     &LimitAngleToWire);
}

int32_t FLK_GetPositionRule(int32_t lUserID, int32_t lChannel, int32_t lPositionIndex,
                            FLK_POSITION_RULE_CFG* lpPositionRule)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpPositionRule == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The nothrow form turns a lack of memory into an SDK error instead of an exception crossing
    // the C interface. The empty parentheses zero the struct.
    std::unique_ptr<FLK_POSITION_RULE_CFG> api(new (std::nothrow) FLK_POSITION_RULE_CFG());
    if (!api) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    // The caller's struct is written only after this has succeeded.
    if (!GetPositionRuleOld(lUserID, lChannel, lPositionIndex, Bytes(api.get()))) {
        return FALSE;
    }
    *lpPositionRule = *api;
    return Succeed(TRUE);
}

int32_t FLK_SetPositionRule(int32_t lUserID, int32_t lChannel, int32_t lPositionIndex,
                            FLK_POSITION_RULE_CFG* lpPositionRule)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpPositionRule == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // A copy, because the conversion takes a non-const pointer. The caller's rule stays unchanged.
    std::unique_ptr<FLK_POSITION_RULE_CFG> api(new (std::nothrow) FLK_POSITION_RULE_CFG(*lpPositionRule));
    if (!api) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    return SetPositionRuleOld(lUserID, lChannel, lPositionIndex, Bytes(api.get()));
}

// Callers see the V41 struct on either kind of device. With the capability bit the V41 record is
// read directly; without it the older record is read and then widened. Both routes meet at the
// final copy, so a failure on either leaves the caller's struct untouched.
int32_t FLK_GetPositionRule_V41(int32_t lUserID, int32_t lChannel, int32_t lPositionIndex,
                                FLK_POSITION_RULE_CFG_V41* lpPositionRule)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpPositionRule == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::unique_ptr<FLK_POSITION_RULE_CFG_V41> api(new (std::nothrow) FLK_POSITION_RULE_CFG_V41());
    // Used only on the older route, but allocated up front so that one check covers both.
    std::unique_ptr<FLK_POSITION_RULE_CFG> old(new (std::nothrow) FLK_POSITION_RULE_CFG());
    if (!api || !old) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    ApiSpan v41{Bytes(api.get()), sizeof *api};
    if (RuleV41(lUserID)) {
        std::vector<uint8_t> reply(kPositionRuleV41Wire, 0);
        // The order in this condition matters: the conversion runs only when a reply of exactly
        // the V41 length has arrived. It is also given the device's capability F value.
        if (!ExactReply(lUserID, kCmdRuleV41Get, ChannelWord(lChannel, lPositionIndex), reply.data(),
                        kPositionRuleV41Wire) ||
            ConvertPositionRuleV41Ex(WireSpan{reply.data(), reply.size()}, v41, 1,
                                     GetUserCtrl()->GetCapabilityFByIndex(lUserID)) != 0) {
            return FALSE;
        }
    } else if (!GetPositionRuleOld(lUserID, lChannel, lPositionIndex, Bytes(old.get())) ||
               ConvertPositionRuleV41(ApiSpan{Bytes(old.get()), sizeof *old}, v41, 1) != 0) {
        return FALSE;
    }
    *lpPositionRule = *api;
    return Succeed(TRUE);
}

// Mirrors the getter: the V41 record goes out directly where the bit is set, otherwise it is
// narrowed and sent with the older command. In both cases a refused conversion ends the call
// before anything is sent.
int32_t FLK_SetPositionRule_V41(int32_t lUserID, int32_t lChannel, int32_t lPositionIndex,
                                FLK_POSITION_RULE_CFG_V41* lpPositionRule)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpPositionRule == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::unique_ptr<FLK_POSITION_RULE_CFG_V41> api(new (std::nothrow) FLK_POSITION_RULE_CFG_V41(*lpPositionRule));
    std::unique_ptr<FLK_POSITION_RULE_CFG> old(new (std::nothrow) FLK_POSITION_RULE_CFG());
    if (!api || !old) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    ApiSpan v41{Bytes(api.get()), sizeof *api};
    if (RuleV41(lUserID)) {
        // Bytes 0 to 3 hold the channel, 4 to 7 the position index, and the record starts at 8.
        std::vector<uint8_t> body = ChannelWord(lChannel, lPositionIndex, 8 + kPositionRuleV41Wire);
        if (ConvertPositionRuleV41Ex(WireSpan{body.data() + 8, kPositionRuleV41Wire}, v41, 0,
                                     GetUserCtrl()->GetCapabilityFByIndex(lUserID)) != 0) {
            return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
        }
        return Send(lUserID, kCmdRuleV41Set, body);
    }
    // Direction 0 narrows the V41 form into the zeroed older record; the getter uses 1 to widen
    // it.
    if (ConvertPositionRuleV41(ApiSpan{Bytes(old.get()), sizeof *old}, v41, 0) != 0) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    return SetPositionRuleOld(lUserID, lChannel, lPositionIndex, Bytes(old.get()));
}

int32_t FLK_GetVCAVersion(int32_t lUserID, int32_t lChannel, FLK_VCA_VERSION* lpVersion)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpVersion == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The request is the channel word alone, as the version belongs to a channel and not to a
    // numbered position.
    return GetRecord(lUserID, kCmdVersion, Words({uint32_t(lChannel)}), kVersionReply, lpVersion,
                     [](uint8_t* w, uint8_t* a) { return ConvertVCAVersion(w, a, 1); });
}

int32_t FLK_GetVCADrawMode(int32_t lUserID, int32_t lChannel, FLK_VCA_DRAW_MODE* lpDrawMode)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpDrawMode == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The reply length equals the API struct's size here, unlike the track mode, whose two forms
    // are sized separately.
    return GetRecord(lUserID, kCmdDrawModeGet, Words({uint32_t(lChannel)}), kVcaDrawModeSize, lpDrawMode,
                     [](uint8_t* w, uint8_t* a) { return ConvertVCADrawMode(w, a, 1); });
}

int32_t FLK_SetVCADrawMode(int32_t lUserID, int32_t lChannel, FLK_VCA_DRAW_MODE* lpDrawMode)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpDrawMode == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The record's bytes after its length word go as they are.
    std::vector<uint8_t> body = Words({uint32_t(lChannel), kVcaDrawModeSize, 0, 0});
    // The body is four words: channel, length, then two placeholders that this copy fills. Bytes 4
    // to 11 of the caller's struct land at offsets 8 to 15. The caller's own length field is
    // skipped, since the constant is sent in its place.
    std::memcpy(&body[8], Bytes(lpDrawMode) + 4, 8);
    return Send(lUserID, kCmdDrawModeSet, body);
}

int32_t FLK_GetTrackMode(int32_t lUserID, int32_t lChannel, FLK_TRACK_MODE* lpTrackMode)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpTrackMode == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Asks for the wire size, while the converter fills the API size that the assert above
    // guarantees.
    return GetRecord(lUserID, kCmdTrackGet, Words({uint32_t(lChannel)}), kTrackModeWire, lpTrackMode,
                     [](uint8_t* w, uint8_t* a) { return ConvertTrackMode(w, a, 1); });
}

int32_t FLK_SetTrackMode(int32_t lUserID, int32_t lChannel, FLK_TRACK_MODE* lpTrackMode)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpTrackMode == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> body = Words({uint32_t(lChannel)});
    // The room after the channel is the wire size, not sizeof(FLK_TRACK_MODE), which is what
    // SetRecord would have added.
    body.resize(4 + kTrackModeWire, 0);
    FLK_TRACK_MODE api = *lpTrackMode;
    // On refusal the last error stays as the converter left it, and nothing is sent.
    if (ConvertTrackMode(body.data() + 4, Bytes(&api), 0) != 0) {
        return FALSE;
    }
    return Send(lUserID, kCmdTrackSet, body);
}

}  // extern "C"
