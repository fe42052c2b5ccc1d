// The older matrix records converted through ConvertMatrixParam.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/device/NetworkCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/matrix/MatrixCfg.h"

namespace {

// The record travels whole; the policy's head and these numbers are turned after the copy.
constexpr FieldDesc kCfg411Fields[] = {
    fld::Bytes(4, 4, 8), fld::U32(12, 12), fld::Bytes(16, 16, 1200), fld::U16(1216, 1216), fld::U16(1218, 1218),
    fld::Bytes(1220, 1220, 12),
};
// The fields cover the record without a gap: 4 + 8 = 12, 16 + 1200 = 1216 and 1220 + 12 = 1232. A
// changed length must keep these sums.
FLK_RECORD(kCfg411, kCfg411Fields, 1232, 1232, 4, 4);
constexpr RecordPolicy kCfg411Policy = Len32Policy("ConvertMatrixCfg411");

// The repeat stands for six 16-bit numbers at 8, 10 and so on up to 18, two bytes apart on both
// sides. It ends at 20, where the closing byte run starts.
constexpr FieldDesc kCfg501Fields[] = {
    fld::Bytes(4, 4, 4), fld::Repeat(fld::U16(8, 8), 6, 2, 2), fld::Bytes(20, 20, 20),
};
// Record 502 holds 32 of these as its entries, so the size of 40 is also the stride of the loop
// there.
FLK_RECORD(kCfg501, kCfg501Fields, 40, 40, 4, 4);
constexpr RecordPolicy kCfg501Policy = Len32Policy("ConvertMatrixCfg501");

// Policy for records that open with a 32-bit length which must match exactly. The users differ in
// their error numbers: 554 gives 17 both ways, the others here give 6 both ways.
constexpr RecordPolicy Head(const char* name, uint8_t getError, uint8_t setError)
{
    return RecordPolicy{name, HeadForm::Len32, HeadCompare::Equal, ApiSizeRule::ApiSize, ClearRule::Whole,
                        getError, setError, true};
}
// Policy for the records whose converters take a record version. A bad get is error 6, a bad set
// error 17.
constexpr RecordPolicy Versioned16(const char* name)
{
    return RecordPolicy{name, HeadForm::Versioned, HeadCompare::AtLeast16, ApiSizeRule::ApiSize, ClearRule::Whole,
                        6, 17, true};
}

// 405: two network records and a tail.
constexpr FieldDesc kCfg405Fields[] = {fld::Byte(988, 3916), fld::Bytes(989, 3917, 63)};
// The table starts behind the two network records: 4 + 2 * 492 = 988 on the wire and 4 + 2 * 1956
// = 3916 in the API form. ConvertMatrixCfg405 fills the space before that itself.
FLK_RECORD(kCfg405, kCfg405Fields, 1052, 3980, 4, 4);
constexpr RecordPolicy kCfg405Policy = Len32Policy("ConvertMatrixCfg405");

// 406: two channel blocks and 16 groups; flag runs of 96 bits.
constexpr FieldDesc kCfg406GroupFields[] = {fld::U32(0, 0), fld::Flags(4, 4, 96)};
// The 96 flags take one byte each in the API form, so 4 + 96 = 100. On the wire they need 12
// bytes, which leaves the last 4 of the 20 without a field.
FLK_RECORD(kCfg406Group, kCfg406GroupFields, 20, 100, 0, 0);
// Each flag run widens the API form, so the two offsets drift apart: 20 and 20 before the first
// run, 36 and 116 after it. The nested groups end at 572 + 16 * 20 = 892 and 732 + 16 * 100 =
// 2332, where the last byte run begins.
constexpr FieldDesc kCfg406Fields[] = {
    fld::Bytes(4, 4, 4),          fld::U32(8, 8),            fld::U32(12, 12),         fld::U32(16, 16),
    fld::Flags(20, 20, 96),       fld::Bytes(36, 116, 224),  fld::Bytes(260, 340, 32), fld::Bytes(292, 372, 4),
    fld::U32(296, 376),           fld::Flags(300, 380, 96),  fld::Bytes(316, 476, 224), fld::Bytes(540, 700, 32),
    fld::Nested(572, 732, &kCfg406Group, 16, 20, 100),      fld::Bytes(892, 2332, 32),
};
FLK_RECORD(kCfg406, kCfg406Fields, 924, 2364, 4, 4);
constexpr RecordPolicy kCfg406Policy = Len32Policy("ConvertMatrixCfg406");

constexpr FieldDesc kCfg418Fields[] = {fld::Bytes(4, 4, 24)};
FLK_RECORD(kCfg418, kCfg418Fields, 28, 28, 4, 4);
constexpr RecordPolicy kCfg418Policy = Len32Policy("ConvertMatrixCfg418");

constexpr FieldDesc kCfg550Fields[] = {
    fld::U16(4, 4), fld::U16(6, 6), fld::Bytes(8, 8, 4), fld::U16(12, 12), fld::U16(14, 14), fld::Bytes(16, 16, 20),
};
FLK_RECORD(kCfg550, kCfg550Fields, 36, 36, 4, 4);
constexpr RecordPolicy kCfg550Policy = Len32Policy("ConvertMatrixCfg550");

// The byte run ends at 4 + 29 = 33, so the 16-bit field sits at an odd offset. Do not lay a plain
// struct over this record, since normal alignment would move that field to 34.
constexpr FieldDesc kCfg552Fields[] = {fld::Bytes(4, 4, 29), fld::U16Raw(33, 33), fld::Byte(35, 35)};
FLK_RECORD(kCfg552, kCfg552Fields, 36, 36, 4, 4);
constexpr RecordPolicy kCfg552Policy = Len32Policy("ConvertMatrixCfg552");

constexpr FieldDesc kCfg553Fields[] = {fld::U32Raw(4, 4), fld::U32Raw(8, 8), fld::Bytes(12, 12, 32)};
FLK_RECORD(kCfg553, kCfg553Fields, 44, 44, 4, 4);
constexpr RecordPolicy kCfg553Policy = Len32Policy("ConvertMatrixCfg553");

// The address pair takes 24 bytes on the wire and 144 in the API form, which is why the number
// after it is at 40 on one side and at 160 on the other.
constexpr FieldDesc kCfg554Fields[] = {
    fld::Byte(4, 4), fld::U32(8, 8), fld::U32(12, 12), fld::IpPair(16, 16, false), fld::U16(40, 160),
};
FLK_RECORD(kCfg554, kCfg554Fields, 56, 176, 4, 4);
constexpr RecordPolicy kCfg554Policy = Head("ConvertMatrixCfg554", 17, 17);

// 1151: only the bytes named are cleared, the others of the target stay.
constexpr FieldDesc kCfg1151Fields[] = {
    fld::Byte(4, 4),       fld::IpPair(8, 8, false), fld::U16(32, 152),       fld::U16(34, 154),
    fld::Bytes(36, 156, 32), fld::Bytes(68, 188, 32),
};
FLK_RECORD(kCfg1151, kCfg1151Fields, 132, 252, 4, 4);
// ClearRule::Nothing hands the clearing to ConvertMatrixCfg1151, which zeroes chosen bytes after
// the fields are done.
constexpr RecordPolicy kCfg1151Policy{"ConvertMatrixCfg1151", HeadForm::Len32, HeadCompare::Equal,
                                      ApiSizeRule::ApiSize, ClearRule::Nothing, 6, 6, true};

// The fields end at 12 + 256 = 268 of 332 bytes. Byte 11 and the last 64 bytes have no entry, so
// their contents are not carried across.
constexpr FieldDesc kCfg1713Fields[] = {fld::U32(4, 4), fld::U16(8, 8), fld::Byte(10, 10), fld::Bytes(12, 12, 256)};
FLK_RECORD(kCfg1713, kCfg1713Fields, 332, 332, 4, 4);
constexpr RecordPolicy kCfg1713Policy = Head("ConvertMatrixCfg1713", 6, 6);

constexpr FieldDesc kCfg1714Fields[] = {fld::U32(4, 4)};
FLK_RECORD(kCfg1714, kCfg1714Fields, 72, 72, 4, 4);
constexpr RecordPolicy kCfg1714Policy = Head("ConvertMatrixCfg1714", 6, 6);

// Three words at 4, 8 and 12; the rest of the 80 bytes has no field.
constexpr FieldDesc kCfg1716Fields[] = {fld::Repeat(fld::U32(4, 4), 3, 4, 4)};
FLK_RECORD(kCfg1716, kCfg1716Fields, 80, 80, 4, 4);
constexpr RecordPolicy kCfg1716Policy = Head("ConvertMatrixCfg1716", 6, 6);

// The table reaches to 44 of 76 bytes. A set with record version 0 does not use it, see
// ConvertMatrixCfg9025.
constexpr FieldDesc kCfg9025Fields[] = {fld::Byte(4, 4), fld::U32(8, 8), fld::Bytes(12, 12, 32)};
FLK_RECORD(kCfg9025, kCfg9025Fields, 76, 76, 4, 4);
constexpr RecordPolicy kCfg9025Policy = Versioned16("ConvertMatrixCfg9025");

constexpr FieldDesc kCfg9027Fields[] = {
    fld::U32(4, 4), fld::Byte(8, 8), fld::U32(12, 12), fld::U32(16, 16), fld::Bytes(20, 20, 2),
};
FLK_RECORD(kCfg9027, kCfg9027Fields, 56, 56, 4, 4);
constexpr RecordPolicy kCfg9027Policy = Versioned16("ConvertMatrixCfg9027");

// One byte, then five words at 8, 12, 16, 20 and 24. The converter uses this table only from wire
// to API.
constexpr FieldDesc kCfg9033Fields[] = {fld::Byte(4, 4), fld::Repeat(fld::U32(8, 8), 5, 4, 4)};
FLK_RECORD(kCfg9033, kCfg9033Fields, 60, 60, 4, 4);
constexpr RecordPolicy kCfg9033Policy = Versioned16("ConvertMatrixCfg9033");

// Thirty-six words from 4 to 147; the 64 bytes after them have no field.
constexpr FieldDesc kLongItemFields[] = {fld::Repeat(fld::U32(4, 4), 36, 4, 4)};
FLK_RECORD(kLongItem, kLongItemFields, 212, 212, 4, 4);
constexpr RecordPolicy kLongItemPolicy = Head("ConvertMatrixLongCfgItem", 6, 6);

bool Null(WireSpan w, ApiSpan a) { return w.p == nullptr || a.p == nullptr; }

// Entries back to back on both sides; the first that fails ends the run.
int Entries(const RecordDesc& d, const RecordPolicy& pol, uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    if (Null(wire, api)) {
        return ConvNullBuffer(pol.name);
    }
    // The product is taken in 64 bits so that a large count cannot wrap: 20,000,000 entries of 332
    // bytes need 6,640,000,000, which is more than 32 bits can hold. The wire size also stands for
    // the API size, so this helper suits only records of equal size on both sides, as 1713 and
    // 1716 are. A count of zero needs nothing and succeeds.
    const uint64_t need = uint64_t(count) * d.wireSize;
    // Both spans are tested in either direction. Direction only decides which length goes into the
    // error report, the wire's on a get and the caller's on a set.
    if ((direction != 0 ? wire.n : api.cap) < need || (direction != 0 ? api.cap : wire.n) < need) {
        return ConvFail(pol.name, FLK_ERR_VERSION_MISMATCH, "size", direction != 0 ? wire.n : api.cap);
    }
    for (uint64_t i = 0; i < count; ++i) {
        // Each entry gets spans of exactly one record, so its conversion is bounded by that entry
        // and not by the whole buffer.
        WireSpan w{wire.p + i * d.wireSize, d.wireSize};
        ApiSpan a{api.p + i * d.apiSize, d.apiSize};
        // Entries before the failing one stay converted in the target, so a caller must not take a
        // failed run as untouched.
        if (ConvertRecord(d, pol, w, a, direction) != 0) {
            return -1;
        }
    }
    return 0;
}

} // namespace

