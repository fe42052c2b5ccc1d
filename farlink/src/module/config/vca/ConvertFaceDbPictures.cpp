// Face database and black-list records with pictures behind them: the fixed
// fields through the record engine, then the pictures walked in order with a
// running offset from the end of the fixed wire record.
#include <cstring>

#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/vca/FaceDbBlocks.h"
#include "module/config/vca/FaceDbPictures.h"

namespace {

// Maps one length word across all descriptors. The wire stride is a fixed 28 bytes, while the API
// stride comes from sizeof because the API descriptor holds pointers, whose width depends on the
// platform.
#define DESC(w, a) fld::Repeat(fld::U32(w, a), kFacePicDescCount, 28, sizeof(FACE_PIC_DESC))

#define PARA(f) uint32_t(offsetof(FACE_BLACKLIST_PARA, f))
// Only the lengths are mapped; the pointers beside them are filled by PictureWalk afterwards.
// Descriptor i has its lengths at 184 + 28 * i and 188 + 28 * i, so the second one reads 212 and
// 216.
constexpr FieldDesc kBlackListParaFields[] = {
    fld::Nested(4, PARA(struInfo), &kBlackListInfo, 1, 156, 156),
    fld::U32(180, PARA(dwValue180)),
    DESC(184, PARA(struPic[0].dwFirstLength)),
    DESC(188, PARA(struPic[0].dwSecondLength)),
};
FLK_RECORD(kBlackListPara, kBlackListParaFields, kBlackListParaWire, sizeof(FACE_BLACKLIST_PARA), 4, 4);

#define BPIC(f) uint32_t(offsetof(FACE_BLACKLIST_PICTURE, f))
constexpr FieldDesc kBlackListPictureFields[] = {
    fld::U32(4, BPIC(dwValue4)),
    DESC(28, BPIC(struPic[0].dwFirstLength)),
    DESC(32, BPIC(struPic[0].dwSecondLength)),
};
FLK_RECORD(kBlackListPicture, kBlackListPictureFields, kBlackListPictureWire, sizeof(FACE_BLACKLIST_PICTURE), 4, 4);

#define DET(f) uint32_t(offsetof(FACE_DETECT_RESULT, f))
constexpr uint32_t kDetStride = sizeof(FACE_DETECT_ENTRY);
// Three repeats cover one array of 36-byte wire entries, one per mapped member. Entry 1 therefore
// has its length at 68, its value at 72 and its rectangle at 76.
constexpr FieldDesc kDetectResultFields[] = {
    fld::U32(4, DET(dwValue4)),
    fld::U32(28, DET(dwValue28)),
    fld::Repeat(fld::U32(32, DET(struEntry[0].dwPicLength)), kFaceDetectEntries, 36, kDetStride),
    fld::Repeat(fld::U32(36, DET(struEntry[0].dwValue4)), kFaceDetectEntries, 36, kDetStride),
    fld::Repeat(fld::RectF(40, DET(struEntry[0].fRect)), kFaceDetectEntries, 36, kDetStride),
};
FLK_RECORD(kDetectResult, kDetectResultFields, kFaceDetectResultWire, sizeof(FACE_DETECT_RESULT), 4, 4);

#define MODEL(f) uint32_t(offsetof(FACE_PICTURE_MODEL_RESULT, f))
// The reply starts directly with the model length at 0, so it needs a policy without a head.
constexpr FieldDesc kModelResultFields[] = {
    fld::U32(0, MODEL(dwModelLength)),
    fld::U32(4, MODEL(dwPicLength)),
};
FLK_RECORD(kModelResult, kModelResultFields, kPictureModelResultWire, sizeof(FACE_PICTURE_MODEL_RESULT), 0, 0);

#define MATCH(f) uint32_t(offsetof(FACE_MATCH_PIC, f))
constexpr FieldDesc kMatchPicFields[] = {
    fld::U32(4, MATCH(dwFirstLength)),
    fld::U32(8, MATCH(dwSecondLength)),
};
FLK_RECORD(kMatchPic, kMatchPicFields, kFaceMatchPicWire, sizeof(FACE_MATCH_PIC), 4, 4);

#define FIND(f) uint32_t(offsetof(FACE_FIND_MATCH_RESULT, f))
constexpr FieldDesc kFindMatchFields[] = {
    fld::Repeat(fld::U32(4, FIND(dwValue)), 3, 4, 4),
    fld::U32(16, FIND(dwPicLength)),
};
FLK_RECORD(kFindMatch, kFindMatchFields, kFindMatchResultWire, sizeof(FACE_FIND_MATCH_RESULT), 4, 4);

#undef DESC

constexpr RecordPolicy kModelPolicy{"ConvertPictureModelResult", HeadForm::None, HeadCompare::Equal,
                                    ApiSizeRule::LeaveZero, ClearRule::Whole, 6, 17, false};

// The pictures behind a record, each placed at the running offset; a picture
// that does not lie whole inside the bytes received fails the reply with 11.
class PictureWalk {
public:
    // The start is the size of the fixed wire record, counted from wire.p, so the offset can be
    // compared directly with wire.n. The walk keeps the name pointer and does not copy the text.
    PictureWalk(const char* name, WireSpan wire, uint64_t start) : name_(name), wire_(wire), at_(start) {}

