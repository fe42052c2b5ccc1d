// The single-record converters of the second family. Each record has its own
// size-word rules, so the runner here takes them from a small form per record;
// texts are bounded string copies (up to their width, stopping at a NUL).
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/device/SingleRecordCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// With None the wire record begins directly with its first field, while the API record still
// starts with a 4-byte size word. That is why such layouts map wire 0 to API 4.
enum class Head : uint8_t { Size32, None, Size16 };
// A form holding 0 instead of one of these flags runs in both directions.
enum : uint8_t { GET_ONLY = 1, SET_ONLY = 2 };

// The width is the most bytes copied, not a promise of a terminator: a text that fills it arrives
// without a NUL unless the byte after it stays zero.
struct Text {
    uint32_t wireOff, apiOff, width;
};

// One row describes how RunSingle treats a record: its layout, which size words are verified, the
// permitted direction and the texts copied after the fields.
struct SingleForm {
    const char* name;
    const RecordDesc* desc;
    Head head;             // the wire head; the API record always has its size word
    bool checkWire;        // a wrong wire size word: 6
    uint8_t apiError;      // a wrong API size word on a set: this error, 0 for none
    uint8_t only;
    const Text* texts;
    uint32_t textCount;
};

// Writes no terminator and leaves the rest of the target alone, so it relies on RunSingle having
// zeroed the record first. Bytes after the source's NUL are never carried over.
void CopyText(uint8_t* to, const uint8_t* from, uint32_t n)
{
    for (uint32_t i = 0; i < n && from[i] != 0; ++i) {
        to[i] = from[i];
    }
}

// Checks everything before touching the output, then clears it, writes its size word, and runs the
// fields and the texts. A rejected call therefore leaves the target as it was.
int RunSingle(const SingleForm& f, WireSpan wire, ApiSpan api, int direction)
{
    const RecordDesc& d = *f.desc;
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(f.name);
    }
    // Any direction other than CONV_WIRE_TO_API is handled as a set.
    const bool get = direction == CONV_WIRE_TO_API;
    if ((get && f.only == SET_ONLY) || (!get && f.only == GET_ONLY)) {
        return ConvFail(f.name, FLK_ERR_PARAMETER, "direction", uint64_t(direction));
    }
    // Only the 16-bit form has a 2-byte API size word; None falls under 4, since its API record
    // keeps a 32-bit one.
    const uint32_t apiHead = f.head == Head::Size16 ? 2 : 4;
    if (get) {
        // The length test must come before the size word is read from the buffer. A short source
        // is a version mismatch here, while a short target is a parameter error.
        if (wire.n < d.wireSize) {
            return ConvFail(f.name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
        }
        if (api.cap < d.apiSize) {
            return ConvFail(f.name, FLK_ERR_PARAMETER, "size", api.cap);
        }
        // Must stay off for Head::None, where these bytes already belong to the first field and
        // would be compared as a length.
        if (f.checkWire) {
            uint32_t len = f.head == Head::Size16 ? GetBe16(wire.p) : GetBe32(wire.p);
            if (len != d.wireSize) {
                return ConvFail(f.name, FLK_ERR_VERSION_MISMATCH, "size", len);
            }
        }
        // Clearing gives unmapped bytes and text tails a defined zero. It also wipes the size
        // word, so that is written afterwards.
        std::memset(api.p, 0, d.apiSize);
        apiHead == 2 ? PutHost<uint16_t>(api.p, uint16_t(d.apiSize)) : PutHost<uint32_t>(api.p, d.apiSize);
    } else {
        if (api.cap < d.apiSize || api.cap < apiHead) {
            return ConvFail(f.name, FLK_ERR_PARAMETER, "size", api.cap);
        }
        if (wire.n < d.wireSize) {
            return ConvFail(f.name, FLK_ERR_PARAMETER, "size", wire.n);
        }
        // The caller's size word is compared only when the form names an error for it; with 0, a
        // set ignores its value.
        if (f.apiError != 0) {
            uint32_t sz = apiHead == 2 ? GetHost<uint16_t>(api.p) : GetHost<uint32_t>(api.p);
            if (sz != d.apiSize) {
                return ConvFail(f.name, f.apiError, "size", sz);
            }
        }
        // Gaps between fields go out as zeros rather than as old buffer contents. Head::None
        // writes no size word after this.
        std::memset(wire.p, 0, d.wireSize);
        if (f.head == Head::Size32) {
            PutBe32(wire.p, d.wireSize);
        } else if (f.head == Head::Size16) {
            PutBe16(wire.p, uint16_t(d.wireSize));
        }
    }
    // On failure the target is already cleared and may be partly filled, so callers must not use
    // it after -1.
    if (RunFields(d, wire.p, api.p, direction) != 0) {
        return -1;
    }
    // Texts come after the fields, so where both cover a byte, as in k6008, the text is written
    // last.
    for (uint32_t i = 0; i < f.textCount; ++i) {
        const Text& t = f.texts[i];
        get ? CopyText(api.p + t.apiOff, wire.p + t.wireOff, t.width)
            : CopyText(wire.p + t.wireOff, api.p + t.apiOff, t.width);
    }
    return 0;
}

