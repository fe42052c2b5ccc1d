// The analysis rules (216 / 392 and the V41 form 444 / 620) and the rule sets of
// configuration ids 8193 and 8240.
#include <cstring>

#include "module/config/ConvertBaseParam.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/vca/VcaBlocks.h"
#include "module/config/vca/VcaCfg.h"

namespace {

// Converts single analysis rules and the sets that hold them: 8193 and 8240 with eight rules, 8206
// with 224 scene rules. RuleSetHead checks the spans, clears the output once, writes its size and
// converts the head; the set then walks its rules at fixed strides. Within a rule, plain fields go
// through a table, while the event parameters are converted separately because their form depends
// on the rule's event type or number. That dependence fixes the order of steps in each rule
// converter. The first failure ends the set with -1 and leaves the output partly filled.
constexpr FieldDesc kRulePlain[] = {
    fld::Byte(0, 0),
    fld::Bytes(8, 8, 32),
    fld::U32(40, 40),
    fld::Nested(104, 136, &kVcaSizeFilter, 1, kVcaSizeFilterWire, kVcaSizeFilterApi),
    fld::Bytes(124, 172, 56),
    fld::Flags(200, 328, 64),
};
// The table leaves two gaps for ConvertVcaRule to fill: the event parameters from 44 up to the
// size filter, and the channel mask at 180 on the wire and 228 in the API.
FLK_RECORD(kRule, kRulePlain, kVcaRuleWire, kVcaRuleApi, 0, 0);

// The type, the number and the type form are handled by the rule itself.
constexpr FieldDesc kRuleV41Plain[] = {
    fld::Byte(0, 0),
    fld::Bytes(8, 8, 32),
    fld::Nested(104, 136, &kVcaSizeFilter, 1, kVcaSizeFilterWire, kVcaSizeFilterApi),
    fld::Bytes(124, 172, 224),
    fld::Flags(368, 496, 64),
    fld::U16(384, 560),
    fld::Byte(388, 564),
    fld::Byte(400, 576),
    fld::Byte(401, 577),
    fld::Milli32(404, 580),
};
FLK_RECORD(kRuleV41, kRuleV41Plain, kVcaRuleV41Wire, kVcaRuleV41Api, 0, 0);

constexpr FieldDesc kRuleCfgHead[] = {
    fld::Bytes(4, 4, 3),
    fld::PointShort(8, 8),
};
FLK_RECORD(kRuleCfgHeadRec, kRuleCfgHead, 12, 12, 4, 4);
constexpr uint32_t kRuleCount = 8;
constexpr uint32_t kRulesFrom = 12;
// These asserts tie the strides to the record sizes: 12 + 8 * 216 = 1740 and 12 + 8 * 392 = 3148.
// In the V41 sets, 6 more bytes must fit behind the rules for the tail.
static_assert(kRulesFrom + kRuleCount * kVcaRuleWire == kVcaRuleCfgWire, "8193 wire size");
static_assert(kRulesFrom + kRuleCount * kVcaRuleApi == kVcaRuleCfgApi, "8193 API size");
static_assert(kRulesFrom + kRuleCount * kVcaRuleV41Wire + 6 <= kVcaRuleCfgV41Wire, "8240 wire size");
static_assert(kRulesFrom + kRuleCount * kVcaRuleV41Api + 6 <= kVcaRuleCfgV41Api, "8240 API size");

constexpr FieldDesc kRuleCfgV41Tail[] = {
    fld::Repeat(fld::U16(3564, 4972), 3, 2, 2),
};
// The three 16-bit values start right behind the last rule: 12 + 8 * 444 = 3564 on the wire and 12
// + 8 * 620 = 4972 in the API.
FLK_RECORD(kRuleCfgV41TailRec, kRuleCfgV41Tail, kVcaRuleCfgV41Wire, kVcaRuleCfgV41Api, 0, 0);

// A scene rule (140 / 240): wire 124-139 and API 172-239 are not converted.
constexpr FieldDesc kSceneRulePlain[] = {
    fld::Byte(0, 0),
    fld::Bytes(8, 8, 32),
    fld::U32(40, 40),
    fld::Nested(104, 136, &kVcaSizeFilter, 1, kVcaSizeFilterWire, kVcaSizeFilterApi),
};
FLK_RECORD(kSceneRule, kSceneRulePlain, kVcaSceneRuleWire, kVcaSceneRuleApi, 0, 0);
constexpr FieldDesc kSceneCfgHead[] = {
    fld::Byte(4, 4),
    fld::PointShort(8, 8),
};
FLK_RECORD(kSceneCfgHeadRec, kSceneCfgHead, 12, 12, 4, 4);
// 224 rules: 12 + 224 * 140 = 31372 on the wire and 12 + 224 * 240 = 53772 in the API.
constexpr uint32_t kSceneRuleCount = 7 * 4 * 8;
static_assert(kRulesFrom + kSceneRuleCount * kVcaSceneRuleWire == kVcaSceneRuleCfgWire, "8206 wire size");
static_assert(kRulesFrom + kSceneRuleCount * kVcaSceneRuleApi == kVcaSceneRuleCfgApi, "8206 API size");

// Returns 0 in every case, so that a rule converter can end with it as its own result.
int ConvertChannelMask(uint8_t* wire, uint8_t* api, int direction)
{
    ConvertChannelBitMask(wire, api, direction);
    return 0;
}

// The head, the three bytes and the small point of a rule set, after the spans
// are checked; the rules follow.
int RuleSetHead(const char* name, uint32_t wireSize, uint32_t apiSize, WireSpan wire, ApiSpan api, int direction,
                const RecordDesc& head = kRuleCfgHeadRec)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    // A short reply is a version mismatch when reading, while a short buffer on either side is a
    // parameter error when writing.
    if (direction == CONV_WIRE_TO_API) {
        if (wire.n < wireSize) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
        }
        if (api.cap < apiSize) {
            return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
        }
        // This one clear serves the whole set. The rule converters do not clear their slices, so
        // bytes they skip are zero because of it.
        std::memset(api.p, 0, apiSize);
        PutHost<uint32_t>(api.p, apiSize);
    } else {
        if (api.cap < apiSize || wire.n < wireSize) {
            return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
        }
        std::memset(wire.p, 0, wireSize);
        PutBe32(wire.p, wireSize);
    }
    return RunFields(head, wire.p, api.p, direction);
}

} // namespace

