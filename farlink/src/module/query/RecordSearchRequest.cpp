/*
 * Builds the request bodies of the recording searches from the callers' condition records. Every
 * builder first clears the whole body and then writes fields at fixed offsets, with words and
 * shorts big-endian, so gaps and unused variants go out as zero. Where a condition has variants,
 * one of its own fields chooses which area is filled. Nothing here checks a length: cond must hold
 * the complete condition and out the complete request. Builders returning int report a failed
 * converter. RecordNameSkipped stands apart, as it filters names by their last two characters
 * instead of building anything.
 */
#include "module/query/RecordSearchRequest.h"

#include <cstdio>
#include <ctime>
#include <cstring>

#include <vector>

#include "module/config/ConvertBaseParam.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/vca/FaceDbCfg.h"
#include "module/config/vca/VcaCfg.h"

namespace {

// The condition is a plain byte buffer, so the word is copied out rather than read through a cast
// pointer, which could be misaligned.
uint32_t HostWord(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A date-time record of six host words as six big-endian words.
void PutDateTime(uint8_t* out24, const uint8_t* cond24)
{
    for (int i = 0; i < 6; ++i) {
        PutBe32(out24 + 4 * i, HostWord(cond24 + 4 * i));
    }
}

// The character that stands for an event code in the key field.
char EventCodeChar(uint8_t code)
{
    // Codes and digits do not run in parallel: 3 gives '5', 4 gives '3' and 5 gives '4'. Every
    // other value, 0 included, gives '6'.
    switch (code) {
    case 1: return '1';
    case 2: return '2';
    case 3: return '5';
    case 4: return '3';
    case 5: return '4';
    default: return '6';
    }
}

}  // namespace

void BuildFindFileRequest(const uint8_t* cond, uint8_t* out80)
{
    std::memset(out80, 0, kFindFileRequestSize);
    PutBe32(out80 + 0, HostWord(cond + 0));
    PutBe32(out80 + 4, HostWord(cond + 4));
    // The condition's word at 8 is not sent, so from here on each field sits 4 bytes earlier in
    // the request than in the condition.
    PutBe32(out80 + 8, HostWord(cond + 12));
    std::memcpy(out80 + 12, cond + 16, 20);
    PutDateTime(out80 + 32, cond + 36);
    PutDateTime(out80 + 56, cond + 60);
}

void BuildFindFileV30Request(const uint8_t* cond, uint8_t* out)
{
    std::memset(out, 0, kFindFileV30RequestSize);
    PutBe32(out + 0, HostWord(cond + 0));
    PutBe32(out + 4, HostWord(cond + 4));
    PutBe32(out + 8, HostWord(cond + 8));
    // The key kind decides how the 20-byte key field at 16 is filled. Kinds 2 and 3 overwrite its
    // start with a value taken from the end of the condition; other kinds send the caller's bytes.
    const uint32_t keyKind = HostWord(cond + 12);
    PutBe32(out + 12, keyKind);
    std::memcpy(out + 16, cond + 16, 20);
    if (keyKind == 2) {
        out[16] = uint8_t(EventCodeChar(cond[108]));
    } else if (keyKind == 3) {
        char text[16];
        // The longest value, -2147483648, takes 11 characters and a terminator, which fits both
        // text and the key field. For 1234 five bytes are written, and the caller's key bytes
        // after them remain.
        const int n = std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(HostWord(cond + 112)));
        std::memcpy(out + 16, text, size_t(n) + 1);
    }
    PutDateTime(out + 36, cond + 36);
    PutDateTime(out + 60, cond + 60);
    std::memcpy(out + 84, cond + 84, 4);
    PutBe32(out + 88, HostWord(cond + 88));
    std::memcpy(out + 92, cond + 92, 16);
    // Only kind 4 sends these two fields in their own place; for kinds 2 and 3 the value already
    // travels in the key field.
    if (keyKind == 4) {
        out[108] = cond[108];
        PutBe32(out + 112, HostWord(cond + 112));
    }
}