int ConvertMatrixCfg411(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg411, kCfg411Policy, wire, api, direction);
}

int ConvertMatrixCfg501(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg501, kCfg501Policy, wire, api, direction);
}

int ConvertMatrixCfg405(WireSpan wire, ApiSpan api, int direction)
{
    // The outer record goes first, and its failure stops the call before the nested offsets are
    // used. A nested failure comes later, when the head and tail are already written.
    if (ConvertRecord(kCfg405, kCfg405Policy, wire, api, direction) != 0) {
        return -1;
    }
    for (uint32_t k = 0; k < 2; ++k) {
        // The second network record is at 4 + 492 = 496 on the wire and at 4 + 1956 = 1960 in the
        // API form.
        const uint32_t w = 4 + 492 * k, a = 4 + 1956 * k;
        if (direction != 0) {
            if (ConvertNetCfg(WireSpan{wire.p + w, 492}, ApiSpan{api.p + a, 1956}, direction) != 0) {
                return -1;
            }
            continue;
        }
        // The caller's nested records are sent whatever their own size words say.
        uint8_t nested[1956];
        std::memcpy(nested, api.p + a, sizeof nested);
        // The size word is set in a local copy because the caller's buffer is input on a set and
        // must not change.
        PutHost<uint32_t>(nested, 1956);
        if (ConvertNetCfg(WireSpan{wire.p + w, 492}, ApiSpan{nested, sizeof nested}, direction) != 0) {
            return -1;
        }
    }
    return 0;
}

