// The records of the matrix-decode calls and the dispatch by conversion type.
// Addresses travel as the decoder's IPv4 word (the last part in the first byte),
// which is the host-order form of the shared address converters.
#include "module/config/decoder/ConvertDecoderMatrixParam.h"

#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// Twelve 32-bit words in a row, four bytes apart on both sides, so a run takes 48 bytes. In 4172,
// for example, it goes from wire 64 to 112 and from API 76 to 124, which is where the next field
// starts. Each word is turned on its own; a plain byte copy of the 48 bytes would keep the wrong
// order.
constexpr FieldDesc Twelve32(uint32_t w, uint32_t a) { return fld::Repeat(fld::U32(w, a), 12, 4, 4); }

// 4112: four outputs of four links each.
constexpr FieldDesc kDecLinkFields[] = {
    fld::Ipv4Host(0, 0),   fld::U16(4, 16), fld::Bytes(8, 18, 32), fld::Bytes(40, 50, 16),
    fld::Byte(6, 66),      fld::Byte(7, 67), fld::Byte(56, 68),
};
// The two sides order the link differently: the API puts the single bytes last, at 66 to 68, while
// the wire has them at 6, 7 and 56. A field added on one side therefore can't be placed by a fixed
// shift. Wire bytes 57 to 71 have no field.
FLK_RECORD(kDecLink, kDecLinkFields, 72, 70, 0, 0);

constexpr FieldDesc kDecOutputFields[] = {
    fld::Byte(0, 0),
    fld::Byte(1, 282),
    fld::Byte(2, 283),
    fld::Nested(4, 2, &kDecLink, 4, 72, 70),
};
// The links start at wire 4 but API 2, and the bytes at wire 1 and 2 go behind them in the API.
// Four links of 70 bytes end at 2 + 280 = 282, just where the first of those bytes lands.
FLK_RECORD(kDecOutput, kDecOutputFields, 308, 284, 0, 0);

constexpr FieldDesc kDecInfoFields[] = {
    fld::U32(4, 4),
    fld::Nested(8, 8, &kDecOutput, 4, 308, 284),
};
// The API side is filled exactly, 8 + 4 * 284 = 1144. The wire side ends its outputs at 8 + 4 *
// 308 = 1240, so the last 16 of its 1256 bytes have no field.
FLK_RECORD(kDecInfo, kDecInfoFields, kDecInfoWire, kDecInfoApi, 4, 4);

// 4115: one link on its own, without a head.
FLK_RECORD(kDecSpecialCon, kDecLinkFields, kDecSpecialConWire, kDecSpecialConApi, 0, 0);
// Written out instead of using Len32Policy because the link has its address at offset 0, where the
// other records keep their length word. A length head here would collide with that address.
constexpr RecordPolicy kDecSpecialConPolicy{"ConvertDecSpecialCon", HeadForm::None, HeadCompare::Equal,
                                            ApiSizeRule::LeaveZero, ClearRule::Whole, 6, 17, false};

// 4113
constexpr FieldDesc kDecPortFields[] = {
    fld::U32(0, 0),
    fld::Ipv4Host(4, 4),
    fld::U16(8, 20),
    fld::U16(10, 22),
};
// The address takes 4 bytes on the wire and 16 in the API, so every field behind it sits 12 bytes
// further on in the API: 8 becomes 20 and 10 becomes 22. The same shift of 12 holds in 4114, 4116,
// 4160, 4170 and 4172.
FLK_RECORD(kDecPort, kDecPortFields, 16, 28, 0, 0);
constexpr FieldDesc kDecTransPortFields[] = {fld::Nested(4, 4, &kDecPort, 2, 16, 28)};
FLK_RECORD(kDecTransPort, kDecTransPortFields, kDecTransPortWire, kDecTransPortApi, 4, 4);

