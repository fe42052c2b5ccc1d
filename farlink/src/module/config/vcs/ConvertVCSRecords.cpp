// The video control system's window, signal, plan, screen and device records.
#include "module/config/vcs/VCSCfg.h"

#include <cstring>
#include <utility>

#include "module/config/decoder/ConvertDecoderMatrixParam.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

constexpr FieldDesc kWinFields[] = {
    fld::Bytes(4, 4, 2), fld::U16(6, 6), fld::U32(8, 8), fld::Repeat(fld::U16(12, 12), 4, 2, 2), fld::Bytes(20, 20, 3),
    fld::U32(24, 24),
};
FLK_RECORD(kWin, kWinFields, kWinCfgSize, kWinCfgSize, 4, 4);
constexpr RecordPolicy kWinPolicy = Len32Policy("ConvertWinCfg");

// The jump from 48 to 300 on the wire, and to 540 in the API, is the stream source, which
// SignalSource converts separately. It takes 252 and 492 bytes, hence the shift of 240 behind it.
constexpr FieldDesc kInputFields[] = {
    fld::Bytes(4, 4, 2),     fld::U16(6, 6),         fld::Bytes(8, 8, 32),    fld::U32Raw(40, 40),
    fld::U32Raw(44, 44),     fld::U16(300, 540),     fld::U16(302, 542),      fld::U32(304, 544),
    fld::Byte(308, 548),     fld::Bytes(310, 550, 32), fld::Byte(342, 582),
};
FLK_RECORD(kInput, kInputFields, kInputSignalWire, kInputSignalApi, 4, 4);
constexpr RecordPolicy kInputPolicy = Len32Policy("ConvertInputSignalInfo");

constexpr FieldDesc kPlanEntryFields[] = {fld::Bytes(0, 0, 2), fld::U16(2, 2), fld::Byte(4, 4), fld::U32(8, 8)};
FLK_RECORD(kPlanEntry, kPlanEntryFields, 44, 44, 0, 0);
// Bytes 40 to 131 depend on the plan's kind, the byte at 5, and are left to the two kind tables
// below.
constexpr FieldDesc kPlanFields[] = {
    fld::Bytes(4, 4, 3), fld::Bytes(8, 8, 32), fld::U32(132, 132), fld::Nested(136, 136, &kPlanEntry, 32, 44, 44),
};
FLK_RECORD(kPlan, kPlanFields, kPlanCfgSize, kPlanCfgSize, 4, 4);
constexpr FieldDesc kPlanKind2Fields[] = {fld::U16(40, 40), fld::Bytes(42, 42, 5)};
FLK_RECORD(kPlanKind2, kPlanKind2Fields, kPlanCfgSize, kPlanCfgSize, 4, 4);
constexpr FieldDesc kPlanStepFields[] = {fld::Byte(0, 0), fld::U16(4, 4), fld::Bytes(6, 6, 6)};
FLK_RECORD(kPlanStep, kPlanStepFields, 12, 12, 0, 0);
// Seven steps of 12 bytes from 48 end at 132, exactly where the common fields go on. An eighth
// would overwrite them.
constexpr FieldDesc kPlanKind3Fields[] = {fld::Nested(48, 48, &kPlanStep, 7, 12, 12)};
FLK_RECORD(kPlanKind3, kPlanKind3Fields, kPlanCfgSize, kPlanCfgSize, 4, 4);
constexpr RecordPolicy kPlanPolicy = Len32Policy("ConvertPlanCfg");

constexpr FieldDesc kScreenCtrlFields[] = {fld::U32(4, 4), fld::Byte(8, 8)};
FLK_RECORD(kScreenCtrl, kScreenCtrlFields, kScreenCtrlSize, kScreenCtrlSize, 4, 4);
// Both error numbers are 6 here, while the screen status policy has 6 and 17.
constexpr RecordPolicy kScreenCtrlPolicy{"ConvertScreenCtrl", HeadForm::Len32, HeadCompare::Equal,
                                         ApiSizeRule::ApiSize, ClearRule::Whole, 6, 6, true};

