// Caller records of the channel picture and compression configurations (API
// commands 1002/1003, 1040/1041, 6179/6180 and their older forms). None holds a
// pointer, so each keeps its stated size and offsets. Fields whose meaning the
// device defines are named by role and offset.
#ifndef FLK_PICTURE_CFG_H
#define FLK_PICTURE_CFG_H

#include <stddef.h>
#include <stdint.h>

#include "FarlinkApi.h"  // FLK_STATIC_ASSERT

#pragma pack(push, 4)

// 7752 bytes: commands 1002/1003.
typedef struct FLK_PICCFG {
    uint32_t dwSize;
    uint8_t sChanName[32];
    uint32_t dwValue36;
    // Digits in these field names are byte offsets in this 7752-byte record. The older records
    // below reuse the names for matching fields at other offsets, so a name there can't be used to
    // compute an address.
    uint8_t byBlock40[64];
    uint32_t dwValue104;
    uint16_t wPosX108;
    uint16_t wPosY110;
    uint8_t byValue112;
    uint8_t byRes113[3];
    uint32_t dwValue116;
    uint8_t byFlags120[96];
    // Seven rows of 32 bytes end at 440 (216 + 7 x 32). The older forms have rows of 16, so row 1
    // starts at byte 32 here but at byte 16 there; moving data between them has to go row by row.
    uint8_t byTable216[7][32];
    // The group from here up to byGrid768, 328 bytes with its own flags and table, has no
    // counterpart in either older form.
    uint8_t byValue440;
    uint8_t byRes441[3];
    uint32_t dwValue444;
    uint8_t byFlags448[96];
    uint8_t byTable544[7][32];
    // Takes 64 x 96 = 6144 bytes, most of the record. The older grid is 18 x 22, so cell [1][0] is
    // byte 96 here and byte 22 there, and a flat copy would shear the rows.
    uint8_t byGrid768[64][96];
    uint8_t byBytes6912[3];
    uint8_t byRes6915;
    uint32_t dwValue6916;
    uint8_t byFlags6920[96];
    uint8_t byTable7016[7][32];
    uint8_t byFlags7240[64];
    uint32_t dwValue7304;
    uint16_t wRect7308[4];
    uint32_t dwValue7316;
    uint8_t byFlags7320[96];
    uint8_t byTable7416[7][32];
    uint32_t dwValue7640;
    uint16_t wRects7644[4][4];
    uint32_t dwValue7676;
    uint16_t wPosX7680;
    uint16_t wPosY7682;
    uint8_t byBytes7684[6];
    uint8_t byRes7690[2];
    // Absent from both older forms, which end with their byBytes7684.
    uint8_t byBytes7692[3];
    uint8_t byRes7695[57];
} FLK_PICCFG;
FLK_STATIC_ASSERT(sizeof(FLK_PICCFG) == 7752, "picture record size");
// The size check alone would miss a shift inside the record: growing byFlags120 by 32 bytes and
// cutting byRes7695 by 32 still gives 7752. These offsets catch that at compile time.
FLK_STATIC_ASSERT(offsetof(FLK_PICCFG, byFlags120) == 120 && offsetof(FLK_PICCFG, byTable216) == 216 &&
                  offsetof(FLK_PICCFG, byValue440) == 440 && offsetof(FLK_PICCFG, byGrid768) == 768 &&
                  offsetof(FLK_PICCFG, byBytes6912) == 6912 && offsetof(FLK_PICCFG, dwValue6916) == 6916 &&
                  offsetof(FLK_PICCFG, byFlags7240) == 7240 && offsetof(FLK_PICCFG, wRect7308) == 7308 &&
                  offsetof(FLK_PICCFG, dwValue7640) == 7640 && offsetof(FLK_PICCFG, wRects7644) == 7644 &&
                  offsetof(FLK_PICCFG, byBytes7684) == 7684 && offsetof(FLK_PICCFG, byBytes7692) == 7692,
              "picture record offsets");