// 4114: the kind is the 16-bit value at wire 10 / API 22.
constexpr FieldDesc kPlayBackCtrlFields[] = {
    fld::Ipv4Host(4, 4),
    fld::U16(8, 20),
    fld::U16(10, 22),
};
// Only the part common to all kinds. What lies from wire 12 / API 24 on depends on the kind and is
// left to the two tables below.
FLK_RECORD(kPlayBackCtrl, kPlayBackCtrlFields, kDecPlayBackCtrlWire, kDecPlayBackCtrlApi, 4, 4);
constexpr FieldDesc kPlayBackByNameFields[] = {fld::Bytes(12, 24, 100)};
// The arm tables count their offsets from the start of the whole record, so they declare the full
// record sizes and are run on the same pointers as the common part.
FLK_RECORD(kPlayBackByName, kPlayBackByNameFields, kDecPlayBackCtrlWire, kDecPlayBackCtrlApi, 4, 4);
constexpr FieldDesc kPlayBackByTimeFields[] = {
    fld::U32(12, 24),
    fld::Bytes(16, 28, 32),
    fld::Bytes(48, 60, 16),
    Twelve32(64, 76),
};
// Shares its bytes with the by-name arm, so just one of the two may run on a record. The by-name
// arm copies 100 bytes as they are, while this one has to turn the word at 12 and the twelve at
// 64.
FLK_RECORD(kPlayBackByTime, kPlayBackByTimeFields, kDecPlayBackCtrlWire, kDecPlayBackCtrlApi, 4, 4);

// 4116: four link states, each with a 32-bit kind at its start.
constexpr FieldDesc kLinkStateFields[] = {
    fld::U32(0, 0), fld::Ipv4Host(4, 4), fld::U16(8, 20), fld::Byte(10, 22), fld::Byte(11, 23), fld::U32(12, 24),
};
// Covers the first 16 wire bytes and 28 API bytes of a link. The three arms below overlap each
// other behind that, and their offsets count from the start of the link, not of the whole record.
FLK_RECORD(kLinkState, kLinkStateFields, 116, 128, 0, 0);
constexpr FieldDesc kLinkStateStreamFields[] = {fld::Bytes(16, 28, 32), fld::Bytes(48, 60, 16)};
FLK_RECORD(kLinkStateStream, kLinkStateStreamFields, 116, 128, 0, 0);
constexpr FieldDesc kLinkStateNameFields[] = {fld::Bytes(16, 28, 100)};
FLK_RECORD(kLinkStateName, kLinkStateNameFields, 116, 128, 0, 0);
constexpr FieldDesc kLinkStateTimeFields[] = {
    fld::U32(16, 28),
    fld::Bytes(20, 32, 32),
    fld::Bytes(52, 64, 16),
    Twelve32(68, 80),
};
FLK_RECORD(kLinkStateTime, kLinkStateTimeFields, 116, 128, 0, 0);
constexpr FieldDesc kCurLinkStatusFields[] = {fld::Nested(4, 4, &kLinkState, 4, 116, 128)};
FLK_RECORD(kCurLinkStatus, kCurLinkStatusFields, kDecCurLinkStatusWire, kDecCurLinkStatusApi, 4, 4);

// 4160
constexpr FieldDesc kDynamicDecodeFields[] = {
    fld::Ipv4Host(4, 4), fld::U16(8, 20),       fld::Byte(10, 22),      fld::Byte(11, 23),     fld::Byte(12, 24),
    fld::U16Raw(13, 25), fld::Byte(15, 27),     fld::Bytes(16, 28, 32), fld::Bytes(48, 60, 16),
};
FLK_RECORD(kDynamicDecode, kDynamicDecodeFields, kDynamicDecodeWire, kDynamicDecodeApi, 4, 4);

// 4168
constexpr FieldDesc kDecCfg4168Fields[] = {fld::U16(4, 4), fld::U16(6, 6), fld::Bytes(8, 8, 24)};
// Both sides have the same layout, so apart from the head only the byte order of the two 16-bit
// values differs.
FLK_RECORD(kDecCfg4168, kDecCfg4168Fields, kDecCfg4168Size, kDecCfg4168Size, 4, 4);

// 4169: the channel index at 4 counts from 1 on the wire and from 0 in the API;
// the converter moves it after the fields.
constexpr FieldDesc kDecChanStatusFields[] = {fld::U32(4, 4), fld::U32(8, 8), fld::Bytes(12, 12, 64)};
FLK_RECORD(kDecChanStatus, kDecChanStatusFields, kDecChanStatusSize, kDecChanStatusSize, 4, 4);

// 4170: the byte at 12 is only read.
constexpr FieldDesc kDecChanInfoFields[] = {
    fld::Ipv4Host(4, 4),
    fld::U16(8, 20),
    fld::Byte(10, 22),
    fld::Byte(11, 23),
    fld::OneWay(fld::Byte(12, 24), DIR_GET),
    fld::U16Raw(13, 25),
    fld::Byte(15, 27),
    fld::Bytes(16, 28, 32),
    fld::Bytes(48, 60, 16),
    fld::U32(64, 76),
    Twelve32(68, 80),
    fld::Bytes(116, 128, 128),
};
FLK_RECORD(kDecChanInfo, kDecChanInfoFields, kDecChanInfoWire, kDecChanInfoApi, 4, 4);