// The key field goes out as the caller gave it, with no rewriting for kinds 2 and 3. The low 16
// bits of the session index follow at 84, where the plain request carries condition bytes instead.
void BuildFindFileV30PushRequest(const uint8_t* cond, int32_t sessionIndex, uint8_t* out)
{
    std::memset(out, 0, kFindFileV30PushRequestSize);
    PutBe32(out + 0, HostWord(cond + 0));
    PutBe32(out + 4, HostWord(cond + 4));
    PutBe32(out + 8, HostWord(cond + 8));
    PutBe32(out + 12, HostWord(cond + 12));
    std::memcpy(out + 16, cond + 16, 20);
    PutDateTime(out + 36, cond + 36);
    PutDateTime(out + 60, cond + 60);
    PutBe16(out + 84, uint16_t(sessionIndex));
}

bool RecordNameSkipped(const uint8_t* name, uint32_t nameMax, uint8_t firstFlag, uint8_t secondFlag)
{
    const size_t len = strnlen(reinterpret_cast<const char*>(name), nameMax);
    // A name of two characters or fewer keeps 240, which the first filter lets through and the
    // second skips.
    uint32_t n = 240;
    if (len > 2) {
        // For two digits this gives their decimal value: "15" is (49 + 24) * 10 + 53 = 783, and
        // 783 % 256 = 15. The 24 makes the offset of the two '0' characters exactly 768, a
        // multiple of 256.
        n = ((uint32_t(name[len - 2]) + 24) * 10 + name[len - 1]) % 256;
    }
    // The first flag wins when both are set. It skips 0, 5 and 6, while the second keeps only 15
    // to 20.
    if (firstFlag != 0) {
        return n == 0 || n == 5 || n == 6;
    }
    if (secondFlag != 0) {
        return n < 15 || n > 20;
    }
    return false;
}