constexpr FieldDesc k1114Fields[] = {
    fld::Bytes(4, 4, 3), fld::U16(10, 10), fld::Bytes(12, 12, 128), fld::U16(140, 140),
    fld::Bytes(176, 176, 3), fld::Bytes(248, 248, 3),
};
FLK_RECORD(k1114, k1114Fields, 320, 320, 4, 4);
// Several slots touch: 184 + 16 = 200 and 200 + 16 = 216. A text of full width runs straight into
// the next one, so readers must bound it by its width.
constexpr Text k1114Texts[] = {{144, 144, 32}, {184, 184, 16}, {200, 200, 16}, {216, 216, 32},
                               {256, 256, 16}, {272, 272, 16}, {288, 288, 32}};

constexpr FieldDesc k3226Fields[] = {fld::U32(4, 4), fld::U32(8, 8)};
FLK_RECORD(k3226, k3226Fields, 20, 20, 4, 4);

constexpr FieldDesc k6001Fields[] = {fld::Byte(0, 4)};
FLK_RECORD(k6001, k6001Fields, 36, 40, 0, 4);
constexpr FieldDesc k6005Fields[] = {fld::Byte(0, 4)};
FLK_RECORD(k6005, k6005Fields, 8, 12, 0, 4);

// The two texts are the whole record; this field is the first byte of the first.
constexpr FieldDesc k6008Fields[] = {fld::Byte(0, 4)};
FLK_RECORD(k6008, k6008Fields, 64, 68, 0, 4);
constexpr Text k6008Texts[] = {{0, 4, 16}, {16, 20, 16}};

// Four words fill wire 0 to 15 and API 4 to 19; the remainder of the API record stays zero.
constexpr FieldDesc k6009Fields[] = {fld::Repeat(fld::U32(0, 4), 4, 4, 4)};
FLK_RECORD(k6009, k6009Fields, 48, 52, 0, 4);

// The address pair takes 24 wire bytes but 144 API bytes, so the U16 lands at 24 on the wire and
// at 4 + 144 = 148 in the API record.
constexpr FieldDesc k6012Fields[] = {fld::IpPair24(0, 4, false), fld::U16(24, 148)};
FLK_RECORD(k6012, k6012Fields, 152, 276, 0, 4);

// The table is 64 entries of 16 bytes after the size word, 4 + 64*16 = 1028. Each Repeat walks one
// member through all entries; the last 7 bytes of an entry are not mapped and stay zero.
constexpr FieldDesc k6013Fields[] = {
    fld::Repeat(fld::Bytes(4, 4, 2), 64, 16, 16), fld::Repeat(fld::U16(6, 6), 64, 16, 16),
    fld::Repeat(fld::U32(8, 8), 64, 16, 16),      fld::Repeat(fld::Byte(12, 12), 64, 16, 16),
};
FLK_RECORD(k6013, k6013Fields, 1028, 1028, 4, 4);

constexpr FieldDesc k6100Fields[] = {fld::Repeat(fld::U32(4, 4), 4, 4, 4)};
FLK_RECORD(k6100, k6100Fields, 84, 84, 4, 4);
constexpr FieldDesc k6101Fields[] = {fld::Bytes(4, 4, 2560)};
FLK_RECORD(k6101, k6101Fields, 2564, 2564, 4, 4);
constexpr FieldDesc k6102Fields[] = {fld::Bytes(4, 4, 1280)};
FLK_RECORD(k6102, k6102Fields, 1284, 1284, 4, 4);
constexpr FieldDesc k6118Fields[] = {fld::Byte(4, 4)};
FLK_RECORD(k6118, k6118Fields, 36, 36, 4, 4);
constexpr FieldDesc k6120Fields[] = {fld::Bytes(4, 4, 112)};
FLK_RECORD(k6120, k6120Fields, 148, 148, 4, 4);
constexpr FieldDesc k6124Fields[] = {fld::Byte(4, 4)};
FLK_RECORD(k6124, k6124Fields, 132, 132, 4, 4);
constexpr FieldDesc k6126Fields[] = {fld::Bytes(68, 68, 64), fld::Bytes(324, 324, 192)};
FLK_RECORD(k6126, k6126Fields, 580, 580, 4, 4);
constexpr FieldDesc k6127Fields[] = {fld::Byte(4, 4)};
FLK_RECORD(k6127, k6127Fields, 200, 200, 4, 4);
constexpr Text k6127Texts[] = {{8, 8, 63}};
constexpr FieldDesc k6130Fields[] = {fld::U16(6, 6)};
FLK_RECORD(k6130, k6130Fields, 392, 392, 4, 4);
// Each width is one less than its slot: 8 + 63 = 71, and the next text starts at 72. The skipped
// byte stays zero from the clearing, so even a full text ends in a NUL.
constexpr Text k6130Texts[] = {{8, 8, 63}, {72, 72, 63}, {136, 136, 31}, {168, 168, 95}};
constexpr FieldDesc k6132Fields[] = {fld::Bytes(4, 4, 6)};
FLK_RECORD(k6132, k6132Fields, 136, 136, 4, 4);
constexpr FieldDesc k6134Fields[] = {fld::U16(4, 4), fld::Byte(6, 6)};
FLK_RECORD(k6134, k6134Fields, 132, 132, 4, 4);
constexpr FieldDesc k6201Fields[] = {fld::Byte(36, 36)};
FLK_RECORD(k6201, k6201Fields, 68, 68, 4, 4);
// This text may fill all 32 bytes up to offset 36, where the byte field sits, so it can lack a
// NUL.
constexpr Text k6201Texts[] = {{4, 4, 32}};
constexpr FieldDesc k6301Fields[] = {fld::Byte(2, 2), fld::U32(4, 4)};
FLK_RECORD(k6301, k6301Fields, 40, 40, 2, 2);