    // Sets the pointer into the wire buffer itself, so that buffer must outlive any use of the API
    // record. With 450 bytes received and a start of 100, lengths 300, 0 and 50 give offset 100,
    // null and offset 400. A last length of 51 would fail.
    bool Place(uint32_t length, uint8_t** pointer)
    {
        *pointer = nullptr;
        // An absent picture gets a null pointer and takes no space, so the next one begins at the
        // same offset.
        if (length == 0) {
            return true;
        }
        if (!SpanHolds(wire_.n, at_, length)) {
            ConvFail(name_, FLK_ERR_NETWORK_DATA, "picture past the data", at_ + length);
            return false;
        }
        *pointer = wire_.p + at_;
        // Moves on only after success. The offset is 64-bit, so adding 32-bit lengths from the
        // device does not wrap it.
        at_ += length;
        return true;
    }

private:
    const char* name_;
    WireSpan wire_;
    uint64_t at_;
};

// Shared first step of the reply converters, which read the lengths from the API record as soon as
// this returns 0. A null record is passed on with capacity 0, so the engine sees no room to write.
template <class Api>
int Reply(const RecordDesc& d, const RecordPolicy& pol, WireSpan wire, Api* api, int direction)
{
    if (direction != CONV_WIRE_TO_API) {
        return -1;   // a reply only
    }
    return ConvertRecord(d, pol, wire, ApiSpan{reinterpret_cast<uint8_t*>(api), api != nullptr ? sizeof *api : 0},
                         direction);
}

// The data holds both pictures of one descriptor before those of the next, so the order of the
// Place calls must stay. It stops at the first failure, with the pointers already placed left set.
bool PlaceDescriptors(PictureWalk& walk, FACE_PIC_DESC* desc)
{
    for (uint32_t i = 0; i < kFacePicDescCount; ++i) {
        if (!walk.Place(desc[i].dwFirstLength, &desc[i].pFirst) ||
            !walk.Place(desc[i].dwSecondLength, &desc[i].pSecond)) {
            return false;
        }
    }
    return true;
}

} // namespace

int ConvertBlackListInfo(uint8_t* wire156, uint8_t* api156, int direction)
{
    return RunFields(kBlackListInfo, wire156, api156, direction);
}