int ConvertMatrixCfg406(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg406, kCfg406Policy, wire, api, direction);
}

int ConvertMatrixCfg418(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg418, kCfg418Policy, wire, api, direction);
}

int ConvertMatrixCfg502(WireSpan wire, ApiSpan api, int direction)
{
    constexpr uint32_t kSize = 1308;
    if (Null(wire, api)) {
        return ConvNullBuffer("ConvertMatrixCfg502");
    }
    if (direction == 0) {
        // Nothing of this record is sent; only the caller's size word is checked.
        const uint32_t size = api.cap >= 4 ? GetHost<uint32_t>(api.p) : 0;
        // A span shorter than four bytes was taken as size 0, which can never equal 1308, so it
        // fails here without being read. The wire buffer is left untouched on success too.
        return size == kSize ? 0 : ConvFail("ConvertMatrixCfg502", FLK_ERR_PARAMETER, "size", size);
    }
    // The length is tested first, so the size word is read only from a whole record. The error
    // report does the same with its own test and gives the span length when there are not even
    // four bytes.
    if (wire.n < kSize || GetBe32(wire.p) != kSize) {
        return ConvFail("ConvertMatrixCfg502", FLK_ERR_VERSION_MISMATCH, "size", wire.n < 4 ? wire.n : GetBe32(wire.p));
    }
    if (api.cap < kSize) {
        return ConvFail("ConvertMatrixCfg502", FLK_ERR_PARAMETER, "size", api.cap);
    }
    // The entries below may fail one by one, so the target has to be zero before the loop starts.
    std::memset(api.p, 0, kSize);
    PutHost<uint32_t>(api.p, kSize);
    for (uint32_t i = 0; i < 32; ++i) {
        // The last entry starts at 4 + 40 * 31 = 1244 and ends at 1284, where the 24-byte tail
        // begins. Together they make the 1308 bytes.
        const uint32_t at = 4 + 40 * i;
        // A bad entry stays zero and leaves its error; the record still converts.
        ConvertMatrixCfg501(WireSpan{wire.p + at, 40}, ApiSpan{api.p + at, 40}, direction);
    }
    std::memcpy(api.p + 1284, wire.p + 1284, 24);
    return 0;
}