// A refused size-filter rectangle fails the rule (error 17) so that no zeros
// go out in its place.
int ConvertVcaRule(uint8_t* wire, uint8_t* api, int direction)
{
    // The table has to run before the event parameters: on a get it fills the API type at 40,
    // which picks their form. In the other order the type would still be the zero left by the
    // clear.
    if (RunFields(kRule, wire, api, direction) != 0) {
        return -1;
    }
    // On a get the API type has just been copied from the wire.
    const uint32_t type = GetHost<uint32_t>(api + 40);
    if (ConvertVcaEventParam(wire + 44, api + 44, direction, type) != 0) {
        return -1;
    }
    return ConvertChannelMask(wire + 180, api + 228, direction);
}

// Converts a V41 rule, whose event is given by a type at 40 and a number at 6, with byte 5 telling
// which one counts: 1 for the number, otherwise the type. Bit 0 of supportF says that the device
// works with numbers. A get hands the caller both values and sets byte 5 to 0; a set first brings
// the caller's record to the device's form, so that record may be changed.
int ConvertVcaRuleV41(uint8_t* wire, uint8_t* api, int direction, uint8_t supportF)
{
    const bool deviceKeepsNumbers = (supportF & 1) != 0;
    uint32_t number;
    if (direction == CONV_WIRE_TO_API) {
        uint32_t type = GetBe32(wire + 40);
        uint16_t num = GetBe16(wire + 6);
        api[5] = 0;
        if (deviceKeepsNumbers) {
            // The last argument picks which value is worked out from the other, not the way the
            // record travels: CONV_API_TO_WIRE gets the type from the number, CONV_WIRE_TO_API the
            // number from the type. A get may therefore use either.
            ConvertVcaEventTypeV41(&type, &num, CONV_API_TO_WIRE);
        } else {
            ConvertVcaEventTypeV41(&type, &num, CONV_WIRE_TO_API);
        }
        PutHost<uint32_t>(api + 40, type);
        PutHost<uint16_t>(api + 6, num);
        // A get always converts the parameters by number, which is why the number has to be
        // settled first even for a device that sends types.
        if (ConvertVcaEventParamV41(wire + 44, api + 44, direction, num) != 0) {
            return -1;
        }
    } else {
        uint32_t type = GetHost<uint32_t>(api + 40);
        uint16_t num = GetHost<uint16_t>(api + 6);
        // The caller's record is switched to the form the device keeps.
        if (api[5] == 0 && deviceKeepsNumbers) {
            // Byte 5 becomes 1 together with the number, so sending the same record again skips
            // this step.
            ConvertVcaEventTypeV41(&type, &num, CONV_WIRE_TO_API);
            PutHost<uint16_t>(api + 6, num);
            api[5] = 1;
        } else if (api[5] == 1 && !deviceKeepsNumbers) {
            ConvertVcaEventTypeV41(&type, &num, CONV_API_TO_WIRE);
            PutHost<uint32_t>(api + 40, type);
            api[5] = 0;
        }
        // Byte 5 is sent only after the switch, so that it agrees with the type, number and
        // parameter form that follow.
        wire[5] = api[5];
        PutBe32(wire + 40, type);
        PutBe16(wire + 6, num);
        // Any byte 5 other than 1 takes the type path. A value such as 2 is not switched above and
        // goes to the wire unchanged.
        number = api[5] == 1 ? num : 0;
        int rc = api[5] == 1 ? ConvertVcaEventParamV41(wire + 44, api + 44, direction, number)
                             : ConvertVcaEventParam(wire + 44, api + 44, direction, type);
        if (rc != 0) {
            return -1;
        }
    }
    // The table can run last here because it has no field at 5, 6 or 40 and so leaves the values
    // settled above alone.
    if (RunFields(kRuleV41, wire, api, direction) != 0) {
        return -1;
    }
    return ConvertChannelMask(wire + 348, api + 396, direction);
}