// The fixed fields must be converted before the walk, because the walk takes its lengths from the
// host-order entries in the API record. Every entry is visited, including those of zero length.
int ConvertDetectImageResult(WireSpan wire, FACE_DETECT_RESULT* api, int direction)
{
    const char* name = "ConvertDetectImageResult";
    if (Reply(kDetectResult, Len32Policy(name), wire, api, direction) != 0) {
        return -1;
    }
    PictureWalk walk(name, wire, kFaceDetectResultWire);
    for (FACE_DETECT_ENTRY& e : api->struEntry) {
        if (!walk.Place(e.dwPicLength, &e.pPicture)) {
            return -1;
        }
    }
    return 0;
}

// The model bytes come before the picture bytes, and the left-to-right order of the && keeps the
// running offset right.
int ConvertPictureModelResult(WireSpan wire, FACE_PICTURE_MODEL_RESULT* api, int direction)
{
    if (Reply(kModelResult, kModelPolicy, wire, api, direction) != 0) {
        return -1;
    }
    PictureWalk walk(kModelPolicy.name, wire, kPictureModelResultWire);
    return walk.Place(api->dwModelLength, &api->pModel) && walk.Place(api->dwPicLength, &api->pPicture) ? 0 : -1;
}

int ConvertBlackListPicture(WireSpan wire, FACE_BLACKLIST_PICTURE* api, int direction)
{
    const char* name = "ConvertBlackListPicture";
    if (Reply(kBlackListPicture, Len32Policy(name), wire, api, direction) != 0) {
        return -1;
    }
    PictureWalk walk(name, wire, kBlackListPictureWire);
    return PlaceDescriptors(walk, api->struPic) ? 0 : -1;
}

// The first picture's length decides where the second begins, so the two Place calls cannot be
// swapped.
int ConvertFaceMatchPic(WireSpan wire, FACE_MATCH_PIC* api, int direction)
{
    const char* name = "ConvertFaceMatchPic";
    if (Reply(kMatchPic, Len32Policy(name), wire, api, direction) != 0) {
        return -1;
    }
    PictureWalk walk(name, wire, kFaceMatchPicWire);
    return walk.Place(api->dwFirstLength, &api->pFirst) && walk.Place(api->dwSecondLength, &api->pSecond) ? 0 : -1;
}

int ConvertFindMatchPicResult(WireSpan wire, FACE_FIND_MATCH_RESULT* api, int direction)
{
    const char* name = "ConvertFindMatchPicResult";
    if (Reply(kFindMatch, Len32Policy(name), wire, api, direction) != 0) {
        return -1;
    }
    PictureWalk walk(name, wire, kFindMatchResultWire);
    return walk.Place(api->dwPicLength, &api->pPicture) ? 0 : -1;
}

// Unlike the reply converters in this group, this one also runs from API to wire.
int ConvertBlackListPara(WireSpan wire, FACE_BLACKLIST_PARA* api, int direction)
{
    const char* name = "ConvertBlackListPara";
    const ApiSpan span{reinterpret_cast<uint8_t*>(api), api != nullptr ? sizeof *api : 0};
    if (ConvertRecord(kBlackListPara, Len32Policy(name), wire, span, direction) != 0) {
        return -1;
    }
    // Going to the wire, only the fixed fields and the picture lengths are written. The picture
    // bytes are not copied here.
    if (direction != CONV_WIRE_TO_API) {
        return 0;
    }
    PictureWalk walk(name, wire, kBlackListParaWire);
    return PlaceDescriptors(walk, api->struPic) ? 0 : -1;
}

// Copies the value and the lengths only. The caller's own picture pointers are left alone, since
// those in the local record may point into a reply buffer. Both arguments must be non-null.
int ConvertBlackListPictureCond(const FACE_BLACKLIST_PICTURE* local, FACE_BLACKLIST_PICTURE* caller)
{
    caller->dwSize = sizeof *caller;
    caller->dwValue4 = local->dwValue4;
    for (uint32_t i = 0; i < kFacePicDescCount; ++i) {
        caller->struPic[i].dwFirstLength = local->struPic[i].dwFirstLength;
        caller->struPic[i].dwSecondLength = local->struPic[i].dwSecondLength;
    }
    return 0;
}