// 4172
constexpr FieldDesc kRemotePlayFields[] = {
    fld::Ipv4Host(4, 4),    fld::U16(8, 20),  fld::Byte(10, 22), fld::Byte(11, 23), fld::Bytes(12, 24, 32),
    fld::Bytes(44, 56, 16), fld::U32(60, 72), Twelve32(64, 76),  fld::Bytes(112, 124, 128),
};
FLK_RECORD(kRemotePlay, kRemotePlayFields, kRemotePlayWire, kRemotePlayApi, 4, 4);

// 4253
constexpr FieldDesc kRemotePlayV41Fields[] = {
    fld::IpPair(4, 4, true), fld::U16(28, 148),       fld::Byte(30, 150),       fld::Byte(31, 151),
    fld::Bytes(32, 152, 32), fld::Bytes(64, 184, 16), fld::U32(80, 200),        Twelve32(84, 204),
    fld::Bytes(132, 252, 128), fld::Bytes(260, 380, 64),
};
// The address pair takes 24 bytes on the wire (4 to 28) and 144 in the API (4 to 148), so
// everything behind it is shifted by 120. The last field ends at 260 + 64 = 324 and 380 + 64 =
// 444, the two record sizes.
FLK_RECORD(kRemotePlayV41, kRemotePlayV41Fields, kRemotePlayV41Wire, kRemotePlayV41Api, 4, 4);

// 4352: the V30 stream source. Wire 12-31 and API 24-151 are not carried.
constexpr FieldDesc kDynamicDecodeV30Fields[] = {
    fld::Byte(4, 4),          fld::U16Raw(5, 5),        fld::Byte(7, 7),          fld::Ipv4Host(8, 8),
    fld::U16(32, 152),        fld::Byte(34, 154),       fld::Bytes(35, 155, 68),  fld::Byte(103, 223),
    fld::IpPair(104, 224, true), fld::U16(128, 368),    fld::Bytes(130, 370, 5),  fld::Byte(137, 377),
    fld::U16Raw(138, 378),    fld::Bytes(140, 380, 96), fld::Bytes(236, 476, 16),
};
// There are two address areas, each 120 bytes longer in the API. The shift is 0 up to the first,
// 120 between them (32 to 152) and 240 after the second (128 to 368).
FLK_RECORD(kDynamicDecodeV30, kDynamicDecodeV30Fields, kDynamicDecodeV30Wire, kDynamicDecodeV30Api, 4, 4);

// 4353
constexpr FieldDesc kDecChanInfoV30Fields[] = {
    fld::Byte(4, 4),           fld::Ipv4Host(8, 8),       fld::U16(32, 152),        fld::Byte(34, 154),
    fld::Ipv4Host(104, 224),   fld::U16(128, 368),        fld::Bytes(130, 370, 7),  fld::U16Raw(138, 378),
    fld::Bytes(140, 380, 64),  fld::Bytes(204, 444, 32),  fld::Bytes(236, 476, 16), fld::U32(252, 492),
    Twelve32(256, 496),        fld::Bytes(304, 544, 128), fld::U32(432, 672),       fld::U16(436, 676),
    fld::U16(438, 678),        fld::Ipv4Host(440, 680),   fld::Byte(464, 824),      fld::Bytes(467, 825, 4),
    fld::Byte(471, 829),       fld::Bytes(472, 832, 32),
};
// A third address at 440 / 680 raises the shift from 240 to 360, as in 464 to 824. The bytes at
// wire 467 to 471 break that pattern with a shift of 358, so take their offsets from the table and
// don't compute them.
FLK_RECORD(kDecChanInfoV30, kDecChanInfoV30Fields, kDecChanInfoV30Wire, kDecChanInfoV30Api, 4, 4);

// 4354
constexpr FieldDesc kDynamicDecodeExFields[] = {
    fld::U32Raw(4, 4),         fld::Byte(8, 8),           fld::Ipv4Host(12, 12),    fld::U16(36, 156),
    fld::Byte(38, 158),        fld::Ipv4Host(108, 228),   fld::U16(132, 372),       fld::Bytes(134, 374, 4),
    fld::U16Raw(142, 382),     fld::Bytes(208, 448, 32),  fld::Bytes(240, 480, 16), fld::Bytes(256, 496, 128),
};
// The same two address areas as in V30, but starting 4 bytes later, at 12 and 108. Offsets can't
// be copied from one table to the other.
FLK_RECORD(kDynamicDecodeEx, kDynamicDecodeExFields, kDynamicDecodeExWire, kDynamicDecodeExApi, 4, 4);