// The older picture forms: 868 bytes (commands 104/105) and 892 bytes (200/201),
// the same up to offset 847.
typedef struct FLK_PICCFG_OLD_COMMON {
    uint32_t dwSize;
    uint8_t sChanName[32];
    uint32_t dwValue36;
    // The first array to shrink, from 64 bytes to 4. It pulls dwValue104 down to offset 44, and
    // the fields after it sit lower than their names say.
    uint8_t byBlock40[4];
    uint32_t dwValue104;
    uint16_t wPosX108;
    uint16_t wPosY110;
    uint8_t byValue112;
    // Reserved bytes are named by their real offset in this record, here 53, unlike the value
    // fields around them.
    uint8_t byRes53[3];
    uint32_t dwValue116;
    uint8_t byFlags120[4];
    uint8_t byTable216[7][16];
    // 18 x 22 = 396 bytes, from 176 to 572. That is a multiple of 4, and with the three bytes and
    // one reserved byte that follow, dwValue6916 lands aligned at 576 without hidden padding.
    uint8_t byGrid768[18][22];
    uint8_t byBytes6912[3];
    uint8_t byRes575;
    uint32_t dwValue6916;
    uint8_t byFlags6920[4];
    uint8_t byTable7016[7][16];
    uint8_t byFlags7240[16];
    uint32_t dwValue7304;
    uint16_t wRect7308[4];
    uint32_t dwValue7316;
    uint8_t byFlags7320[4];
    uint8_t byTable7416[7][16];
    uint32_t dwValue7640;
} FLK_PICCFG_OLD_COMMON;
FLK_STATIC_ASSERT(sizeof(FLK_PICCFG_OLD_COMMON) == 848, "older picture common part");
FLK_STATIC_ASSERT(offsetof(FLK_PICCFG_OLD_COMMON, byTable216) == 64 && offsetof(FLK_PICCFG_OLD_COMMON, byGrid768) == 176 &&
                  offsetof(FLK_PICCFG_OLD_COMMON, byBytes6912) == 572 &&
                  offsetof(FLK_PICCFG_OLD_COMMON, byFlags7240) == 696 &&
                  offsetof(FLK_PICCFG_OLD_COMMON, dwValue7304) == 712 &&
                  offsetof(FLK_PICCFG_OLD_COMMON, byTable7416) == 732 &&
                  offsetof(FLK_PICCFG_OLD_COMMON, dwValue7640) == 844,
              "older picture offsets");

// Adds 20 bytes to the 848-byte common part. It has room for one rectangle where the 892-byte form
// has four, so dwValue7676 is at 856 here and at 880 there; past the common part the two can't be
// read through each other's type.
typedef struct FLK_PICCFG_868 {
    FLK_PICCFG_OLD_COMMON struCommon;
    uint16_t wRect7644[4];
    uint32_t dwValue7676;
    uint16_t wPosX7680;
    uint16_t wPosY7682;
    uint8_t byBytes7684[3];
    uint8_t byRes867;
} FLK_PICCFG_868;
FLK_STATIC_ASSERT(sizeof(FLK_PICCFG_868) == 868 && offsetof(FLK_PICCFG_868, dwValue7676) == 856 &&
                  offsetof(FLK_PICCFG_868, byBytes7684) == 864,
              "868-byte picture record");

// Adds 44 bytes to the common part: four rectangles of 8 bytes, a word, a position and four bytes.
// The 7752-byte record has six bytes in byBytes7684, so two of them have no source here.
typedef struct FLK_PICCFG_892 {
    FLK_PICCFG_OLD_COMMON struCommon;
    uint16_t wRects7644[4][4];
    uint32_t dwValue7676;
    uint16_t wPosX7680;
    uint16_t wPosY7682;
    uint8_t byBytes7684[4];
} FLK_PICCFG_892;
FLK_STATIC_ASSERT(sizeof(FLK_PICCFG_892) == 892 && offsetof(FLK_PICCFG_892, dwValue7676) == 880 &&
                  offsetof(FLK_PICCFG_892, byBytes7684) == 888,
              "892-byte picture record");

// 116 bytes: commands 1040/1041. Four blocks of 28 bytes.
typedef struct FLK_COMPRESSION_BLOCK {
    // This byte and the three after it cover the same four bytes as byBytes in the older parts.
    uint8_t byMode;
    uint8_t byValue1;
    uint8_t byValue2;
    uint8_t byValue3;
    uint32_t dwValue4;
    uint32_t dwValue8;
    uint16_t wValue12;
    // Ten bytes from 14 to 23. The 16-byte older part has just the first two, and the 12-byte part
    // has neither these nor wValue12.
    uint8_t byBytes14[10];
    uint8_t byRes24[4];
} FLK_COMPRESSION_BLOCK;
FLK_STATIC_ASSERT(sizeof(FLK_COMPRESSION_BLOCK) == 28, "compression block size");