// The record is copied byte for byte both ways. No number is turned and no size word is looked at,
// so the span lengths are the only check.
int ConvertMatrixCfg507(WireSpan wire, ApiSpan api, int direction)
{
    constexpr uint32_t kSize = 36;
    if (Null(wire, api)) {
        return ConvNullBuffer("ConvertMatrixCfg507");
    }
    if (wire.n < kSize || api.cap < kSize) {
        return ConvFail("ConvertMatrixCfg507", direction != 0 ? 6 : 17, "size", direction != 0 ? wire.n : api.cap);
    }
    direction != 0 ? std::memcpy(api.p, wire.p, kSize) : std::memcpy(wire.p, api.p, kSize);
    return 0;
}

// 550, 552 and 553 fail on a missing buffer without an error of their own.
int ConvertMatrixCfg550(WireSpan wire, ApiSpan api, int direction)
{
    return Null(wire, api) ? -1 : ConvertRecord(kCfg550, kCfg550Policy, wire, api, direction);
}

int ConvertMatrixCfg552(WireSpan wire, ApiSpan api, int direction)
{
    return Null(wire, api) ? -1 : ConvertRecord(kCfg552, kCfg552Policy, wire, api, direction);
}

int ConvertMatrixCfg553(WireSpan wire, ApiSpan api, int direction)
{
    return Null(wire, api) ? -1 : ConvertRecord(kCfg553, kCfg553Policy, wire, api, direction);
}