int ConvertVcaRuleCfg(WireSpan wire, ApiSpan api, int direction)
{
    if (RuleSetHead("ConvertVcaRuleCfg", kVcaRuleCfgWire, kVcaRuleCfgApi, wire, api, direction) != 0) {
        return -1;
    }
    for (uint32_t i = 0; i < kRuleCount; ++i) {
        // Rule 7, the last, starts at 12 + 7 * 216 = 1524 on the wire and 12 + 7 * 392 = 2756 in
        // the API.
        if (ConvertVcaRule(wire.p + kRulesFrom + i * kVcaRuleWire, api.p + kRulesFrom + i * kVcaRuleApi,
                           direction) != 0) {
            return -1;
        }
    }
    return 0;
}

int ConvertVcaRuleCfgV41(WireSpan wire, ApiSpan api, int direction, uint8_t supportF)
{
    if (RuleSetHead("ConvertVcaRuleCfgV41", kVcaRuleCfgV41Wire, kVcaRuleCfgV41Api, wire, api, direction) != 0) {
        return -1;
    }
    for (uint32_t i = 0; i < kRuleCount; ++i) {
        if (ConvertVcaRuleV41(wire.p + kRulesFrom + i * kVcaRuleV41Wire, api.p + kRulesFrom + i * kVcaRuleV41Api,
                              direction, supportF) != 0) {
            return -1;
        }
    }
    return RunFields(kRuleCfgV41TailRec, wire.p, api.p, direction);
}

int ConvertVcaSceneRuleCfg(WireSpan wire, ApiSpan api, int direction)
{
    // The scene set passes its own head table, which converts one byte at 4 where the other sets
    // convert three.
    if (RuleSetHead("ConvertVcaSceneRuleCfg", kVcaSceneRuleCfgWire, kVcaSceneRuleCfgApi, wire, api, direction,
                    kSceneCfgHeadRec) != 0) {
        return -1;
    }
    for (uint32_t i = 0; i < kSceneRuleCount; ++i) {
        uint8_t* w = wire.p + kRulesFrom + i * kVcaSceneRuleWire;
        uint8_t* a = api.p + kRulesFrom + i * kVcaSceneRuleApi;
        // The order within this condition matters: on a get RunFields fills the type at a + 40,
        // and || makes sure that happens before GetHost reads it.
        if (RunFields(kSceneRule, w, a, direction) != 0 ||
            ConvertVcaEventParam(w + 44, a + 44, direction, GetHost<uint32_t>(a + 40)) != 0) {
            return -1;
        }
    }
    return 0;
}
