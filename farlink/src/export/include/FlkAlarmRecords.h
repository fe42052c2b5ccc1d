// Caller records of the alarm channel and of the alarm messages it delivers.
// Records without a pointer keep their stated size and offsets; a record with a
// picture or list pointer takes its natural x86-64 layout in field order, and
// its size word is sizeof of the declaration. Offsets in comments are the
// stated (32-bit) ones.
#pragma once

#include <cstddef>
#include <cstdint>

// The arming parameter of the V41 set-up (20 bytes).
struct ALARM_ARM_PARAM {
    uint32_t dwSize;
    uint8_t byOptionA;  // body byte 4
    uint8_t byOptionB;  // body byte 5
    uint8_t byOptionC;  // body byte 7
    uint8_t byDefendV40;  // 1: the defend-device alarm comes in its V40 form; not sent
    uint8_t byOptionD;  // body byte 8
    uint8_t byRes[11];
};
static_assert(sizeof(ALARM_ARM_PARAM) == 20, "arming parameter size");
static_assert(offsetof(ALARM_ARM_PARAM, byDefendV40) == 7 && offsetof(ALARM_ARM_PARAM, byOptionD) == 8,
              "arming parameter offsets");

// Message 0x1100 (216 bytes): the older alarm with its flag arrays.
struct ALARM_INFO {
    uint32_t dwAlarmType;
    uint32_t dwInputNumber;
    uint32_t dwFlagsA[4];
    uint32_t dwFlagsB[16];
    uint32_t dwFlagsC[16];
    uint32_t dwFlagsD[16];
};
static_assert(sizeof(ALARM_INFO) == 216, "alarm info size");

// Message 0x5000 (28 bytes).
struct ALARM_KIND150 {
    uint32_t dwSize;
    uint8_t byBytes4[4];
    uint16_t wValue8;
    uint16_t wValue10;
    uint32_t dwWords12[4];
};
static_assert(sizeof(ALARM_KIND150) == 28, "kind 150 size");

// Message 0x5001 (104 bytes).
struct ALARM_KIND151 {
    uint32_t dwSize;
    uint8_t byBytes4[4];
    uint32_t dwValue8;
    uint16_t wValue12;
    uint16_t wValue14;
    uint16_t wValue16;
    uint8_t byRes[86];
};
static_assert(sizeof(ALARM_KIND151) == 104, "kind 151 size");

// Message 0x4004: the defend-device alarm with its list of 16-bit values.
struct DEFEND_DEV_ALARM {
    uint32_t dwAlarmType;
    uint32_t dwWords[6];
    uint8_t byRes28[32];
    uint32_t dwItemCount;  // stated offset 60
    uint16_t* pItems;      // the list, outside the delivered length
};
static_assert(offsetof(DEFEND_DEV_ALARM, dwItemCount) == 60, "defend-device count offset");

// Message 0x4009: the V40 form, with a union picked by the alarm type.
struct DEFEND_DEV_ALARM_V40 {
    uint32_t dwAlarmType;
    uint32_t dwWords[6];
    uint8_t byUnion[748];  // stated offsets 28..775
    uint32_t dwItemCount;  // stated offset 776
    uint16_t* pItems;
};
static_assert(offsetof(DEFEND_DEV_ALARM_V40, dwItemCount) == 776, "defend-device V40 count offset");

// Message 0x4007 (144 bytes): type, time and the list counts; the lists follow
// the record in the delivered block.
struct ALARM_INFO_V40 {
    uint32_t dwAlarmType;
    uint8_t byTime[8];
    uint32_t dwCount12;
    uint32_t dwCount16;
    uint32_t dwCount20;
    uint8_t byRes[120];
};
static_assert(sizeof(ALARM_INFO_V40) == 144, "alarm info V40 size");

// Message 0x2800: a snapshot result and its pictures A, B (or one combined
// picture in A) and D, E, F.
struct SNAP_PLATE_RESULT {
    uint32_t dwSize;
    uint8_t byResultKind;
    uint8_t byValue5;
    uint16_t wValue6;
    uint32_t dwValue8;
    uint8_t byBytes12[32];
    uint32_t dwPicLenA;      // 44
    uint32_t dwPicLenB;      // 48
    uint32_t dwPicLenC;      // 52: combined picture
    uint8_t byBytes56[4];
    uint32_t dwPicLenD;      // 60
    uint32_t dwPicLenE;      // 64
    uint32_t dwPicLenF;      // 68
    uint8_t* pPicD;
    uint8_t* pPicE;
    uint8_t* pPicF;
    uint8_t byRes84[8];
    uint8_t byBytes92[5];
    uint8_t byRes97[35];
    float fRect[4];          // 132
    uint8_t byBytes148[16];
    uint8_t byBytes164[16];
    uint32_t dwValue180;
    uint8_t byBytes184[3];
    uint8_t byRes187;
    uint16_t wValue188;
    uint16_t wValue190;
    uint8_t byValue192;
    uint8_t byRes193[3];
    uint8_t byBytes196[16];
    uint8_t byRes212[16];
    uint8_t* pPicA;          // 228
    uint8_t* pPicB;          // 232
};