// Expands to two initialisers, texts and textCount. The argument must be a real array, as sizeof
// on a pointer would give a wrong count.
#define TEXTS(t) t, sizeof t / sizeof t[0]
#define NO_TEXTS nullptr, 0

// Rows are picked by position in the SINGLE list below, so a new row belongs at the end, or every
// later index must move with it. 3226 and 3227 share one layout and differ only in the name
// reported.
constexpr SingleForm kForms[] = {
    {"ConvertCfg1114", &k1114, Head::Size32, true, 0, 0, TEXTS(k1114Texts)},
    {"ConvertCfg3226", &k3226, Head::Size32, true, 17, 0, NO_TEXTS},
    {"ConvertCfg3227", &k3226, Head::Size32, true, 17, 0, NO_TEXTS},
    {"ConvertCfg6001", &k6001, Head::None, false, 0, 0, NO_TEXTS},
    {"ConvertCfg6005", &k6005, Head::None, false, 0, 0, NO_TEXTS},
    {"ConvertCfg6008", &k6008, Head::None, false, 0, SET_ONLY, TEXTS(k6008Texts)},
    {"ConvertCfg6009", &k6009, Head::None, false, 0, GET_ONLY, NO_TEXTS},
    {"ConvertCfg6012", &k6012, Head::None, false, 0, SET_ONLY, NO_TEXTS},
    {"ConvertCfg6013", &k6013, Head::Size32, false, 0, 0, NO_TEXTS},
    {"ConvertCfg6100", &k6100, Head::Size32, false, 0, 0, NO_TEXTS},
    {"ConvertCfg6101", &k6101, Head::Size32, true, 17, 0, NO_TEXTS},
    {"ConvertCfg6102", &k6102, Head::Size32, true, 17, 0, NO_TEXTS},
    {"ConvertCfg6118", &k6118, Head::Size32, true, 0, 0, NO_TEXTS},
    {"ConvertCfg6120", &k6120, Head::Size32, true, 0, 0, NO_TEXTS},
    {"ConvertCfg6124", &k6124, Head::Size32, true, 17, 0, NO_TEXTS},
    {"ConvertCfg6126", &k6126, Head::Size32, true, 17, 0, NO_TEXTS},
    {"ConvertCfg6127", &k6127, Head::Size32, true, 6, 0, TEXTS(k6127Texts)},
    {"ConvertCfg6130", &k6130, Head::Size32, true, 0, 0, TEXTS(k6130Texts)},
    {"ConvertCfg6132", &k6132, Head::Size32, true, 6, 0, NO_TEXTS},
    {"ConvertCfg6134", &k6134, Head::Size32, true, 6, 0, NO_TEXTS},
    {"ConvertCfg6201", &k6201, Head::Size32, true, 17, 0, TEXTS(k6201Texts)},
    {"ConvertCfg6301", &k6301, Head::Size16, true, 0, 0, NO_TEXTS},
};

#undef TEXTS
#undef NO_TEXTS

} // namespace

#define SINGLE(id, i) \
    int ConvertCfg##id(WireSpan wire, ApiSpan api, int direction) { return RunSingle(kForms[i], wire, api, direction); }

// Each index must match the row in kForms carrying the same number; a mismatch still compiles but
// converts with another record's layout.
SINGLE(1114, 0)
SINGLE(3226, 1)
SINGLE(3227, 2)
SINGLE(6001, 3)
SINGLE(6005, 4)
SINGLE(6008, 5)
SINGLE(6009, 6)
SINGLE(6012, 7)
SINGLE(6013, 8)
SINGLE(6100, 9)
SINGLE(6101, 10)
SINGLE(6102, 11)
SINGLE(6118, 12)
SINGLE(6120, 13)
SINGLE(6124, 14)
SINGLE(6126, 15)
SINGLE(6127, 16)
SINGLE(6130, 17)
SINGLE(6132, 18)
SINGLE(6134, 19)
SINGLE(6201, 20)
SINGLE(6301, 21)

#undef SINGLE
