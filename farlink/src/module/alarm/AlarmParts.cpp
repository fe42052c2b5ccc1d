/*
 * Finds the variable data that belongs to an alarm record, checks that it lies inside the received
 * body and packs record and data into one block. A parts function lists, for one record type,
 * where each data pointer sits and how long its data is; PackAlarmParts does the checking and
 * copying for whichever type it is given. BuildInfoV40Block serves the one record whose lists need
 * converting and can't be copied as they are.
 */
#include "module/alarm/AlarmParts.h"

#include <cstddef>
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "export/include/FlkAlarmRecords.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/alarm/ConvertAlarmRecords.h"

namespace {

template <class Rec>
const Rec& As(const uint8_t* record)
{
    return *reinterpret_cast<const Rec*>(record);
}

// Reads the pointer with memcpy because the field is known only by its byte offset, not by its
// type.
uint8_t* PointerAt(const uint8_t* record, uint32_t off)
{
    uint8_t* p;
    std::memcpy(&p, record + off, sizeof p);
    return p;
}

}  // namespace

// Contract of the parts functions: write pointer offset and length for each part and return how
// many were written. They check nothing, so a length may still be any value the device sent.
uint32_t PartsKind201(const uint8_t* record, ALARM_PART* parts)
{
    parts[0] = {uint32_t(offsetof(ALARM_KIND201, pPic)), As<ALARM_KIND201>(record).dwPicLen};
    return 1;
}

uint32_t PartsVca1110(const uint8_t* record, ALARM_PART* parts)
{
    parts[0] = {uint32_t(offsetof(ALARM_VCA_1110, pPic)), As<ALARM_VCA_1110>(record).dwPicLen};
    return 1;
}

uint32_t PartsKind123(const uint8_t* record, ALARM_PART* parts)
{
    const ALARM_KIND123& r = As<ALARM_KIND123>(record);
    parts[0] = {uint32_t(offsetof(ALARM_KIND123, pPicA)), r.dwPicLenA};
    parts[1] = {uint32_t(offsetof(ALARM_KIND123, pPicB)), r.dwPicLenB};
    return 2;
}

// The offset is built from array start, entry index and field position, so entry 2 lies two
// ALARM_PIC_ENTRY sizes after entry 0. Unused entries are listed too and skipped later by their
// null pointer or zero length.
uint32_t PartsSnapAlarm(const uint8_t* record, ALARM_PART* parts)
{
    const ALARM_SNAP& r = As<ALARM_SNAP>(record);
    for (uint32_t i = 0; i < 6; ++i) {
        parts[i] = {uint32_t(offsetof(ALARM_SNAP, struPics) + i * sizeof(ALARM_PIC_ENTRY) +
                             offsetof(ALARM_PIC_ENTRY, pPic)),
                    r.struPics[i].dwPicLen};
    }
    return 6;
}

uint32_t PartsSignalLamp(const uint8_t* record, ALARM_PART* parts)
{
    const ALARM_SIGNAL_LAMP& r = As<ALARM_SIGNAL_LAMP>(record);
    parts[0] = {uint32_t(offsetof(ALARM_SIGNAL_LAMP, pPicA)), r.dwPicLenA};
    parts[1] = {uint32_t(offsetof(ALARM_SIGNAL_LAMP, pPicB)), r.dwPicLenB};
    return 2;
}

uint32_t PartsHeatMap(const uint8_t* record, ALARM_PART* parts)
{
    const ALARM_HEAT_MAP& r = As<ALARM_HEAT_MAP>(record);
    // One byte per cell. Widening before the multiplication keeps the product out of int
    // arithmetic; 320 by 240 gives 76800 bytes.
    parts[0] = {uint32_t(offsetof(ALARM_HEAT_MAP, pMatrix)), uint64_t(r.wWidth) * r.wHeight};
    return 1;
}

uint32_t PartsListen2900(const uint8_t* record, ALARM_PART* parts)
{
    parts[0] = {uint32_t(offsetof(ALARM_LISTEN_2900, pData)), As<ALARM_LISTEN_2900>(record).dwDataLen};
    return 1;
}

uint32_t PartsFaceSnap(const uint8_t* record, ALARM_PART* parts)
{
    const ALARM_FACE_SNAP& r = As<ALARM_FACE_SNAP>(record);
    parts[0] = {uint32_t(offsetof(ALARM_FACE_SNAP, pFacePic)), r.dwFacePicLen};
    parts[1] = {uint32_t(offsetof(ALARM_FACE_SNAP, pBackPic)), r.dwBackPicLen};
    return 2;
}

uint32_t PartsVca1115(const uint8_t* record, ALARM_PART* parts)
{
    parts[0] = {uint32_t(offsetof(ALARM_VCA_1115, pPic)), As<ALARM_VCA_1115>(record).dwPicLen};
    return 1;
}

