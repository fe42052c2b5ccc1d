/*
 * Translates search start records into wire requests and wire hits into callback records, driven
 * by one table row per type. The row gives the command, the sizes and the positions of the hit's
 * length word and pointer, while the field-by-field layout is written out in the two converters. A
 * new type therefore needs both a row and its branches. Failure is reported as 0, or false for a
 * hit, and the converters work only on the buffers passed in.
 */
#include "module/facesearch/FaceSearchRecords.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/vca/FaceDbCfg.h"

namespace {

// Two relations hold in each row. The start record is 4 bytes longer than the request, because the
// user ID is not sent, and apiRecord is pointerAt plus 8, the room for a 64-bit pointer.
struct TYPE_ROW {
    uint32_t type;
    uint32_t command;
    uint32_t recordLength;   // the start record
    uint32_t requestLength;
    uint32_t wireRecord;     // the hit's fixed wire record, its size word
    uint32_t dataLengthAt;   // the hit's data-length word, both sides
    uint32_t apiRecord;      // the callback record (real pointer at its end)
    uint32_t pointerAt;
};

const TYPE_ROW kTypes[] = {
    {1, 0x115018, 208, 204, 304, 220, 312, 304},
    {2, 0x11501B, 332, 328, 308, 224, 320, 312},
    {3, 0x115022, 160, 156, 212, 128, 224, 216},
    {4, 0x115024, 352, 348, 220, 132, 224, 216},
};

const TYPE_ROW* Row(uint32_t type)
{
    for (const TYPE_ROW& r : kTypes) {
        if (r.type == type) {
            return &r;
        }
    }
    return nullptr;
}

void Word(uint8_t* w, const uint8_t* a) { PutBe32(w, GetHost<uint32_t>(a)); }

// The picture model at `at`: kind 0 a face model (API 24 bytes into 16), kind 1
// three words; false for another kind.
bool Model(uint32_t kind, uint8_t* w, const uint8_t* a)
{
    // The converter gets a local copy, so the caller's const record is never handed over as
    // writable.
    if (kind == 0) {
        uint8_t api[24];
        std::memcpy(api, a, sizeof api);
        return ConvertFaceModel(w, api, 0) == 0;
    }
    if (kind == 1) {
        for (int i = 0; i < 3; ++i) {
            Word(w + 4 * i, a + 4 * i);
        }
        return true;
    }
    return false;
}

}  // namespace

uint32_t FaceSearchCommand(uint32_t type)
{
    const TYPE_ROW* r = Row(type);
    return r != nullptr ? r->command : 0;
}

uint32_t FaceSearchRecordLength(uint32_t type)
{
    const TYPE_ROW* r = Row(type);
    return r != nullptr ? r->recordLength : 0;
}

uint32_t BuildFaceSearchRequest(uint32_t type, const uint8_t* record, uint8_t* out)
{
    const TYPE_ROW* r = Row(type);
    if (r == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return 0;
    }
    // Bytes no branch writes, such as 57 to 59 of type 4, go out as zero instead of leftover stack
    // contents.
    std::memset(out, 0, r->requestLength);
    // From here a field has the same offset in c and in out: request offset 124 is record offset
    // 128.
    const uint8_t* c = record + 4;   // the condition after the user ID
    switch (type) {
    case 1:
    case 2: {
        Word(out, c);
        uint8_t key[kFaceRecordKeySize];
        std::memcpy(key, c + 4, sizeof key);
        ConvertFaceRecordKey(out + 4, key, 0);
        if (type == 2) {
            const uint32_t kind = GetHost<uint32_t>(c + 124);
            // The kind is written before the model is checked, so a refused request leaves out
            // partly filled. Callers must go by the returned 0.
            PutBe32(out + 124, kind);
            if (!Model(kind, out + 128, c + 128)) {
                SetLastErrorNumber(FLK_ERR_PARAMETER);
                return 0;
            }
            Word(out + 244, c + 244);
            PutBe16(out + 248, GetHost<uint16_t>(c + 248));
        }
        break;
    }
    case 3: {
        Word(out, c);   // the value after the user ID
        uint8_t key[kSnapRecordKeySize];
        std::memcpy(key, c + 4, sizeof key);
        if (ConvertSnapRecordKey(WireSpan{out + 4, kSnapRecordKeySize}, ApiSpan{key, sizeof key}, 0) != 0) {
            return 0;
        }
        break;
    }
    case 4: {
        for (int i = 0; i < 14; ++i) {
            Word(out + 4 * i, c + 4 * i);
        }
        out[56] = c[56];
        // The 84 bytes end at 144, exactly where the kind word begins.
        std::memcpy(out + 60, c + 60, 84);   // 10 + 10 + 32 + 32 bytes as they are
        const uint32_t kind = GetHost<uint32_t>(c + 144);
        PutBe32(out + 144, kind);
        if (!Model(kind, out + 148, c + 148)) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return 0;
        }
        Word(out + 264, c + 264);
        PutBe16(out + 268, GetHost<uint16_t>(c + 268));
        break;
    }
    }
    return r->requestLength;
}