// These policies differ only in the converter's name. They fit records with a 32-bit length word
// at 0, which is why the field tables used with them start at 4 or later.
constexpr RecordPolicy kDecInfoPolicy = Len32Policy("ConvertDecInfo");
constexpr RecordPolicy kDecTransPortPolicy = Len32Policy("ConvertDecTransPort");
constexpr RecordPolicy kPlayBackCtrlPolicy = Len32Policy("ConvertDecPlayBackCtrl");
constexpr RecordPolicy kCurLinkStatusPolicy = Len32Policy("ConvertDecCurLinkStatus");
constexpr RecordPolicy kDynamicDecodePolicy = Len32Policy("ConvertDynamicDecode");
constexpr RecordPolicy kDecCfg4168Policy = Len32Policy("ConvertDecCfg4168");
constexpr RecordPolicy kDecChanStatusPolicy = Len32Policy("ConvertDecChanStatus");
constexpr RecordPolicy kDecChanInfoPolicy = Len32Policy("ConvertDecChanInfo");
constexpr RecordPolicy kRemotePlayPolicy = Len32Policy("ConvertRemotePlay");
constexpr RecordPolicy kRemotePlayV41Policy = Len32Policy("ConvertRemotePlayV41Cfg");
constexpr RecordPolicy kDynamicDecodeV30Policy = Len32Policy("ConvertDynamicDecodeV30");
constexpr RecordPolicy kDecChanInfoV30Policy = Len32Policy("ConvertDecChanInfoV30");
constexpr RecordPolicy kDynamicDecodeExPolicy = Len32Policy("ConvertDynamicDecodeEx");

// The kind of a record whose arm depends on a word: read from the record being
// converted (the wire on a get, the API record on a set).
uint32_t KindWord(const uint8_t* w, const uint8_t* a, int direction, uint32_t width)
{
    if (direction == CONV_WIRE_TO_API) {
        // Any width other than 2 is read as 32 bits; the callers pass 2 or 4.
        return width == 2 ? GetBe16(w) : GetBe32(w);
    }
    return width == 2 ? GetHost<uint16_t>(a) : GetHost<uint32_t>(a);
}

} // namespace

int ConvertDecInfo(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kDecInfo, kDecInfoPolicy, wire, api, direction);
}

int ConvertDecTransPort(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kDecTransPort, kDecTransPortPolicy, wire, api, direction);
}

int ConvertDecPlayBackCtrl(WireSpan wire, ApiSpan api, int direction)
{
    // The common fields go first, and a failure returns before either buffer is read for the kind.
    if (ConvertRecord(kPlayBackCtrl, kPlayBackCtrlPolicy, wire, api, direction) != 0) {
        return -1;
    }
    const uint32_t kind = KindWord(wire.p + 10, api.p + 22, direction, 2);
    if (kind == 1) {
        return RunFields(kPlayBackByName, wire.p, api.p, direction);
    }
    if (kind == 2) {
        return RunFields(kPlayBackByTime, wire.p, api.p, direction);
    }
    // A kind other than 1 or 2 is not an error: the address, the 16-bit values and the head are
    // converted, and the rest gets no arm.
    return 0;
}

int ConvertDecSpecialCon(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kDecSpecialCon, kDecSpecialConPolicy, wire, api, direction);
}

int ConvertDecCurLinkStatus(WireSpan wire, ApiSpan api, int direction)
{
    if (ConvertRecord(kCurLinkStatus, kCurLinkStatusPolicy, wire, api, direction) != 0) {
        return -1;
    }
    // Each link picks its arm by its own kind, so one record can mix them. The last link starts at
    // wire 4 + 348 = 352 and API 4 + 384 = 388, and ends at 468 and 516, the record sizes.
    for (uint32_t i = 0; i < 4; ++i) {
        uint8_t* w = wire.p + 4 + 116 * i;
        uint8_t* a = api.p + 4 + 128 * i;
        const uint32_t kind = KindWord(w, a, direction, 4);
        // Kinds 1 and 2 share one layout. For any other kind outside 1 to 4 the arm stays null and
        // the link keeps only its common fields.
        const RecordDesc* arm = kind == 1 || kind == 2 ? &kLinkStateStream
                                : kind == 3            ? &kLinkStateName
                                : kind == 4            ? &kLinkStateTime
                                                       : nullptr;
        // A failing arm stops the loop, so links already converted stay in the destination
        // although the call returns -1.
        if (arm != nullptr && RunFields(*arm, w, a, direction) != 0) {
            return -1;
        }
    }
    return 0;
}