uint32_t PartsVca1113(const uint8_t* record, ALARM_PART* parts)
{
    const ALARM_VCA_1113& r = As<ALARM_VCA_1113>(record);
    for (uint32_t i = 0; i < 8; ++i) {
        parts[i] = {uint32_t(offsetof(ALARM_VCA_1113, struPics) + i * sizeof(ALARM_PIC_ENTRY) +
                             offsetof(ALARM_PIC_ENTRY, pPic)),
                    r.struPics[i].dwPicLen};
    }
    return 8;
}

uint32_t PartsGateFace(const uint8_t* record, ALARM_PART* parts)
{
    const ALARM_GATE_FACE& r = As<ALARM_GATE_FACE>(record);
    parts[0] = {uint32_t(offsetof(ALARM_GATE_FACE, pPicA)), r.dwPicLenA};
    parts[1] = {uint32_t(offsetof(ALARM_GATE_FACE, pPicB)), r.dwPicLenB};
    return 2;
}

uint32_t PartsVcaRule(const uint8_t* record, ALARM_PART* parts)
{
    parts[0] = {uint32_t(offsetof(ALARM_VCA_RULE, pPic)), As<ALARM_VCA_RULE>(record).dwPicLen};
    return 1;
}

uint32_t PartsFaceMatch(const uint8_t* record, ALARM_PART* parts)
{
    const ALARM_FACE_MATCH& r = As<ALARM_FACE_MATCH>(record);
    parts[0] = {uint32_t(offsetof(ALARM_FACE_MATCH, pPicA)), r.dwPicLenA};
    parts[1] = {uint32_t(offsetof(ALARM_FACE_MATCH, pPicB)), r.dwPicLenB};
    return 2;
}

// Works in two passes: the first checks every part and adds up the size, the second copies.
// Nothing is written to the block until all parts have passed. Both passes must skip the same
// parts, or the copies would not match the size reserved.
uint32_t PackAlarmParts(const uint8_t* from, uint64_t length, const uint8_t* record, uint32_t recordSize,
                        ALARM_PARTS_FN fn, bool copy, std::vector<uint8_t>* block)
{
    // Must have room for the longest list, the eight entries of PartsVca1113.
    ALARM_PART parts[kMaxAlarmParts];
    const uint32_t n = fn(record, parts);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(from);
    uint64_t total = recordSize;
    for (uint32_t i = 0; i < n; ++i) {
        const uintptr_t p = reinterpret_cast<uintptr_t>(PointerAt(record, parts[i].pointerOffset));
        if (p == 0 || parts[i].length == 0) {
            continue;
        }
        // Subtracts instead of adding, so a huge length can't wrap around. With a body of 1000
        // bytes and a part at offset 900, a length of 100 passes and 101 is refused.
        if (p < begin || p - begin > length || parts[i].length > length - (p - begin)) {
            return 11;
        }
        total += parts[i].length;
    }
    if (!copy) {
        return 0;
    }
    // The delivery length is a 32-bit value, so a larger block could not be announced.
    if (total > 0xFFFFFFFFull) {
        return 11;
    }
    block->assign(size_t(total), 0);
    std::memcpy(block->data(), record, recordSize);
    size_t at = recordSize;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* p = PointerAt(record, parts[i].pointerOffset);
        if (p == nullptr || parts[i].length == 0) {
            continue;
        }
        uint8_t* copyAt = block->data() + at;
        std::memcpy(copyAt, p, size_t(parts[i].length));
        // Redirects the pointer in the copied record to the copy. It is an address inside the
        // vector's storage, so the block must not grow or be duplicated before it is delivered.
        std::memcpy(block->data() + parts[i].pointerOffset, &copyAt, sizeof copyAt);
        at += size_t(parts[i].length);
    }
    return 0;
}

// Returns 0 or an error code, not -1. The block becomes the converted head followed directly by
// its lists as 32-bit values.
uint32_t BuildInfoV40Block(uint8_t* wire, uint64_t length, std::vector<uint8_t>* block)
{
    ALARM_INFO_V40 head;
    std::memset(&head, 0, sizeof head);
    uint64_t extra = 0;
    if (ConvertAlarmInfoV40(WireSpan{wire, length}, &head, &extra) != 0) {
        return GetLastErrorNumber();
    }
    // Has to precede the allocation, since the extra size follows from counts in the message.
    if (!SpanHolds(length, kAlarmInfoV40WireSize, extra)) {
        return 11;
    }
    block->assign(sizeof head + extra, 0);
    std::memcpy(block->data(), &head, sizeof head);
    int32_t* lists = reinterpret_cast<int32_t*>(block->data() + sizeof head);
    uint8_t* from = wire + kAlarmInfoV40WireSize;
    // Type 0 has two lists in a row: with counts 2 and 3, the second is read 8 bytes into the list
    // data and written from lists[2]. Other types have one list, sized by dwCount12.
    if (head.dwAlarmType == 0) {
        ConvertInt32Array(from, lists, head.dwCount16, 1, nullptr);
        ConvertInt32Array(from + 4ull * head.dwCount16, lists + head.dwCount16, head.dwCount20, 1, nullptr);
    } else if (extra != 0) {
        ConvertInt32Array(from, lists, head.dwCount12, 1, nullptr);
    }
    return 0;
}