// This record has no size head, so its fields start at offset 0 and the API side gets no size
// word.
constexpr FieldDesc kScreenStatusFields[] = {
    fld::U16(0, 0), fld::Bytes(2, 2, 10), fld::U32(12, 12), fld::Bytes(16, 16, 64),
};
FLK_RECORD(kScreenStatus, kScreenStatusFields, kScreenInputStatusSize, kScreenInputStatusSize, 0, 0);
constexpr RecordPolicy kScreenStatusPolicy{"ConvertScreenInputStatus", HeadForm::None, HeadCompare::Equal,
                                           ApiSizeRule::LeaveZero, ClearRule::Whole, 6, 17, false};

// The stream source lies between the two texts: 36 + 252 = 288 on the wire and 36 + 492 = 528 in
// the API. ConvertNetSignalCfg converts it after these fields.
constexpr FieldDesc kNetSignalFields[] = {
    fld::Bytes(4, 4, 32), fld::Byte(288, 528), fld::Bytes(292, 532, 32), fld::U16(324, 564), fld::U16(326, 566),
};
FLK_RECORD(kNetSignal, kNetSignalFields, kNetSignalWire, kNetSignalApi, 4, 4);
constexpr RecordPolicy kNetSignalPolicy = Len32Policy("ConvertNetSignalCfg");

constexpr FieldDesc kNetResultFields[] = {fld::U32(4, 4), fld::Byte(8, 8), fld::U32(36, 36), fld::U32(40, 40)};
FLK_RECORD(kNetResult, kNetResultFields, kNetSignalResultSize, kNetSignalResultSize, 4, 4);
constexpr RecordPolicy kNetResultPolicy = Len32Policy("ConvertNetSignalResult");

// The address block of the device records: three address pairs and a port.
constexpr FieldDesc kAddrBlockFields[] = {
    fld::ConstApi(0, 4, 464),      fld::Byte(0, 4),          fld::IpPair(4, 8, false),  fld::IpPair(28, 152, false),
    fld::IpPair(52, 296, false),   fld::U16(76, 440),        fld::U32Raw(78, 442),      fld::U16Raw(82, 446),
};
FLK_RECORD(kAddrBlock, kAddrBlockFields, 104, 464, 0, 0);
// In the API the two address blocks follow each other without a gap: 64 + 464 = 528 and 528 + 464
// = 992, where the text starts. The range from 320 on the wire and 1040 in the API depends on the
// kind at byte 14, so ConvertVCSDevInfo fills it afterwards.
constexpr FieldDesc kDevInfoFields[] = {
    fld::U32(4, 4),
    fld::U32(8, 8),
    fld::Bytes(12, 12, 3),
    fld::Bytes(32, 32, 32),
    // Read only: the second block's nominal 104 bytes reach past the text at 272.
    fld::OneWay(fld::Nested(68, 64, &kAddrBlock, 1, 104, 464), DIR_GET),
    fld::OneWay(fld::Nested(172, 528, &kAddrBlock, 1, 104, 464), DIR_GET),
    fld::Bytes(272, 992, 48),
    fld::U32(1728, 2448),
};
FLK_RECORD(kDevInfo, kDevInfoFields, kVCSDevInfoWire, kVCSDevInfoApi, 4, 4);
constexpr RecordPolicy kDevInfoPolicy = Len32Policy("ConvertVCSDevInfo");
constexpr FieldDesc kDevChanFields[] = {fld::Byte(4, 4), fld::Bytes(8, 8, 36), fld::U16(44, 44), fld::U16(46, 46)};
FLK_RECORD(kDevChan, kDevChanFields, 88, 88, 4, 4);
// Carries the device record's name, so a refused channel is reported under ConvertVCSDevInfo.
constexpr RecordPolicy kDevChanPolicy = Len32Policy("ConvertVCSDevInfo");