// 4 + 4 x 28 = 116. One block is as long as the whole older FLK_COMPRESSIONCFG_28, so a length of
// 28 doesn't tell which of the two a buffer holds.
typedef struct FLK_COMPRESSIONCFG {
    uint32_t dwSize;
    FLK_COMPRESSION_BLOCK struBlock[4];   // at 4, 32, 60, 88
} FLK_COMPRESSIONCFG;
FLK_STATIC_ASSERT(sizeof(FLK_COMPRESSIONCFG) == 116, "compression record size");

// Older parts the compression record is rebuilt from: 106/107 and 132/133 (28
// bytes), 204/205 (36 bytes).
typedef struct FLK_COMPRESSION_PART12 {
    uint8_t byBytes[4];
    uint32_t dwValue4;
    uint32_t dwValue8;
} FLK_COMPRESSION_PART12;
// Laid out like the first 16 bytes of FLK_COMPRESSION_BLOCK.
typedef struct FLK_COMPRESSION_PART16 {
    uint8_t byBytes[4];
    uint32_t dwValue4;
    uint32_t dwValue8;
    uint16_t wValue12;
    uint8_t byBytes14[2];
} FLK_COMPRESSION_PART16;
// Two parts of 12 bytes behind the size word, so one such record can't supply all four blocks of
// the current one.
typedef struct FLK_COMPRESSIONCFG_28 {
    uint32_t dwSize;
    FLK_COMPRESSION_PART12 struPart[2];
} FLK_COMPRESSIONCFG_28;
typedef struct FLK_COMPRESSIONCFG_36 {
    uint32_t dwSize;
    FLK_COMPRESSION_PART16 struPart[2];
} FLK_COMPRESSIONCFG_36;
FLK_STATIC_ASSERT(sizeof(FLK_COMPRESSIONCFG_28) == 28 && sizeof(FLK_COMPRESSIONCFG_36) == 36, "older compression sizes");

// 77140 bytes: commands 6179/6180, channel selections as lists of numbers (-1 empty).
typedef struct FLK_PIC_LISTBLOCK {
    uint32_t dwValue0;
    uint32_t dwValue4;
    uint32_t dwCapacity;
    // Since -1 marks an empty entry, zero-filling doesn't clear the list: each 0 would read as a
    // number. The bound is 4128 entries; one more would land on bySchedule at 12 + 4128 x 4 =
    // 16524.
    int32_t lList[4128];
    uint8_t bySchedule[7][32];
    uint8_t byRes[64];
} FLK_PIC_LISTBLOCK;
FLK_STATIC_ASSERT(sizeof(FLK_PIC_LISTBLOCK) == 16812 && offsetof(FLK_PIC_LISTBLOCK, bySchedule) == 16524, "list block");

typedef struct FLK_PIC_TRIGGER {
    uint8_t byValue0;
    uint8_t byValue1;
    uint8_t byValue2;
    uint8_t byRes3;
    uint16_t wValue4;
    uint8_t byRes6[2];
} FLK_PIC_TRIGGER;
FLK_STATIC_ASSERT(sizeof(FLK_PIC_TRIGGER) == 8, "trigger block");

// A length of 52 is a multiple of 4, which keeps fRect aligned in every element of an array of
// these.
typedef struct FLK_PIC_AREA {
    uint8_t byValue0;
    uint8_t byRes1[3];
    float fRect[4];
    uint8_t byValue20;
    uint8_t byValue21;
    uint8_t byRes22[6];
    uint8_t byValue28;
    uint8_t byValue29;
    uint8_t byRes30[6];
    uint8_t byValue36;
    uint8_t byValue37;
    uint8_t byRes38[14];
} FLK_PIC_AREA;
FLK_STATIC_ASSERT(sizeof(FLK_PIC_AREA) == 52 && offsetof(FLK_PIC_AREA, byValue36) == 36, "area entry");