int ConvertMatrixCfg554(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg554, kCfg554Policy, wire, api, direction);
}

int ConvertMatrixCfg1151(WireSpan wire, ApiSpan api, int direction)
{
    // The clearing below uses fixed offsets with no length check of its own, so it runs only after
    // this conversion has accepted the record.
    if (ConvertRecord(kCfg1151, kCfg1151Policy, wire, api, direction) != 0) {
        return -1;
    }
    if (direction != 0) {
        // Clears the gap between the byte at 4 and the address pair at 8, then the last 32 bytes,
        // 220 to 251. The wire branch does the same with 100 to 131. Only the target is written.
        // Other bytes without a field keep what the caller's buffer held.
        std::memset(api.p + 5, 0, 3);
        std::memset(api.p + 220, 0, 32);
    } else {
        std::memset(wire.p + 5, 0, 3);
        std::memset(wire.p + 100, 0, 32);
    }
    return 0;
}

int ConvertMatrixCfg1713(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    return Entries(kCfg1713, kCfg1713Policy, count, wire, api, direction);
}

int ConvertMatrixCfg1714(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg1714, kCfg1714Policy, wire, api, direction);
}

int ConvertMatrixCfg1716(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    return Entries(kCfg1716, kCfg1716Policy, count, wire, api, direction);
}

int ConvertMatrixCfg9025(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    // Gets, and sets with a non-zero record version, go through the field table. Only a set of
    // version 0 takes the path below.
    if (direction != 0 || recordVersion != 0) {
        return ConvertRecord(kCfg9025, kCfg9025Policy, wire, api, direction, recordVersion);
    }
    // A set carries the caller's record whole, with the head and the word at 8 written over it.
    if (Null(wire, api)) {
        return ConvNullBuffer("ConvertMatrixCfg9025");
    }
    // The length test stands first so that the size word is read only from a caller's buffer that
    // holds the whole record.
    if (api.cap < 76 || wire.n < 76 || GetHost<uint32_t>(api.p) != 76) {
        return ConvFail("ConvertMatrixCfg9025", FLK_ERR_PARAMETER, "size", api.cap < 4 ? api.cap : GetHost<uint32_t>(api.p));
    }
    // This also carries the bytes the table has no field for, 5 to 7 and 44 to 75.
    std::memcpy(wire.p, api.p, 76);
    // The head must follow the copy, which has just put the caller's host-order size word in its
    // place.
    WriteVersionedHead(wire.p, 76, 0);
    // The copy left this word in host order. On a little-endian host 0x102 lies there as 02 01 00
    // 00 and is rewritten as 00 00 01 02.
    PutBe32(wire.p + 8, GetHost<uint32_t>(api.p + 8));
    return 0;
}