// Messages 0x1120 and 0x1121 (80 bytes): sensor alarms.
struct ALARM_SENSOR {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint8_t byBytes8[32];
    uint8_t byBytes40[4];
    float fValue44;  // thousandths on the wire
    uint8_t byRes[32];
};
static_assert(sizeof(ALARM_SENSOR) == 80, "sensor alarm size");

// Message 0x1122 (80 bytes).
struct ALARM_KIND133 {
    uint32_t dwSize;
    uint8_t byBytes4[32];
    uint16_t wValue36;
    uint8_t byValue38;
    uint8_t byRes[41];
};
static_assert(sizeof(ALARM_KIND133) == 80, "kind 133 size");

// Message 0x1123 (44 bytes).
struct ALARM_KIND134 {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint8_t byRes[36];
};
static_assert(sizeof(ALARM_KIND134) == 44, "kind 134 size");

// Message 0x1125 (76 bytes).
struct ALARM_KIND135 {
    uint32_t dwSize;
    uint8_t byBytes4[9];
    uint8_t byRes[63];
};
static_assert(sizeof(ALARM_KIND135) == 76, "kind 135 size");

// Message 0x1126 (76 bytes).
struct ALARM_KIND136 {
    uint32_t dwSize;
    uint8_t byBytes4[32];
    uint8_t byValue36;
    uint8_t byRes37;
    uint16_t wValue38;
    uint8_t byValue40;
    uint8_t byRes[35];
};
static_assert(sizeof(ALARM_KIND136) == 76, "kind 136 size");

// Message 0x1127 (168 bytes); the device's word at +4 is not part of it (it
// goes back in the confirmation).
struct ALARM_KIND137 {
    uint32_t dwSize;
    uint8_t byBytes4[4];
    uint8_t byBytes8[32];
    uint16_t wValue40;
    uint8_t byBytes42[6];
    uint16_t wValue48;
    uint8_t byBytes50[6];
    uint8_t byBytes56[6];
    uint8_t byValue62;
    uint8_t byValue63;
    uint8_t byBytes64[32];
    uint16_t wValue96;
    uint8_t byValue98;
    uint8_t byValue99;
    uint16_t wValue100;
    uint8_t byValue102;
    uint8_t byValue103;
    uint16_t wValue104;
    uint8_t byRes[62];
};
static_assert(sizeof(ALARM_KIND137) == 168, "kind 137 size");

// Message 0x3051 (368 bytes) with six measured entries.
struct ALARM_KIND171_ENTRY {
    uint8_t byValue0;
    uint8_t byRes1[3];
    uint16_t wValue4;
    uint16_t wValue6;
    uint16_t wValue8;
    uint8_t byRes10[2];
    float fValue12;  // tenths on the wire
    uint16_t wValue16;
    uint16_t wValue18;
    uint8_t byRes20[16];
};
static_assert(sizeof(ALARM_KIND171_ENTRY) == 36, "kind 171 entry size");
struct ALARM_KIND171 {
    uint32_t dwSize;
    uint8_t byBytes4[48];
    uint8_t byBytes52[48];
    uint8_t byValues100[3];
    uint8_t byRes103;
    uint32_t dwValue104;
    uint16_t wValues108[7];
    uint8_t byRes122[2];
    uint32_t dwValue124;
    ALARM_KIND171_ENTRY struEntries[6];
    uint8_t byRes344[24];
};
static_assert(sizeof(ALARM_KIND171) == 368 && offsetof(ALARM_KIND171, struEntries) == 128, "kind 171 layout");

// Message 0x6000 (64 bytes): video quality diagnosis.
struct ALARM_VQD_DIAGNOSE {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint32_t dwValue8;
    uint32_t dwValues12[6];
    uint8_t byValue36;
    uint8_t byRes[27];
};
static_assert(sizeof(ALARM_VQD_DIAGNOSE) == 64, "diagnosis alarm size");

// The device address block of alarm records (148 bytes).
struct ALARM_DEV_ADDR {
    char sIpV4[16];
    char sIpV6[128];
    uint16_t wPort;
    uint8_t byValue146;
    uint8_t byValue147;
};
static_assert(sizeof(ALARM_DEV_ADDR) == 148, "alarm device address size");

// Message 0x1150 (220 bytes).
struct ALARM_KIND65 {
    uint32_t dwSize;
    uint8_t byValue4;
    uint8_t byRes5;
    uint16_t wValue6;
    ALARM_DEV_ADDR struDevAddr;  // 8
    uint8_t byRes[64];
};
static_assert(sizeof(ALARM_KIND65) == 220 && offsetof(ALARM_KIND65, struDevAddr) == 8, "kind 65 layout");

// Messages 0x1151 and 0x1152 (216 bytes).
struct ALARM_KIND66 {
    uint32_t dwSize;
    ALARM_DEV_ADDR struDevAddr;  // 4
    uint8_t byRes[64];
};
static_assert(sizeof(ALARM_KIND66) == 216 && offsetof(ALARM_KIND66, struDevAddr) == 4, "kind 66 layout");