// Turns four bytes round in place, 01 02 03 04 into 04 03 02 01; a second call restores them.
void Reverse4(uint8_t* p)
{
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

// The stream source inside a signal record, its two address words in network
// order on the wire. The caller's bytes are never changed: the source is
// converted through a copy.
int SignalSource(uint8_t* wire252, uint8_t* api492, int direction, bool forceHead)
{
    // The two words are turned round in their wire form, so it happens before the converter when
    // reading and after it when sending.
    if (direction != 0) {
        uint8_t w[kDynamicDecodeV30Wire];
        std::memcpy(w, wire252, sizeof w);
        // Writes the expected size into the copy, so the converter does not depend on what the
        // source's own head holds. Net signal records ask for this; input signals do not and must
        // carry a proper head.
        if (forceHead) {
            PutBe32(w, kDynamicDecodeV30Wire);
        }
        Reverse4(w + 8);
        Reverse4(w + 104);
        return ConvertDynamicDecodeV30(WireSpan{w, sizeof w}, ApiSpan{api492, kDynamicDecodeV30Api}, direction);
    }
    uint8_t a[kDynamicDecodeV30Api];
    std::memcpy(a, api492, sizeof a);
    if (forceHead) {
        PutHost<uint32_t>(a, kDynamicDecodeV30Api);
    }
    // On failure the function leaves before the words are turned round, so the wire bytes are not
    // usable.
    if (ConvertDynamicDecodeV30(WireSpan{wire252, kDynamicDecodeV30Wire}, ApiSpan{a, sizeof a}, direction) != 0) {
        return -1;
    }
    Reverse4(wire252 + 8);
    Reverse4(wire252 + 104);
    return 0;
}

} // namespace

int ConvertWinCfg(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kWin, kWinPolicy, wire, api, direction);
}

int ConvertInputSignalInfo(WireSpan wire, ApiSpan api, int direction)
{
    // The record goes first because SignalSource takes bare pointers and checks no length; it
    // relies on the sizes having been accepted here.
    if (ConvertRecord(kInput, kInputPolicy, wire, api, direction) != 0) {
        return -1;
    }
    return SignalSource(wire.p + 48, api.p + 48, direction, false);
}

int ConvertInputSignalList(WireSpan wire, ApiSpan api, int direction)
{
    if (direction == 0) {
        return -1;
    }
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer("ConvertInputSignalList");
    }
    // The length test comes first, so the head is read only when the whole list is there. The
    // error call repeats that care and reports the length itself below 4 bytes.
    if (wire.n < kInputSignalListWire || GetBe32(wire.p) != kInputSignalListWire) {
        return ConvFail("ConvertInputSignalList", FLK_ERR_VERSION_MISMATCH, "size", wire.n < 4 ? wire.n : GetBe32(wire.p));
    }
    if (api.cap < kInputSignalListApi) {
        return ConvFail("ConvertInputSignalList", FLK_ERR_PARAMETER, "size", api.cap);
    }
    std::memset(api.p, 0, kInputSignalListApi);
    PutHost<uint32_t>(api.p, kInputSignalListApi);
    // The signals follow the 4-byte size word. With 344 wire bytes each they end at 4 + 224 * 344
    // = 77060, and with 584 API bytes at 4 + 224 * 584 = 130820, the two offsets of the final
    // copy.
    for (uint32_t i = 0; i < 224; ++i) {
        if (ConvertInputSignalInfo(WireSpan{wire.p + 4 + kInputSignalWire * i, kInputSignalWire},
                                   ApiSpan{api.p + 4 + kInputSignalApi * i, kInputSignalApi}, direction) != 0) {
            // One refused signal fails the whole list, though the size word and the signals before
            // it are already written.
            return -1;
        }
    }
    // These four bytes keep their order, unlike the size word.
    std::memcpy(api.p + 130820, wire.p + 77060, 4);
    return 0;
}