namespace {

uint16_t HostShort(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void PutWords(uint8_t* out, const uint8_t* in, int n)
{
    for (int i = 0; i < n; ++i) {
        PutBe32(out + 4 * i, HostWord(in + 4 * i));
    }
}

// The 144-byte address text of a condition as the 20 wire bytes.
void PutIpAddr(uint8_t* out20, const uint8_t* cond144)
{
    char text[144];
    std::memcpy(text, cond144, sizeof text);
    ConvertIpAddr(out20, text, 0, 0);
}

void CopyText(uint8_t* out, const uint8_t* in, size_t max)
{
    std::memcpy(out, in, strnlen(reinterpret_cast<const char*>(in), max));
}

}  // namespace

int BuildSmartSearchRequest(const uint8_t* cond, uint8_t* out)
{
    std::memset(out, 0, kSmartRequestSize);
    out[0] = cond[0];
    out[1] = cond[1];
    // These twelve words end at byte 52, where the area selected by cond[1] begins on both sides.
    PutWords(out + 4, cond + 4, 12);
    // The converters take the caller's record by a writable pointer.
    std::vector<uint8_t> c(cond, cond + kSmartCondSize);
    switch (cond[1]) {
    case 0:
        // 64 rows of 96 cells, one bit a cell.
        for (int r = 0; r < 64; ++r) {
            for (int col = 0; col < 96; ++col) {
                // Row 2, column 10 is read from cond[254] and sets bit 2 of out[77].
                if (cond[52 + 96 * r + col] != 0) {
                    out[52 + 12 * r + col / 8] |= uint8_t(1u << (col % 8));
                }
            }
        }
        // The byte right after the cells: 52 + 64 * 96 = 6196 in the condition and 52 + 64 * 12 =
        // 820 in the request.
        out[820] = cond[6196];
        break;
    case 1:
        // A rule takes 60 bytes in the condition and 52 in the request, so the five words after
        // eight rules move from 532 to 468. One failed rule abandons the request, leaving out
        // partly written.
        for (int i = 0; i < 8; ++i) {
            if (ConvertVcaLineRule(out + 52 + 52 * i, c.data() + 52 + 60 * i, 0) != 0) {
                return -1;
            }
        }
        PutWords(out + 468, cond + 532, 5);
        break;
    case 2:
        // Region rules take 92 bytes in the condition but again 52 in the request, so the words
        // move from 788 to the same 468.
        for (int i = 0; i < 8; ++i) {
            if (ConvertVcaRegionRule(out + 52 + 52 * i, c.data() + 52 + 92 * i, 0) != 0) {
                return -1;
            }
        }
        PutWords(out + 468, cond + 788, 5);
        break;
    default:
        break;
    }
    return 0;
}

void BuildIpSanRequest(const uint8_t* cond, uint8_t* out)
{
    std::memset(out, 0, kIpSanRequestSize);
    PutIpAddr(out, cond);
    PutBe16(out + 24, HostShort(cond + 144));
}

// The first four bytes of the condition are not read. The two texts are copied up to their
// terminator, so stray bytes behind it are not sent.
void BuildPcNvrRequest(const uint8_t* cond, uint8_t* out)
{
    std::memset(out, 0, kPcNvrRequestSize);
    PutIpAddr(out, cond + 4);
    PutBe16(out + 24, HostShort(cond + 148));
    CopyText(out + 28, cond + 152, 64);
    CopyText(out + 92, cond + 216, 48);
    PutWords(out + 140, cond + 264, 4);
    std::memcpy(out + 156, cond + 280, 40);
    PutWords(out + 196, cond + 320, 6);
    PutWords(out + 220, cond + 344, 6);
}

namespace {

// The caller's date-time as seconds; 0 fields stay 0 seconds.
void PutSeconds(uint8_t* out4, const uint8_t* cond24)
{
    uint32_t t[6];
    std::memcpy(t, cond24, sizeof t);
    ConvertTimeToTimeT(out4, t, 0, 0);
}

// Channel numbers 1..n of a 16-bit list as a bit set; others are ignored.
void ListToBits(uint8_t* out, const uint8_t* list, int entries, int n)
{
    // Channel 10 sets bit 1 of out[1]. Bits are only added, so a repeated channel does no harm and
    // out must start zeroed.
    for (int i = 0; i < entries; ++i) {
        const uint16_t v = HostShort(list + 2 * i);
        if (v >= 1 && v <= n) {
            out[(v - 1) / 8] |= uint8_t(1u << ((v - 1) % 8));
        }
    }
}

// Bytes of 0 or 1 packed a bit each.
void PackBytes(uint8_t* out, const uint8_t* bytes, int n)
{
    // Any nonzero byte counts as set: byte 10 becomes bit 2 of out[1].
    for (int i = 0; i < n; ++i) {
        if (bytes[i] != 0) {
            out[i / 8] |= uint8_t(1u << (i % 8));
        }
    }
}

// The channel area of major types 0, 1 and 2 (64 or 128 channels).
void PutChannelArea(uint8_t* out, const uint8_t* cond, int channels, bool listBits16)
{
    // out[15] says whether the condition holds a list of numbers or a byte per channel, and must
    // be filled in before this call. A list is sent as 16-bit numbers if listBits16 allows it.
    // Otherwise it becomes a bit set and out[15] is cleared, so that the request describes what it
    // really carries.
    if (out[15] != 0 && listBits16) {
        for (int i = 0; i < channels; ++i) {
            PutBe16(out + 80 + 2 * i, HostShort(cond + 184 + 2 * i));
        }
    } else if (out[15] != 0) {
        out[15] = 0;
        ListToBits(out + 80, cond + 184, channels, channels);
    } else {
        PackBytes(out + 80, cond + 184, channels);
    }
}

}  // namespace

void BuildEventSearchRequest(const uint8_t* cond, bool listBits16, uint8_t* out)
{
    std::memset(out, 0, kEventRequestSize);
    const uint16_t major = HostShort(cond + 0);
    PutBe16(out + 0, major);
    PutBe16(out + 2, HostShort(cond + 2));
    PutSeconds(out + 4, cond + 4);
    PutSeconds(out + 8, cond + 28);
    // tzset sets timezone, the seconds west of UTC, which is sent in minutes. UTC+8 gives -28800 /
    // 60 = -480, or 0xFE20 on the wire.
    tzset();
    PutBe16(out + 12, uint16_t(int16_t(timezone / 60)));
    out[14] = cond[52];
    out[15] = cond[53];
    switch (major) {
    case 0:
        PutChannelArea(out, cond, 64, listBits16);
        break;
    case 1:
        PutChannelArea(out, cond, 128, listBits16);
        break;
    case 2: {
        // Both forms are noted before PutChannelArea runs, because it may clear out[15].
        const bool asList16 = out[15] != 0 && listBits16;
        const bool asBits = out[15] != 0 && !listBits16;
        PutChannelArea(out, cond, 64, listBits16);
        // The extra byte follows the channel area, whose length depends on the form. In the
        // request 64 shorts end at 208 and 64 bits at 88; in the condition a list ends at 312 and
        // a byte per channel at 248.
        if (asList16) {
            out[208] = cond[312];
        } else {
            out[88] = asBits ? cond[312] : cond[248];
        }
        break;
    }
    case 3:
        out[80] = cond[184];
        break;
    case 4:
        // listBits16 plays no part for this major. A list of 63 words goes out with out[15] kept,
        // ending at 332, and otherwise 256 bytes shrink to 32.
        if (out[15] != 0) {
            PutWords(out + 80, cond + 184, 63);
            out[332] = cond[436];
        } else {
            PackBytes(out + 80, cond + 184, 256);
        }
        break;
    case 100:
        // Each field of this area keeps its spacing and sits 104 bytes earlier than in the
        // condition; the gap before 152 stays zero.
        PutBe32(out + 80, HostWord(cond + 184));
        std::memcpy(out + 84, cond + 188, 32);
        PutBe32(out + 116, HostWord(cond + 220));
        PutBe32(out + 152, HostWord(cond + 256));
        out[156] = cond[260];
        break;
    default:
        break;
    }
}

void BuildPictureRequest(const uint8_t* cond, uint8_t* out)
{
    std::memset(out, 0, kPictureRequestSize);
    // The first word is the request's own size; the condition's first word is not read. The label
    // request does the same.
    PutBe32(out, kPictureRequestSize);
    PutBe32(out + 4, HostWord(cond + 4));
    out[8] = cond[8];
    out[9] = cond[9];
    std::memcpy(out + 12, cond + 12, 40);
    PutWords(out + 52, cond + 52, 15);
    out[112] = cond[112];
}

void BuildLabelRequest(const uint8_t* cond, uint8_t* out)
{
    std::memset(out, 0, kLabelRequestSize);
    PutBe32(out, kLabelRequestSize);
    PutBe32(out + 4, HostWord(cond + 4));
    PutWords(out + 8, cond + 8, 12);
    std::memcpy(out + 56, cond + 56, 40);
    out[96] = cond[96];
}

// The converters only read their caller's record: a copy gives them a span to own.
namespace {

// ApiSize is the number of bytes read from cond and WireSize the number cleared in out, so both
// must match what conv expects. The final 0 selects caller to wire, and conv's result is returned
// unchanged.
template <uint32_t ApiSize, uint32_t WireSize>
int FaceRequest(int (*conv)(WireSpan, ApiSpan, int), const uint8_t* cond, uint8_t* out)
{
    uint8_t api[ApiSize];
    std::memcpy(api, cond, sizeof api);
    std::memset(out, 0, WireSize);
    return conv(WireSpan{out, WireSize}, ApiSpan{api, sizeof api}, 0);
}

}  // namespace

int BuildBlackListSearchRequest(const uint8_t* cond, uint8_t* out)
{
    // Condition and request have the same size here and in the snap search; only the advanced snap
    // search has a separate request size.
    return FaceRequest<kBlackListSearchCondSize, kBlackListSearchCondSize>(ConvertBlackListCond, cond, out);
}

int BuildSnapSearchRequest(const uint8_t* cond, uint8_t* out)
{
    return FaceRequest<kSnapSearchCondSize, kSnapSearchCondSize>(ConvertFaceSearchCond, cond, out);
}

int BuildAdvanceSnapRequest(const uint8_t* cond, uint8_t* out)
{
    return FaceRequest<kAdvanceSnapCondSize, kAdvanceSnapRequestSize>(ConvertFaceMatchCond, cond, out);
}