int ConvertDynamicDecode(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kDynamicDecode, kDynamicDecodePolicy, wire, api, direction);
}

int ConvertDecCfg4168(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kDecCfg4168, kDecCfg4168Policy, wire, api, direction);
}

int ConvertDecChanStatus(WireSpan wire, ApiSpan api, int direction)
{
    if (ConvertRecord(kDecChanStatus, kDecChanStatusPolicy, wire, api, direction) != 0) {
        return -1;
    }
    if (direction == CONV_WIRE_TO_API) {
        // Must run after the fields, which have just stored the wire value here in host order.
        // Wire channel 1 becomes 0; the arithmetic is unsigned, so a wire 0 becomes 0xFFFFFFFF.
        PutHost<uint32_t>(api.p + 4, GetHost<uint32_t>(api.p + 4) - 1);
    } else {
        // The step is applied to the wire copy, so the caller's API record keeps its index. API
        // channel 0 goes out as 1.
        PutBe32(wire.p + 4, GetBe32(wire.p + 4) + 1);
    }
    return 0;
}

int ConvertDecChanInfo(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kDecChanInfo, kDecChanInfoPolicy, wire, api, direction);
}

int ConvertRemotePlay(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kRemotePlay, kRemotePlayPolicy, wire, api, direction);
}

int ConvertRemotePlayV41Cfg(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kRemotePlayV41, kRemotePlayV41Policy, wire, api, direction);
}

int ConvertDynamicDecodeV30(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kDynamicDecodeV30, kDynamicDecodeV30Policy, wire, api, direction);
}

int ConvertDecChanInfoV30(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kDecChanInfoV30, kDecChanInfoV30Policy, wire, api, direction);
}

int ConvertDynamicDecodeEx(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kDynamicDecodeEx, kDynamicDecodeExPolicy, wire, api, direction);
}

int ConvertDecoderCmdParam(uint32_t type, WireSpan wire, ApiSpan api, int direction, uint32_t /*extra*/)
{
    // The type only selects the converter. The spans and direction are handed on untouched, and
    // the converter's result is returned as it is.
    switch (type) {
    case DEC_CONV_DEC_INFO:
        return ConvertDecInfo(wire, api, direction);
    case DEC_CONV_TRANS_PORT:
        return ConvertDecTransPort(wire, api, direction);
    case DEC_CONV_PLAYBACK_CTRL:
        return ConvertDecPlayBackCtrl(wire, api, direction);
    case DEC_CONV_SPECIAL_CON:
        return ConvertDecSpecialCon(wire, api, direction);
    case DEC_CONV_CUR_LINK_STATUS:
        return ConvertDecCurLinkStatus(wire, api, direction);
    case DEC_CONV_DYNAMIC_DECODE:
        return ConvertDynamicDecode(wire, api, direction);
    case DEC_CONV_CFG_4168:
        return ConvertDecCfg4168(wire, api, direction);
    case DEC_CONV_CHAN_STATUS:
        return ConvertDecChanStatus(wire, api, direction);
    case DEC_CONV_CHAN_INFO:
        return ConvertDecChanInfo(wire, api, direction);
    case DEC_CONV_REMOTE_PLAY:
        return ConvertRemotePlay(wire, api, direction);
    case DEC_CONV_REMOTE_PLAY_V41:
        return ConvertRemotePlayV41Cfg(wire, api, direction);
    case DEC_CONV_DYNAMIC_DECODE_V30:
        return ConvertDynamicDecodeV30(wire, api, direction);
    case DEC_CONV_CHAN_INFO_V30:
        return ConvertDecChanInfoV30(wire, api, direction);
    case DEC_CONV_DYNAMIC_DECODE_EX:
        return ConvertDynamicDecodeEx(wire, api, direction);
    case DEC_CONV_DYNAMIC_DECODE_V41:
        return ConvertDynamicDecodeV41(wire, api, direction);
    case DEC_CONV_LOOP_GET_V41:
    // Both loop types lead to one converter. The way is set by direction alone, so the caller has
    // to pass the direction that goes with the type.
    case DEC_CONV_LOOP_SET_V41:
        return ConvertLoopDecChanInfoV41(wire, api, direction);
    case DEC_CONV_CHAN_INFO_V41:
        return ConvertDecChanInfoV41(wire, api, direction);
    default:
        return -1;
    }
}