bool ConvertFaceSearchHit(uint32_t type, const uint8_t* wire, uint64_t length, std::vector<uint8_t>* out)
{
    out->clear();
    const TYPE_ROW* r = Row(type);
    // The order matters: the length test ensures that the size word and the fixed fields read
    // below lie inside the message. An unknown type ends here too.
    if (r == nullptr || length < r->wireRecord || GetBe32(wire) != r->wireRecord) {
        SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
        return false;
    }
    // This word comes from the device and may hold anything. For type 1, 304 plus 4294967295 would
    // wrap to 303 in 32 bits and seem to fit.
    const uint32_t dataLength = GetBe32(wire + r->dataLengthAt);
    // The data must lie inside the message, counted in 64 bits: a data error.
    if (uint64_t(r->wireRecord) + dataLength > length) {
        SetLastErrorNumber(FLK_ERR_NETWORK_DATA);
        return false;
    }
    // Record and data share one block. A type 1 hit with 1000 bytes of data takes 1312 bytes: the
    // data starts at 312 and the pointer sits at 304.
    out->assign(r->apiRecord + uint64_t(dataLength), 0);
    uint8_t* a = out->data();
    PutHost<uint32_t>(a, r->apiRecord);
    PutHost<uint32_t>(a + 4, GetBe32(wire + 4));
    PutHost<uint32_t>(a + 8, GetBe32(wire + 8));
    if (type == 1 || type == 2) {
        uint8_t w[88];
        std::memcpy(w, wire + 12, sizeof w);
        ConvertFacePicInfo(w, a + 12, 1);
        std::memcpy(a + 120, wire + 120, 32 + 64);
        if (type == 1) {
            PutHost<uint32_t>(a + 216, GetBe32(wire + 216));
        } else {
            // Type 2 has a float here that type 1 lacks, which moves the following word to 220 and
            // the data length to 224. Type 4 differs from type 3 in the same way at 124.
            PutHost<float>(a + 216, NetShortToFloat(wire + 216));
            PutHost<uint32_t>(a + 220, GetBe32(wire + 220));
        }
    } else {
        for (int i = 0; i < 6; ++i) {
            PutHost<uint32_t>(a + 12 + 4 * i, GetBe32(wire + 12 + 4 * i));
        }
        a[36] = wire[36];
        std::memcpy(a + 40, wire + 40, 84);   // 10 + 10 + 32 + 32 bytes
        if (type == 3) {
            PutHost<uint32_t>(a + 124, GetBe32(wire + 124));
        } else {
            PutHost<float>(a + 124, NetShortToFloat(wire + 124));
            PutHost<uint32_t>(a + 128, GetBe32(wire + 128));
        }
    }
    PutHost<uint32_t>(a + r->dataLengthAt, dataLength);
    std::memcpy(a + r->apiRecord, wire + r->wireRecord, dataLength);
    // Null when there is no data, since the address would lie past the end of the buffer.
    // Otherwise it points into out and holds only until the vector is resized, cleared or
    // destroyed.
    uint8_t* data = dataLength != 0 ? a + r->apiRecord : nullptr;
    std::memcpy(a + r->pointerAt, &data, sizeof data);
    return true;
}
