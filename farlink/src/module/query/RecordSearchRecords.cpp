/*
 * Turns the wire records of the recording searches into the records callers receive. Most
 * converters fill a zeroed local array at fixed offsets and let Deliver copy as much as the
 * caller's size allows; the snap converter writes directly to the caller when there is room. No
 * state is kept between calls. The wire pointer comes without a length, so it must point to a
 * complete record of the command's size, and out must have room for size bytes.
 */
#include "module/query/RecordSearchRecords.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertRecordLabel.h"
#include "module/config/vca/FaceDbCfg.h"
#include "module/config/vca/FaceDbPictures.h"
#include "module/config/vca/VcaCfg.h"

namespace {

// Assembling the value from single bytes makes it independent of the host's byte order and of the
// alignment of p.
uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void PutHost32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Results are broken down without a time-zone offset; a 0 leaves the record zero.
void PutDateTime(uint8_t* out24, const uint8_t* wire4)
{
    // Four wire bytes become six host words, 24 bytes. The third argument, 1, selects wire to
    // caller; the request builders pass 0 for the other way.
    uint32_t t[6] = {};
    uint8_t w[4];
    std::memcpy(w, wire4, 4);
    ConvertTimeToTimeT(w, t, 1, 1);
    std::memcpy(out24, t, sizeof t);
}

// Stops at the first zero byte or at max and writes no terminator, so the destination has to be
// zeroed beforehand.
void CopyText(uint8_t* out, const uint8_t* in, size_t max)
{
    std::memcpy(out, in, strnlen(reinterpret_cast<const char*>(in), max));
}

// name (32 wire bytes) at 0, start at 100, stop at 124, size at 148.
void FileHead(const uint8_t* wire, uint8_t* api)
{
    CopyText(api, wire, 32);
    PutDateTime(api + 100, wire + 32);
    PutDateTime(api + 124, wire + 36);
    PutHost32(api + 148, Be32(wire + 40));
}

// With a 320-byte record and a size of 152, for example, the copy ends right after the size word
// at 148.
void Deliver(const uint8_t* api, uint32_t apiSize, uint8_t* out, uint32_t size)
{
    std::memset(out, 0, size);
    std::memcpy(out, api, std::min(size, apiSize));
}

}  // namespace

void ConvertFindFileRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    uint8_t api[kFileRecordApiMax] = {};
    FileHead(wire, api);
    Deliver(api, sizeof api, out, size);
}

void ConvertFindFileV30Record(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    uint8_t api[kFileRecordApiMax] = {};
    FileHead(wire, api);
    CopyText(api + 152, wire + 44, 32);
    api[184] = wire[76];
    Deliver(api, sizeof api, out, size);
}

void ConvertFindFileV40Record(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    uint8_t api[kFileRecordApiMax] = {};
    FileHead(wire, api);
    api[184] = wire[76];
    api[186] = wire[78];
    // The wire bytes from 44 hold either a number or a text, and byte 77 tells which. The caller's
    // field for the other reading stays zero.
    if (wire[77] == 1) {
        PutHost32(api + 188, Be32(wire + 44));
    } else {
        CopyText(api + 152, wire + 44, 32);
    }
    Deliver(api, sizeof api, out, size);
}

void ConvertInquestRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    uint8_t api[kInquestRecordSize] = {};
    std::memcpy(api, wire, 36);
    PutHost32(api + 36, Be32(wire + 36));
    Deliver(api, sizeof api, out, size);
}

// Twelve words fill 48 of the 64 bytes and the last 16 stay zero. Wire bytes from 48 on are not
// read.
void ConvertSmartSearchRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    uint8_t api[64] = {};
    for (int i = 0; i < 12; ++i) {
        PutHost32(api + 4 * i, Be32(wire + 4 * i));
    }
    Deliver(api, sizeof api, out, size);
}

// The last 20 bytes of the caller's record stay zero; the wire's last 20 are not read.
void ConvertIpSanRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    uint8_t api[kIpSanRecordSize] = {};
    std::memcpy(api, wire, 128);
    Deliver(api, sizeof api, out, size);
}

// The caller's offsets match FileHead, but the name takes 48 wire bytes instead of 32, which moves
// the times and the size 16 bytes further along the wire.
void ConvertPcNvrRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    uint8_t api[196] = {};
    CopyText(api, wire, 48);
    PutDateTime(api + 100, wire + 48);
    PutDateTime(api + 124, wire + 52);
    PutHost32(api + 148, Be32(wire + 56));
    CopyText(api + 152, wire + 60, 40);
    api[192] = wire[100];
    Deliver(api, sizeof api, out, size);
}