typedef struct FLK_PIC_GRIDBLOCK {
    uint8_t byGrid[64][96];
    uint8_t byFlag6144;
    uint8_t byRes6145[3];
    uint8_t byMode6148;
    uint8_t byRes6149[3];
    // Two 8-byte triggers from 6152 put the area array at 6168, and its 24 entries of 52 bytes end
    // at 7416.
    FLK_PIC_TRIGGER struTrigger[2];
    FLK_PIC_AREA struArea[24];
    uint8_t byRes7416[60];
    uint8_t byFlag7476;
    uint8_t byFlag7477;
    uint8_t byExtendedOnly;
    uint8_t byRes7479;
    uint32_t dwValue7480;
    uint32_t dwCapacity3;
    int32_t lList3[4128];
    uint8_t bySchedule[7][32];
    uint32_t dwCapacity4;
    // Shorter than the other lists: 512 entries against 4128, so a loop bound taken from lList3
    // would run past it, through byRes and out of the block.
    int32_t lList4[512];
    uint8_t byRes[128];
} FLK_PIC_GRIDBLOCK;
FLK_STATIC_ASSERT(sizeof(FLK_PIC_GRIDBLOCK) == 26404 && offsetof(FLK_PIC_GRIDBLOCK, struArea) == 6168 &&
                  offsetof(FLK_PIC_GRIDBLOCK, byExtendedOnly) == 7478 && offsetof(FLK_PIC_GRIDBLOCK, lList3) == 7488 &&
                  offsetof(FLK_PIC_GRIDBLOCK, bySchedule) == 24000 && offsetof(FLK_PIC_GRIDBLOCK, lList4) == 24228,
              "grid block");

// Not interchangeable with FLK_PIC_LISTBLOCK: the four 16-bit values make the head 8 bytes longer,
// so the list starts at 20 instead of 12.
typedef struct FLK_PIC_LISTBLOCK3 {
    uint32_t dwValue0;
    uint16_t wValue4[4];
    uint32_t dwValue12;
    uint32_t dwCapacity;
    int32_t lList[4128];
    uint8_t bySchedule[7][32];
    uint8_t byRes[64];
} FLK_PIC_LISTBLOCK3;
FLK_STATIC_ASSERT(sizeof(FLK_PIC_LISTBLOCK3) == 16820 && offsetof(FLK_PIC_LISTBLOCK3, bySchedule) == 16532, "list block 3");

typedef struct FLK_PICCFG_EX {
    uint32_t dwSize;
    uint8_t sChanName[32];
    uint32_t dwValue36;
    uint8_t byBlock40[64];
    uint32_t dwValue104;
    uint16_t wPosX108;
    uint16_t wPosY110;
    // The layout matches FLK_PICCFG up to here. At 112 that record has one byte and three reserved
    // ones, this one a full 32-bit word, so a shared prefix copy must stop at 112.
    uint32_t dwValue112;
    // From here to byRes162 the widths and order are those of wRects7644 to byRes7690 in
    // FLK_PICCFG, but 7528 bytes earlier.
    uint16_t wGroups116[4][4];
    uint32_t dwValue148;
    uint16_t wPosX152;
    uint16_t wPosY154;
    uint8_t byFlags156[6];
    uint8_t byRes162[2];
    FLK_PIC_LISTBLOCK struList1;
    FLK_PIC_LISTBLOCK struList2;
    FLK_PIC_GRIDBLOCK struGrid;
    FLK_PIC_LISTBLOCK3 struList3;
    uint8_t byFlags77012[3];
    uint8_t byRes[125];
} FLK_PICCFG_EX;
FLK_STATIC_ASSERT(sizeof(FLK_PICCFG_EX) == 77140, "extended picture record size");
// The last check spans both levels: struGrid at 33788 plus byExtendedOnly at 7478 gives 41266.
// Resizing an earlier block moves everything behind it, so these numbers have to be recalculated
// together.
FLK_STATIC_ASSERT(offsetof(FLK_PICCFG_EX, struList1) == 164 && offsetof(FLK_PICCFG_EX, struList2) == 16976 &&
                  offsetof(FLK_PICCFG_EX, struGrid) == 33788 && offsetof(FLK_PICCFG_EX, struList3) == 60192 &&
                  offsetof(FLK_PICCFG_EX, byFlags77012) == 77012 &&
                  offsetof(FLK_PICCFG_EX, struGrid.byExtendedOnly) == 41266,
              "extended picture record offsets");

#pragma pack(pop)

#endif /* FLK_PICTURE_CFG_H */
