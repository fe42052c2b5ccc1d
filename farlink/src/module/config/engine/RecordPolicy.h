// Record policies: the head a record carries, its sizes, what is cleared first
// and how the API size field is set, applied around a field list.
#pragma once

#include <cstdint>

#include "FlkErrors.h"  // ConvFail takes these
#include "module/config/engine/ConvSpan.h"
#include "module/config/engine/FieldKinds.h"

enum class HeadForm : uint8_t {
    None,
    Len32,        // wire u32 network = wire size; API u32 = API size
    Len16V0,      // wire u16 length, version byte 0
    Len16Any,     // wire u16 length, any version byte
    Len16V1,      // wire u16 length, version byte 1
    Versioned,    // u16 low, u8 version, u8 high; total = low + high * 65535
    VersionedTail, // u16 length, u8 version; a byte of the fixed head gives the length of
                   // a trailing text behind it (get only)
};

// The longest trailing text a versioned-tail record carries.
constexpr uint32_t kTrailingTextMax = 32;

// How a versioned head's length is compared on a get.
enum class HeadCompare : uint8_t { Equal, AtLeast16, MoreThanTotal, AtLeastTotal };

enum class ApiSizeRule : uint8_t { ApiSize, WireLength, LeaveZero };
enum class ClearRule : uint8_t { Whole, Nothing };

struct RecordPolicy {
    const char* name;           // the converter's name for its log lines
    HeadForm head;
    HeadCompare compare;
    ApiSizeRule apiSizeRule;
    ClearRule clear;
    uint8_t getError;           // a wire head that does not fit (6)
    uint8_t setError;           // an API size field that does not fit (17)
    bool checkApiSizeOnSet;     // the API record's own size word must equal its size
    // VersionedTail: the wire byte holding the trailing length, and where the
    // trailing bytes go in the API record.
    uint32_t tailLenOff = 0;
    uint32_t tailApiOff = 0;
};

constexpr RecordPolicy VersionedTailPolicy(const char* name, uint32_t tailLenOff, uint32_t tailApiOff,
                                           ApiSizeRule apiSize = ApiSizeRule::ApiSize)
{
    return RecordPolicy{name, HeadForm::VersionedTail, HeadCompare::Equal, apiSize, ClearRule::Whole, 6, 17, false,
                        tailLenOff, tailApiOff};
}

// A record with a trailing text: the length byte lies in the fixed head behind the
// length and version, and the text's place in the API record is its own.
constexpr bool ValidatePolicy(const RecordDesc& d, const RecordPolicy& p)
{
    if (p.head != HeadForm::VersionedTail) {
        return true;
    }
    if (p.tailLenOff < 3 || p.tailLenOff >= d.wireSize || uint64_t(p.tailApiOff) + kTrailingTextMax > d.apiSize) {
        return false;
    }
    for (size_t i = 0; i < d.fieldCount; ++i) {
        const FieldDesc& f = d.fields[i];
        if ((f.dirs & DIR_GET) && f.apiLen != 0 &&
            fldcheck::Overlap(f.apiOff, fldcheck::Extent(f.apiOff, f.apiLen, f.count, f.apiStride), p.tailApiOff,
                              uint64_t(p.tailApiOff) + kTrailingTextMax)) {
            return false;
        }
    }
    return true;
}

#define FLK_POLICY(name, record, ...)                                                                    \
    constexpr RecordPolicy name = __VA_ARGS__;                                                            \
    static_assert(ValidatePolicy(record, name), #name ": the trailing text does not fit its records")

constexpr RecordPolicy Len32Policy(const char* name)
{
    return RecordPolicy{name, HeadForm::Len32, HeadCompare::Equal, ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, true};
}

// Versioned head reading and writing.
struct VersionedHead {
    uint64_t total;
    uint8_t version;
};
VersionedHead ReadVersionedHead(const uint8_t* wire);
void WriteVersionedHead(uint8_t* wire, uint64_t total, uint8_t version);

// Sets the error and returns -1; the log line names the converter.
int ConvFail(const char* name, uint32_t error, const char* what, uint64_t value);
int ConvNullBuffer(const char* name);

// The whole record conversion: spans checked, head checked or written, target
// cleared, size word set, fields run. recordVersion follows the versioned-head
// rule of records that take one; pass 0 for the others.
int ConvertRecord(const RecordDesc& d, const RecordPolicy& pol, WireSpan wire, ApiSpan api, int direction,
                  uint8_t recordVersion = 0);

// Batch records: count items of one record, back to back on both sides.
enum class BatchZero : uint8_t { OneItem, NoItem };
struct BatchRule {
    BatchZero zero;           // what a count of 0 means
    bool allowAll;            // a count of -1 asks for every item the reply holds
    bool leadingCount;        // the wire records follow a 32-bit item count (network order)
    bool stopAtFirstFailure;  // else every item is tried and the batch fails at the end
};

// 0, or -1 with the last error set (6 a reply too short for its items, 17 a caller
// record too small or a count out of range). *converted gets the items done.
int ConvertBatch(const RecordDesc& d, const RecordPolicy& pol, const BatchRule& rule, uint32_t count, WireSpan wire,
                 ApiSpan api, int direction, uint32_t* converted);