// Major, minor, the two times and 64 flags are common to all events. What follows from wire byte
// 56 and caller byte 152 has a layout chosen by major.
void ConvertEventSearchRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    uint8_t api[456] = {};
    const uint16_t major = uint16_t(wire[0] << 8 | wire[1]);
    const uint16_t minor = uint16_t(wire[2] << 8 | wire[3]);
    std::memcpy(api + 0, &major, 2);
    std::memcpy(api + 2, &minor, 2);
    PutDateTime(api + 4, wire + 4);
    PutDateTime(api + 28, wire + 8);
    // Unpacks one bit per flag, lowest bit first: flag 10 is bit 2 of wire[13] and lands in
    // api[62].
    for (int i = 0; i < 64; ++i) {
        api[52 + i] = (wire[12 + i / 8] >> (i % 8)) & 1;
    }
    switch (major) {
    case 0:
    case 1:
        PutHost32(api + 152, Be32(wire + 56));
        break;
    case 2: {
        PutHost32(api + 152, Be32(wire + 56));
        api[156] = wire[60];
        std::memcpy(api + 160, wire + 64, 32);
        uint8_t param[60];
        // The 60 parameter bytes are copied out to give the converter a writable block; minor is
        // passed already in host order.
        std::memcpy(param, wire + 96, sizeof param);
        ConvertVcaEventParam(param, api + 192, 1, minor);
        break;
    }
    case 3: {
        api[152] = wire[56];
        api[153] = wire[57];
        PutHost32(api + 160, Be32(wire + 64));
        const uint16_t a = uint16_t(wire[68] << 8 | wire[69]);
        const uint16_t b = uint16_t(wire[70] << 8 | wire[71]);
        std::memcpy(api + 164, &a, 2);
        std::memcpy(api + 166, &b, 2);
        break;
    }
    case 100:
        PutHost32(api + 152, Be32(wire + 56));
        PutHost32(api + 156, Be32(wire + 60));
        api[160] = wire[64];
        api[161] = wire[65];
        std::memcpy(api + 164, wire + 68, 32);
        PutHost32(api + 196, Be32(wire + 100));
        break;
    // An unlisted major still delivers the common part, with its own area left zero.
    default:
        break;
    }
    Deliver(api, sizeof api, out, size);
}

void ConvertPictureSearchRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    uint8_t w[kPictureRecordSize];
    std::memcpy(w, wire, sizeof w);
    uint8_t api[kRecordLabelApi] = {};
    ConvertPictureRecord(w, api, 1);
    Deliver(api, sizeof api, out, size);
}

void ConvertLabelSearchRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    uint8_t api[168] = {};
    std::memcpy(api, wire, 40);
    // The time grows from 4 wire bytes to 24, so the identifier moves from 44 on the wire to 64 in
    // the caller's record.
    PutDateTime(api + 40, wire + 40);
    uint8_t id[kRecordLabelIdLength];
    std::memcpy(id, wire + 44, sizeof id);
    ConvertRecordLabelId(id, api + 64, 1);
    Deliver(api, sizeof api, out, size);
}

void ConvertBlackListSearchRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    uint8_t w[kBlackListSearchRecordSize];
    std::memcpy(w, wire, sizeof w);
    uint8_t api[kBlackListSearchRecordSize] = {};
    ConvertBlackListInfo(w, api, 1);
    Deliver(api, sizeof api, out, size);
}

void ConvertSnapSearchRecord(const uint8_t* wire, uint8_t* out, uint32_t size)
{
    static_assert(kSnapSearchRecordSize == kFaceSearchResultApi, "the record holds the whole result");
    std::memset(out, 0, size);
    // A large enough caller record is converted in place. A shorter one goes through a full-size
    // heap buffer, because the converter is given a span for the whole result.
    if (size >= kFaceSearchResultApi) {
        // WireSpan holds a writable pointer since the same type also serves as the output of
        // requests, hence the cast.
        ConvertFaceSearchResult(WireSpan{const_cast<uint8_t*>(wire), kSnapSearchRecordSize},
                                ApiSpan{out, kFaceSearchResultApi}, 1);
        return;
    }
    std::vector<uint8_t> api(kFaceSearchResultApi, 0);
    ConvertFaceSearchResult(WireSpan{const_cast<uint8_t*>(wire), kSnapSearchRecordSize},
                            ApiSpan{api.data(), kFaceSearchResultApi}, 1);
    std::memcpy(out, api.data(), size);
}