int ConvertMatrixCfg9027(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    return ConvertRecord(kCfg9027, kCfg9027Policy, wire, api, direction, recordVersion);
}

int ConvertMatrixCfg9033(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    // Refused before either buffer is looked at, and no error number is set here.
    if (direction == 0) {
        return -1;   // read only
    }
    return ConvertRecord(kCfg9033, kCfg9033Policy, wire, api, direction, recordVersion);
}

// Picks the converter by configuration id; neighbouring ids such as 1151 and 1152 share one
// layout. The count reaches only 1713 and 1716, which are arrays, and the record version only 9025
// to 9028 and 9033. The other ids convert a single record whatever the count says.
int ConvertMatrixParam(uint32_t count, uint32_t configId, WireSpan wire, ApiSpan api, int direction,
                       uint32_t /*deviceVersion*/, uint8_t recordVersion)
{
    switch (configId) {
    case 405: return ConvertMatrixCfg405(wire, api, direction);
    case 406: return ConvertMatrixCfg406(wire, api, direction);
    case 411: return ConvertMatrixCfg411(wire, api, direction);
    case 418: return ConvertMatrixCfg418(wire, api, direction);
    case 501: return ConvertMatrixCfg501(wire, api, direction);
    case 502: return ConvertMatrixCfg502(wire, api, direction);
    case 507: return ConvertMatrixCfg507(wire, api, direction);
    case 550: return ConvertMatrixCfg550(wire, api, direction);
    case 551:
        // Id 551 is a bare 32-bit word without a head, so all that can be checked is that both
        // sides have room for four bytes.
        if (Null(wire, api) || wire.n < 4 || api.cap < 4) {
            return ConvFail("ConvertMatrixParam", FLK_ERR_PARAMETER, "size", 0);
        }
        direction != 0 ? PutHost<uint32_t>(api.p, GetBe32(wire.p)) : PutBe32(wire.p, GetHost<uint32_t>(api.p));
        return 0;
    case 552: return ConvertMatrixCfg552(wire, api, direction);
    case 553: return ConvertMatrixCfg553(wire, api, direction);
    case 554: return ConvertMatrixCfg554(wire, api, direction);
    case 1151:
    case 1152: return ConvertMatrixCfg1151(wire, api, direction);
    case 1713: return ConvertMatrixCfg1713(count, wire, api, direction);
    case 1714:
    case 1715: return ConvertMatrixCfg1714(wire, api, direction);
    case 1716: return ConvertMatrixCfg1716(count, wire, api, direction);
    case 9025:
    case 9026: return ConvertMatrixCfg9025(wire, api, direction, recordVersion);
    case 9027:
    case 9028: return ConvertMatrixCfg9027(wire, api, direction, recordVersion);
    case 9033: return ConvertMatrixCfg9033(wire, api, direction, recordVersion);
    // An unknown id gives -2 and sets no error, which sets it apart from the -1 used for refusals
    // in this dispatch's converters.
    default: return -2;
    }
}

// Converts one 212-byte item per call. It is not reachable through ConvertMatrixParam, which has
// no id for it.
int ConvertMatrixLongCfgItem(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kLongItem, kLongItemPolicy, wire, api, direction);
}