int ConvertPlanCfg(WireSpan wire, ApiSpan api, int direction)
{
    if (ConvertRecord(kPlan, kPlanPolicy, wire, api, direction) != 0) {
        return -1;
    }
    // The kind is taken from the source side. It selects the second pass, which adds the range the
    // common table skips; any kind other than 2 or 3 has just the common fields.
    const uint8_t kind = direction != 0 ? wire.p[5] : api.p[5];
    if (kind == 2) {
        return RunFields(kPlanKind2, wire.p, api.p, direction);
    }
    if (kind == 3) {
        return RunFields(kPlanKind3, wire.p, api.p, direction);
    }
    return 0;
}

int ConvertScreenCtrl(WireSpan wire, ApiSpan api, int direction)
{
    if (direction != 0) {
        return -1;   // only sent
    }
    if (ConvertRecord(kScreenCtrl, kScreenCtrlPolicy, wire, api, direction) != 0) {
        return -1;
    }
    // Bytes 12 and 13 are sent only with commands that use them: 3 sends byte 12, while 4 and 5
    // send both. With other commands they stay as the whole-record clearing left them, so a
    // caller's leftover values do not go out.
    const uint32_t command = GetHost<uint32_t>(api.p + 4);
    if (command == 3 || command == 4 || command == 5) {
        wire.p[12] = api.p[12];
    }
    if (command == 4 || command == 5) {
        wire.p[13] = api.p[13];
    }
    return 0;
}

int ConvertScreenInputStatus(WireSpan wire, ApiSpan api, int direction)
{
    if (direction == 0) {
        return -1;
    }
    return ConvertRecord(kScreenStatus, kScreenStatusPolicy, wire, api, direction);
}

// Converts count records in a row, in either direction. A count of 0 succeeds once both pointers
// are set, and a failure leaves the earlier records converted.
int ConvertNetSignalCfg(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer("ConvertNetSignalCfg");
    }
    const uint64_t n = count;
    if (wire.n < n * kNetSignalWire || api.cap < n * kNetSignalApi) {
        // The direction alone picks the error and the reported length: 6 with the wire length when
        // reading, 17 with the API capacity when sending, whichever side was too short.
        return ConvFail("ConvertNetSignalCfg", direction != 0 ? 6 : 17, "size", direction != 0 ? wire.n : api.cap);
    }
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t* w = wire.p + kNetSignalWire * i;
        uint8_t* a = api.p + kNetSignalApi * i;
        // The source is converted only after its record has been accepted, with its head forced to
        // the expected size.
        if (ConvertRecord(kNetSignal, kNetSignalPolicy, WireSpan{w, kNetSignalWire}, ApiSpan{a, kNetSignalApi},
                          direction) != 0 ||
            SignalSource(w + 36, a + 36, direction, true) != 0) {
            return -1;
        }
    }
    return 0;
}

int ConvertNetSignalResult(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kNetResult, kNetResultPolicy, wire, api, direction);
}

int ConvertVCSDevInfo(WireSpan wire, ApiSpan api, int direction)
{
    if (direction == 0) {
        return -1;
    }
    if (ConvertRecord(kDevInfo, kDevInfoPolicy, wire, api, direction) != 0) {
        return -1;
    }
    // This byte decides what lies at 320: nothing to convert for 4, one net signal record for 5,
    // and sixteen channels for every other value.
    const uint8_t kind = wire.p[14];
    if (kind == 4) {
        return 0;
    }
    if (kind == 5) {
        return ConvertNetSignalCfg(1, WireSpan{wire.p + 320, kNetSignalWire}, ApiSpan{api.p + 1040, kNetSignalApi},
                                   direction);
    }
    // Sixteen channels of 88 bytes take 1408, so they end at 1728 on the wire and 2448 in the API,
    // where the record's last word stands. Each channel is a record with its own size head, and
    // one refused channel fails the call.
    for (uint32_t i = 0; i < 16; ++i) {
        if (ConvertRecord(kDevChan, kDevChanPolicy, WireSpan{wire.p + 320 + 88 * i, 88},
                          ApiSpan{api.p + 1040 + 88 * i, 88}, direction) != 0) {
            return -1;
        }
    }
    return 0;
}
