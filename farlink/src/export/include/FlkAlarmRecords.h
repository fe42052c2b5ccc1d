// Caller records of the alarm channel and of the alarm messages it delivers.
// Records without a pointer keep their stated size and offsets; a record with a
// picture or list pointer takes its natural x86-64 layout in field order, and
// its size word is sizeof of the declaration. Offsets in comments are the
// stated (32-bit) ones.
#ifndef FLK_ALARM_RECORDS_H
#define FLK_ALARM_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "FarlinkApi.h"  // FLK_STATIC_ASSERT

// The arming parameter of the V41 set-up (20 bytes).
typedef struct ALARM_ARM_PARAM {
    uint32_t dwSize;
    uint8_t byOptionA;  // body byte 4
    uint8_t byOptionB;  // body byte 5
    uint8_t byOptionC;  // body byte 7
    uint8_t byDefendV40;  // 1: the defend-device alarm comes in its V40 form; not sent
    uint8_t byOptionD;  // body byte 8
    uint8_t byRes[11];
} ALARM_ARM_PARAM;
FLK_STATIC_ASSERT(sizeof(ALARM_ARM_PARAM) == 20, "arming parameter size");
FLK_STATIC_ASSERT(offsetof(ALARM_ARM_PARAM, byDefendV40) == 7 && offsetof(ALARM_ARM_PARAM, byOptionD) == 8,
              "arming parameter offsets");

// Message 0x1100 (216 bytes): the older alarm with its flag arrays.
typedef struct ALARM_INFO {
    uint32_t dwAlarmType;
    uint32_t dwInputNumber;
    uint32_t dwFlagsA[4];
    uint32_t dwFlagsB[16];
    uint32_t dwFlagsC[16];
    uint32_t dwFlagsD[16];
} ALARM_INFO;
FLK_STATIC_ASSERT(sizeof(ALARM_INFO) == 216, "alarm info size");

// Message 0x5000 (28 bytes).
typedef struct ALARM_KIND150 {
    uint32_t dwSize;
    uint8_t byBytes4[4];
    uint16_t wValue8;
    uint16_t wValue10;
    uint32_t dwWords12[4];
} ALARM_KIND150;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND150) == 28, "kind 150 size");

// Message 0x5001 (104 bytes).
typedef struct ALARM_KIND151 {
    uint32_t dwSize;
    uint8_t byBytes4[4];
    uint32_t dwValue8;
    uint16_t wValue12;
    uint16_t wValue14;
    uint16_t wValue16;
    uint8_t byRes[86];
} ALARM_KIND151;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND151) == 104, "kind 151 size");

// Message 0x4004: the defend-device alarm with its list of 16-bit values.
typedef struct DEFEND_DEV_ALARM {
    uint32_t dwAlarmType;
    uint32_t dwWords[6];
    uint8_t byRes28[32];
    uint32_t dwItemCount;  // stated offset 60
    uint16_t* pItems;      // the list, outside the delivered length
} DEFEND_DEV_ALARM;
FLK_STATIC_ASSERT(offsetof(DEFEND_DEV_ALARM, dwItemCount) == 60, "defend-device count offset");

// Message 0x4009: the V40 form, with a union picked by the alarm type.
typedef struct DEFEND_DEV_ALARM_V40 {
    uint32_t dwAlarmType;
    uint32_t dwWords[6];
    uint8_t byUnion[748];  // stated offsets 28..775
    uint32_t dwItemCount;  // stated offset 776
    uint16_t* pItems;
} DEFEND_DEV_ALARM_V40;
FLK_STATIC_ASSERT(offsetof(DEFEND_DEV_ALARM_V40, dwItemCount) == 776, "defend-device V40 count offset");

// Message 0x4007 (144 bytes): type, time and the list counts; the lists follow
// the record in the delivered block.
typedef struct ALARM_INFO_V40 {
    uint32_t dwAlarmType;
    uint8_t byTime[8];
    uint32_t dwCount12;
    uint32_t dwCount16;
    uint32_t dwCount20;
    uint8_t byRes[120];
} ALARM_INFO_V40;
FLK_STATIC_ASSERT(sizeof(ALARM_INFO_V40) == 144, "alarm info V40 size");

// Message 0x2800: a snapshot result and its pictures A, B (or one combined
// picture in A) and D, E, F.
typedef struct SNAP_PLATE_RESULT {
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
} SNAP_PLATE_RESULT;

// Messages 0x1120 and 0x1121 (80 bytes): sensor alarms.
typedef struct ALARM_SENSOR {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint8_t byBytes8[32];
    uint8_t byBytes40[4];
    float fValue44;  // thousandths on the wire
    uint8_t byRes[32];
} ALARM_SENSOR;
FLK_STATIC_ASSERT(sizeof(ALARM_SENSOR) == 80, "sensor alarm size");

// Message 0x1122 (80 bytes).
typedef struct ALARM_KIND133 {
    uint32_t dwSize;
    uint8_t byBytes4[32];
    uint16_t wValue36;
    uint8_t byValue38;
    uint8_t byRes[41];
} ALARM_KIND133;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND133) == 80, "kind 133 size");

// Message 0x1123 (44 bytes).
typedef struct ALARM_KIND134 {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint8_t byRes[36];
} ALARM_KIND134;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND134) == 44, "kind 134 size");

// Message 0x1125 (76 bytes).
typedef struct ALARM_KIND135 {
    uint32_t dwSize;
    uint8_t byBytes4[9];
    uint8_t byRes[63];
} ALARM_KIND135;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND135) == 76, "kind 135 size");

// Message 0x1126 (76 bytes).
typedef struct ALARM_KIND136 {
    uint32_t dwSize;
    uint8_t byBytes4[32];
    uint8_t byValue36;
    uint8_t byRes37;
    uint16_t wValue38;
    uint8_t byValue40;
    uint8_t byRes[35];
} ALARM_KIND136;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND136) == 76, "kind 136 size");

// Message 0x1127 (168 bytes); the device's word at +4 is not part of it (it
// goes back in the confirmation).
typedef struct ALARM_KIND137 {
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
} ALARM_KIND137;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND137) == 168, "kind 137 size");

// Message 0x3051 (368 bytes) with six measured entries.
typedef struct ALARM_KIND171_ENTRY {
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
} ALARM_KIND171_ENTRY;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND171_ENTRY) == 36, "kind 171 entry size");
typedef struct ALARM_KIND171 {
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
} ALARM_KIND171;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND171) == 368 && offsetof(ALARM_KIND171, struEntries) == 128, "kind 171 layout");

// Message 0x6000 (64 bytes): video quality diagnosis.
typedef struct ALARM_VQD_DIAGNOSE {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint32_t dwValue8;
    uint32_t dwValues12[6];
    uint8_t byValue36;
    uint8_t byRes[27];
} ALARM_VQD_DIAGNOSE;
FLK_STATIC_ASSERT(sizeof(ALARM_VQD_DIAGNOSE) == 64, "diagnosis alarm size");

// The device address block of alarm records (148 bytes).
typedef struct ALARM_DEV_ADDR {
    char sIpV4[16];
    char sIpV6[128];
    uint16_t wPort;
    uint8_t byValue146;
    uint8_t byValue147;
} ALARM_DEV_ADDR;
FLK_STATIC_ASSERT(sizeof(ALARM_DEV_ADDR) == 148, "alarm device address size");

// Message 0x1150 (220 bytes).
typedef struct ALARM_KIND65 {
    uint32_t dwSize;
    uint8_t byValue4;
    uint8_t byRes5;
    uint16_t wValue6;
    ALARM_DEV_ADDR struDevAddr;  // 8
    uint8_t byRes[64];
} ALARM_KIND65;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND65) == 220 && offsetof(ALARM_KIND65, struDevAddr) == 8, "kind 65 layout");

// Messages 0x1151 and 0x1152 (216 bytes).
typedef struct ALARM_KIND66 {
    uint32_t dwSize;
    ALARM_DEV_ADDR struDevAddr;  // 4
    uint8_t byRes[64];
} ALARM_KIND66;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND66) == 216 && offsetof(ALARM_KIND66, struDevAddr) == 4, "kind 66 layout");

// Message 0x4000 (268 bytes): the V30 alarm, one flag byte per bit.
typedef struct ALARM_INFO_V30 {
    uint32_t dwAlarmType;
    uint32_t dwInputNumber;  // lowest set bit of the device's 160-bit input field
    uint8_t byFlags8[96];
    uint8_t byFlags104[64];
    uint8_t byFlags168[64];
    uint8_t byFlags232[33];
    uint8_t byRes[3];
} ALARM_INFO_V30;
FLK_STATIC_ASSERT(sizeof(ALARM_INFO_V30) == 268, "alarm info V30 size");

// Message 0x1201 (304 bytes): the V30 alarm with the device's trailing text.
typedef struct ALARM_INFO_V30_TEXT {
    uint32_t dwAlarmType;
    uint32_t dwInputNumber;
    uint8_t byFlags8[96];
    uint8_t byFlags104[64];
    uint8_t byFlags168[64];
    uint8_t byFlags232[33];
    uint8_t byText265[32];
    uint8_t byRes[7];
} ALARM_INFO_V30_TEXT;
FLK_STATIC_ASSERT(sizeof(ALARM_INFO_V30_TEXT) == 304 && offsetof(ALARM_INFO_V30_TEXT, byText265) == 265,
              "alarm info V30 text layout");

// Message 0x1200 (252 bytes): the older alarm with the device's trailing text.
typedef struct ALARM_INFO_TEXT {
    ALARM_INFO struInfo;
    uint8_t byText216[32];
    uint8_t byRes[4];
} ALARM_INFO_TEXT;
FLK_STATIC_ASSERT(sizeof(ALARM_INFO_TEXT) == 252, "alarm info text size");

// Message 0x1105 (676 bytes).
typedef struct ALARM_KIND130 {
    uint32_t dwAlarmType;
    uint8_t byFlags4[512];
    uint8_t byRes[160];
} ALARM_KIND130;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND130) == 676, "kind 130 size");

// Message 0x1104 (156 bytes).
typedef struct ALARM_KIND110 {
    uint32_t dwSize;
    uint8_t byValue4;
    uint8_t byValue5;    // 0 on the wire becomes 255
    uint16_t wValue6;    // carried as the device's bytes
    uint8_t byBytes8[8];
    uint32_t dwValue16;
    uint8_t byValue20;
    uint8_t byBytes21[3];
    uint8_t byFlags24[32];
    uint8_t byBytes56[16];
    uint8_t byBytes72[16];
    uint8_t byBytes88[68];
} ALARM_KIND110;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND110) == 156, "kind 110 size");

// Message 0x1128 (96 bytes; its size word stays 0).
typedef struct ALARM_KIND138 {
    uint32_t dwSize;
    uint8_t byUnionKind;
    uint8_t byRes5[3];
    uint8_t byValues8[3];  // union, kinds 1 to 4
    uint8_t byRes11;
    uint32_t dwValue12;
    uint8_t byRes16[80];
} ALARM_KIND138;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND138) == 96, "kind 138 size");

// Message 0x1129 (80 bytes).
typedef struct ALARM_KIND139 {
    uint32_t dwSize;
    uint8_t byBlockKind;
    uint8_t byRes5[3];
    uint8_t byValue8;
    uint8_t byValue9;
    uint8_t byRes10[2];
    uint32_t dwValues12[5];
    uint8_t byRes32[48];
} ALARM_KIND139;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND139) == 80, "kind 139 size");

// Message 0x1202 (76 bytes): position report; the device's trailing text first.
typedef struct ALARM_GPS_INFO {
    uint8_t byText0[32];
    uint16_t wValue32;
    uint8_t byValue34;
    uint8_t byValue35;
    uint8_t byBytes36[4];
    uint32_t dwValues40[4];
    uint16_t wValue56;
    uint16_t wValue58;
    uint32_t dwValue60;
    uint32_t dwValue64;
    uint16_t wValue68;
    uint16_t wValue70;   // carried as the device's bytes
    uint8_t byValue72;
    uint8_t byRes73[3];
} ALARM_GPS_INFO;
FLK_STATIC_ASSERT(sizeof(ALARM_GPS_INFO) == 76, "position report size");

// Message 0x4005 (376 bytes): texts and a time block, as the device lays them out.
typedef struct ALARM_KIND145 {
    char sText0[32];
    char sText32[32];
    char sText64[32];
    uint32_t dwTime96[6];
    uint8_t byValue120;
    uint8_t byValue121;
    uint8_t byRes122[2];
    char sTexts124[5][32];
    uint8_t byRes284[92];
} ALARM_KIND145;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND145) == 376 && offsetof(ALARM_KIND145, sTexts124) == 124, "kind 145 layout");

// Message 0x4006 (408 bytes).
typedef struct ALARM_KIND146 {
    uint32_t dwSize;
    uint32_t dwValue4;
    char sIpV4[16];
    char sIpV6[128];
    uint8_t byRes152[256];
} ALARM_KIND146;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND146) == 408, "kind 146 size");

// Message 0x1130 (280 bytes).
typedef struct ALARM_KIND154 {
    uint32_t dwSize;
    ALARM_DEV_ADDR struDevAddr;  // 4
    uint8_t byRes152[128];
} ALARM_KIND154;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND154) == 280, "kind 154 size");

// Message 0x1131 (416 bytes): a line crossed.
typedef struct ALARM_CROSS_LINE {
    uint32_t dwSize;
    ALARM_DEV_ADDR struDevAddr;  // 4
    uint8_t byTime152[8];
    uint8_t byBytes160[32];
    uint8_t byBytes192[32];
    uint8_t byRes224[192];
} ALARM_CROSS_LINE;
FLK_STATIC_ASSERT(sizeof(ALARM_CROSS_LINE) == 416 && offsetof(ALARM_CROSS_LINE, byTime152) == 152, "cross-line layout");

// Message 0x3057 (388 bytes).
typedef struct ALARM_KIND173 {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint8_t byValue8;
    uint8_t byRes9[3];
    uint8_t byBytes12[32];
    uint8_t byValues44[5];
    uint8_t byRes49[35];
    uint32_t dwValue84;  // carried as the device's bytes
    uint32_t dwValue88;  // carried as the device's bytes
    uint8_t byRes92[8];
    uint8_t byBytes100[32];
    uint8_t byRes132[256];
} ALARM_KIND173;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND173) == 388 && offsetof(ALARM_KIND173, dwValue84) == 84, "kind 173 layout");

// Message 0x4500 (3712 bytes) with 32 entries.
typedef struct ALARM_KIND174_ENTRY {
    uint32_t dwValues0[4];
    uint8_t byBytes16[32];
    uint8_t byBytes48[48];
    uint16_t wValue96;
    uint8_t byValues98[5];
    uint8_t byRes103;
    uint16_t wValue104;
    uint8_t byRes106[6];
} ALARM_KIND174_ENTRY;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND174_ENTRY) == 112, "kind 174 entry size");
typedef struct ALARM_KIND174 {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint8_t byValue8;
    uint8_t byRes9[3];
    uint32_t dwValue12;
    uint8_t byBytes16[48];
    uint8_t byBytes64[48];
    ALARM_KIND174_ENTRY struEntries[32];  // 112
    uint8_t byRes3696[16];
} ALARM_KIND174;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND174) == 3712 && offsetof(ALARM_KIND174, struEntries) == 112, "kind 174 layout");

// Message 0x3058 (72 bytes).
typedef struct ALARM_KIND175 {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint8_t byBytes8[32];
    uint8_t byRes40[32];
} ALARM_KIND175;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND175) == 72, "kind 175 size");

// Message 0x3059 (148 bytes).
typedef struct ALARM_KIND176 {
    uint32_t dwSize;
    uint8_t byValues4[3];
    uint8_t byRes7;
    uint8_t byBytes8[16];
    uint8_t byBytes24[48];
    uint16_t wValue72;
    uint8_t byBytes74[6];
    uint16_t wValue80;
    uint8_t byBytes82[2];
    uint8_t byRes84[64];
} ALARM_KIND176;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND176) == 148, "kind 176 size");

// Message 0x3060 (144 bytes).
typedef struct ALARM_KIND177 {
    uint32_t dwSize;
    uint16_t wValue4;
    uint8_t byBytes6[6];
    uint16_t wValue12;
    uint8_t byBytes14[2];
    uint8_t byRes16[128];
} ALARM_KIND177;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND177) == 144, "kind 177 size");

// Message 0x1116: a measured event with a picture behind the device record.
typedef struct ALARM_KIND201 {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint32_t dwValue8;
    ALARM_DEV_ADDR struDevAddr;  // 12
    uint32_t dwValue160;
    float fValue164;             // thousandths on the wire
    uint32_t dwPicLen;           // 168
    uint8_t* pPic;               // stated 172
    uint8_t byRes[120];
} ALARM_KIND201;

// The analysis rule in brief: id, name, a word, two points and two bytes.
typedef struct ALARM_RULE_BRIEF {
    uint8_t byRuleId;
    uint8_t byRes1[3];
    uint8_t byRuleName[32];
    uint32_t dwValue36;
    float fPoints[4];   // thousandths on the wire
    uint8_t byValue56;
    uint8_t byValue57;
    uint8_t byRes58[2];
} ALARM_RULE_BRIEF;
FLK_STATIC_ASSERT(sizeof(ALARM_RULE_BRIEF) == 60, "rule brief size");

// Message 0x1110: a rule alarm with one picture.
typedef struct ALARM_VCA_1110 {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint32_t dwValue8;
    ALARM_DEV_ADDR struDevAddr;  // 12
    ALARM_RULE_BRIEF struRule;   // 160
    uint8_t byRes220[36];
    uint32_t dwPicLen;           // 256
    uint8_t* pPic;               // stated 260
    uint8_t byRes[32];
} ALARM_VCA_1110;

// A value and a rectangle (stated 20 bytes).
typedef struct ALARM_RECT_BLOCK {
    uint32_t dwValue;
    float fRect[4];
} ALARM_RECT_BLOCK;
FLK_STATIC_ASSERT(sizeof(ALARM_RECT_BLOCK) == 20, "rectangle block size");

// Message 0x1106: an event with two pictures.
typedef struct ALARM_KIND123 {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint32_t dwValue8;
    uint8_t byBytes12[32];
    ALARM_RECT_BLOCK struRect;   // 44
    uint8_t byRes64[4];
    ALARM_DEV_ADDR struDevAddr;  // 68
    uint32_t dwPicLenA;          // 216
    uint8_t byValues220[3];
    uint8_t byRes223;
    uint32_t dwPicLenB;          // 224
    uint32_t dwValue228;
    uint8_t byRes232[44];
    uint8_t* pPicB;              // stated 276: the second picture
    uint8_t* pPicA;              // stated 280: the first picture
} ALARM_KIND123;

// One picture of a snapshot alarm (stated 92 bytes).
typedef struct ALARM_PIC_ENTRY {
    uint32_t dwPicLen;
    uint8_t byValue4;
    uint8_t byValue5;
    uint8_t byRes6[2];
    uint32_t dwValue8;
    uint8_t byBytes12[32];
    float fRectA[4];   // 44
    float fRectB[4];   // 60
    uint8_t* pPic;     // stated 76
} ALARM_PIC_ENTRY;

// Message 0x3050: a traffic snapshot with six pictures.
typedef struct ALARM_SNAP {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint8_t byValues8[6];
    uint8_t byRes14[2];
    uint16_t wValue16;
    uint8_t byBytes18[8];
    uint8_t byValue26;
    uint8_t byValue27;
    uint16_t wValue28;
    uint8_t byRes30[2];
    uint8_t byValues32[5];
    uint8_t byRes37[35];
    float fRect72[4];
    uint8_t byBytes88[16];
    uint8_t byBytes104[16];
    uint32_t dwValue120;
    uint8_t byValues124[3];
    uint8_t byRes127;
    uint16_t wValue128;
    uint16_t wValue130;
    uint8_t byValue132;
    uint8_t byValue133;
    uint8_t byRes134[2];
    uint8_t byBytes136[16];
    uint8_t byRes152[16];
    uint8_t byBytes168[48];
    uint8_t byBytes216[48];
    uint8_t byValue264;
    uint8_t byValue265;
    uint8_t byRes266[20];
    uint8_t byValue286;
    uint8_t byValue287;
    uint16_t wValue288;
    uint8_t byValues290[5];
    uint8_t byRes295;
    uint16_t wValue296;
    uint8_t byRes298[2];
    uint32_t dwValue300;
    uint32_t dwValue304;
    ALARM_PIC_ENTRY struPics[6];  // stated 308
} ALARM_SNAP;

// Message 0x3080: a signal lamp fault with two pictures.
typedef struct ALARM_SIGNAL_LAMP {
    uint32_t dwSize;
    uint8_t byBytes4[32];
    char sIpV4[16];      // 36: the device's word, most significant byte first
    char sIpV6[128];     // 52
    uint32_t dwPicLenA;  // 180
    uint32_t dwPicLenB;  // 184
    uint8_t* pPicA;      // stated 188
    uint8_t* pPicB;      // stated 192
    uint8_t byRes[120];
} ALARM_SIGNAL_LAMP;

// Message 0x4008: a heat map and its matrix of width x height bytes.
typedef struct ALARM_HEAT_MAP {
    uint32_t dwSize;
    ALARM_DEV_ADDR struDevAddr;  // 4
    uint8_t byTime152[8];
    uint8_t byTime160[8];
    uint32_t dwValues168[3];
    uint16_t wWidth;             // 180
    uint16_t wHeight;            // 182
    uint8_t* pMatrix;            // 184
    uint8_t byRes[124];
} ALARM_HEAT_MAP;

// Message 0x2810 (88 bytes): the alarm type and its 48-byte union; for types
// 1 to 3 the union starts with eight flags.
typedef struct ALARM_LISTEN_2810 {
    uint32_t dwAlarmType;
    uint8_t byUnion[48];
    uint8_t byRes[36];
} ALARM_LISTEN_2810;
FLK_STATIC_ASSERT(sizeof(ALARM_LISTEN_2810) == 88, "listen 2810 size");

// Message 0x2900: a record with a trailing text and data behind it.
typedef struct ALARM_LISTEN_2900 {
    uint32_t dwSize;
    uint8_t byBytes4[4];
    uint8_t byText8[32];
    uint8_t byBytes40[32];
    uint32_t dwDataLen;    // 72
    uint8_t byBytes76[31];
    uint8_t byRes107;
    uint8_t* pData;        // stated 108
} ALARM_LISTEN_2900;

// The pointer records' natural layout, which callers and tests rely on.
FLK_STATIC_ASSERT(offsetof(ALARM_KIND201, pPic) == 176 && sizeof(ALARM_KIND201) == 304, "kind 201 layout");
FLK_STATIC_ASSERT(offsetof(ALARM_VCA_1110, pPic) == 264 && sizeof(ALARM_VCA_1110) == 304, "rule alarm 1110 layout");
FLK_STATIC_ASSERT(offsetof(ALARM_KIND123, pPicB) == 280 && offsetof(ALARM_KIND123, pPicA) == 288, "kind 123 layout");
FLK_STATIC_ASSERT(offsetof(ALARM_PIC_ENTRY, pPic) == 80 && sizeof(ALARM_PIC_ENTRY) == 88, "picture entry layout");
FLK_STATIC_ASSERT(offsetof(ALARM_SNAP, struPics) == 312 && sizeof(ALARM_SNAP) == 840, "snapshot alarm layout");
FLK_STATIC_ASSERT(offsetof(ALARM_SIGNAL_LAMP, pPicA) == 192 && sizeof(ALARM_SIGNAL_LAMP) == 328, "signal lamp layout");
FLK_STATIC_ASSERT(offsetof(ALARM_HEAT_MAP, pMatrix) == 184 && sizeof(ALARM_HEAT_MAP) == 320, "heat map layout");
FLK_STATIC_ASSERT(offsetof(ALARM_LISTEN_2900, pData) == 112 && sizeof(ALARM_LISTEN_2900) == 120, "listen 2900 layout");

// Message 0x1103 (344 bytes): a rule state with two times or two words.
typedef struct ALARM_VCA_1103 {
    uint32_t dwSize;
    uint8_t byValues4[3];        // +4 picks the union
    uint8_t byRes7;
    ALARM_DEV_ADDR struDevAddr;  // 8
    uint32_t dwUnion156[12];     // selector 1: two date-times of six words; 0: two words
    uint8_t byRes204[92];
    uint32_t dwValue296;
    uint32_t dwValue300;
    uint8_t byRes304[40];
} ALARM_VCA_1103;
FLK_STATIC_ASSERT(sizeof(ALARM_VCA_1103) == 344 && offsetof(ALARM_VCA_1103, dwUnion156) == 156 &&
                  offsetof(ALARM_VCA_1103, dwValue296) == 296,
              "rule alarm 1103 layout");

// The name block of analysis alarms (48 bytes).
typedef struct ALARM_NAME_BLOCK {
    uint32_t dwValue0;
    uint8_t byName4[32];
    uint8_t byValue36;
    uint8_t byRes37[3];
    uint16_t wValues40[4];
} ALARM_NAME_BLOCK;
FLK_STATIC_ASSERT(sizeof(ALARM_NAME_BLOCK) == 48, "name block size");

// Two sub-blocks of the rule alarm 1113 (88 and 32 bytes).
typedef struct ALARM_SUB_BLOCK {
    uint8_t byValues0[5];
    uint8_t byRes5[35];
    float fRect40[4];
    uint32_t dwValues56[4];
    uint8_t byBytes72[16];
} ALARM_SUB_BLOCK;
FLK_STATIC_ASSERT(sizeof(ALARM_SUB_BLOCK) == 88, "sub-block size");
typedef struct ALARM_SUB_BLOCK2 {
    uint32_t dwValue0;
    uint8_t byValues4[3];
    uint8_t byRes7;
    uint16_t wValue8;
    uint16_t wValue10;
    uint8_t byValue12;
    uint8_t byRes13[3];
    uint8_t byBytes16[16];
} ALARM_SUB_BLOCK2;
FLK_STATIC_ASSERT(sizeof(ALARM_SUB_BLOCK2) == 32, "second sub-block size");

// Message 0x1112: a face snapshot with the face and the background picture.
typedef struct ALARM_FACE_SNAP {
    uint32_t dwSize;
    uint32_t dwValues4[4];
    ALARM_RECT_BLOCK struRect;   // 20
    uint8_t byRes40[4];
    float fRect44[4];
    ALARM_DEV_ADDR struDevAddr;  // 60
    uint32_t dwFacePicLen;       // 208
    uint32_t dwBackPicLen;       // 212
    uint8_t byValue216;
    uint8_t byRes217[3];
    uint8_t byShort220[16];
    float fValue236;
    uint8_t byRes240[36];
    uint8_t* pFacePic;           // stated 276
    uint8_t* pBackPic;           // stated 280
} ALARM_FACE_SNAP;

// Message 0x1115: a rule alarm with a name block and a picture.
typedef struct ALARM_VCA_1115 {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint32_t dwValue8;
    ALARM_DEV_ADDR struDevAddr;  // 12
    ALARM_RULE_BRIEF struRule;   // 160
    uint8_t byRes220[36];
    ALARM_NAME_BLOCK struName;   // 256
    uint8_t byRes304[64];
    uint32_t dwPicLen;           // 368
    uint8_t* pPic;               // stated 372
    uint8_t byValue376;
    uint8_t byValue377;
    uint16_t wValue378;
    uint8_t byBytes380[48];
    uint8_t byBytes428[48];
    uint8_t byRes[20];
} ALARM_VCA_1115;

// Message 0x1113: a rule alarm with up to eight pictures.
typedef struct ALARM_VCA_1113 {
    uint32_t dwSize;
    uint32_t dwValues4[4];
    uint8_t byBytes20[48];
    uint8_t byBytes68[48];
    ALARM_DEV_ADDR struDevAddr;  // 116
    ALARM_NAME_BLOCK struName;   // 264
    uint8_t byRes312[64];
    uint8_t byTime376[8];
    uint8_t byTime384[8];
    ALARM_RULE_BRIEF struRule;   // 392
    uint8_t byRes452[36];
    ALARM_SUB_BLOCK struSub;     // 488
    ALARM_SUB_BLOCK2 struSub2;   // 576
    uint8_t byRes608[16];
    uint32_t dwValue624;
    ALARM_PIC_ENTRY struPics[8];  // stated 628
    uint8_t byValue1364;
    uint8_t byValue1365;
    uint8_t byRes[126];
} ALARM_VCA_1113;

// Message 0x5100 (468 bytes).
typedef struct ALARM_LISTEN_468 {
    uint32_t dwSize;
    uint8_t byBytes4[32];
    uint8_t byBytes36[64];
    uint32_t dwValues100[9];
    uint8_t byBytes136[9];
    uint8_t byRes145[3];
    uint8_t byBytes148[256];
    uint8_t byRes404[64];
} ALARM_LISTEN_468;
FLK_STATIC_ASSERT(sizeof(ALARM_LISTEN_468) == 468 && offsetof(ALARM_LISTEN_468, byBytes148) == 148, "listen 468 layout");

FLK_STATIC_ASSERT(offsetof(ALARM_FACE_SNAP, pFacePic) == 280 && sizeof(ALARM_FACE_SNAP) == 296, "face snapshot layout");
FLK_STATIC_ASSERT(offsetof(ALARM_VCA_1115, pPic) == 376 && offsetof(ALARM_VCA_1115, byBytes380) == 388 &&
                  sizeof(ALARM_VCA_1115) == 504,
              "rule alarm 1115 layout");
FLK_STATIC_ASSERT(offsetof(ALARM_VCA_1113, struSub) == 488 && offsetof(ALARM_VCA_1113, struPics) == 632 &&
                  offsetof(ALARM_VCA_1113, byValue1364) == 1336 && sizeof(ALARM_VCA_1113) == 1464,
              "rule alarm 1113 layout");

// One rule entry of the rule alarm 1111 (116 bytes).
typedef struct ALARM_RULE_ENTRY {
    char sName[32];
    uint8_t byValues32[3];
    uint8_t byRes35;
    uint32_t dwValues36[4];
    float fValue52;        // thousandths on the wire
    float fLine56[4];      // two points
    uint32_t dwLine72;
    float fPoint76[2];
    uint8_t byRes84[32];
} ALARM_RULE_ENTRY;
FLK_STATIC_ASSERT(sizeof(ALARM_RULE_ENTRY) == 116, "rule entry size");

// One rule entry of the rule alarm 1114 (172 bytes).
typedef struct ALARM_RULE_ENTRY_EX {
    char sName[32];
    uint8_t byValues32[4];
    uint32_t dwValues36[6];
    float fValue60;
    float fValue64;
    uint32_t dwValues68[3];
    float fLine80[4];
    uint32_t dwLine96;
    float fPoint100[2];
    uint32_t dwValue108;
    uint8_t byRes112[60];
} ALARM_RULE_ENTRY_EX;
FLK_STATIC_ASSERT(sizeof(ALARM_RULE_ENTRY_EX) == 172, "extended rule entry size");

// Message 0x1111 (1124 bytes): a rule alarm with eight rule entries.
typedef struct ALARM_VCA_1111 {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint32_t dwValue8;
    ALARM_DEV_ADDR struDevAddr;  // 12
    uint32_t dwEntryCount;       // 160
    ALARM_RULE_ENTRY struEntries[8];
    uint8_t byRes1092[32];
} ALARM_VCA_1111;
FLK_STATIC_ASSERT(sizeof(ALARM_VCA_1111) == 1124 && offsetof(ALARM_VCA_1111, struEntries) == 164, "rule alarm 1111 layout");

// Message 0x1114 (1700 bytes): the extended rule entries.
typedef struct ALARM_VCA_1114 {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint32_t dwValue8;
    ALARM_DEV_ADDR struDevAddr;  // 12
    uint32_t dwEntryCount;       // 160
    ALARM_RULE_ENTRY_EX struEntries[8];
    uint8_t byRes1540[32];
    uint8_t byBytes1572[48];
    uint8_t byBytes1620[48];
    uint32_t dwValue1668;
    uint32_t dwValue1672;
    uint8_t byRes1676[24];
} ALARM_VCA_1114;
FLK_STATIC_ASSERT(sizeof(ALARM_VCA_1114) == 1700 && offsetof(ALARM_VCA_1114, byBytes1572) == 1572, "rule alarm 1114 layout");

// One rule event of the alarm 1107 (60 bytes); the value union holds a float
// at +56 (mask 0x100) or a word at +52 (mask 0x10000000).
typedef struct ALARM_RULE_EVENT {
    uint8_t byRuleId;
    uint8_t byRes1[3];
    uint8_t byName[32];
    uint32_t dwEventMask;
    uint8_t byUnion40[20];
} ALARM_RULE_EVENT;
FLK_STATIC_ASSERT(sizeof(ALARM_RULE_EVENT) == 60, "rule event size");

// Message 0x1107 (684 bytes).
typedef struct ALARM_KIND124 {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint32_t dwValue8;
    ALARM_DEV_ADDR struDevAddr;  // 12
    uint8_t byValue160;
    uint8_t byRes161[3];
    ALARM_RULE_EVENT struEvents[8];  // 164
    uint8_t byRes644[40];
} ALARM_KIND124;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND124) == 684 && offsetof(ALARM_KIND124, struEvents) == 164, "kind 124 layout");

// Message 0x3054 (416 bytes).
typedef struct ALARM_COS_ITEM {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint8_t byBytes8[88];
    uint8_t byBytes96[16];
    float fValue112;     // signed thousandths on the wire
    uint8_t byBytes116[32];
    uint8_t byValue148;
    uint8_t byRes149[3];
    uint32_t dwValue152;
    uint32_t dwValue156;
    uint8_t byRes160[256];
} ALARM_COS_ITEM;
FLK_STATIC_ASSERT(sizeof(ALARM_COS_ITEM) == 416 && offsetof(ALARM_COS_ITEM, dwValue156) == 156, "cos item layout");

// Message 0x3055 (196 bytes).
typedef struct ALARM_HAND_OVER {
    uint32_t dwSize;
    uint8_t byBytes4[120];
    float fValue124;     // signed thousandths on the wire
    uint32_t dwValue128;
    uint8_t byRes132[64];
} ALARM_HAND_OVER;
FLK_STATIC_ASSERT(sizeof(ALARM_HAND_OVER) == 196, "hand-over size");

// One device of the IP-channel alarm (232 bytes).
typedef struct ALARM_IP_DEV_ENTRY {
    uint32_t dwValue0;
    uint8_t byBytes4[32];
    uint8_t byBytes36[16];
    char sIpV4[16];
    char sIpV6[128];
    uint16_t wPort;
    uint8_t byBytes198[34];
} ALARM_IP_DEV_ENTRY;
FLK_STATIC_ASSERT(sizeof(ALARM_IP_DEV_ENTRY) == 232 && offsetof(ALARM_IP_DEV_ENTRY, wPort) == 196, "IP device entry layout");

// Message 0x4001 (12448 bytes): the IP-channel alarm.
typedef struct ALARM_IP_ALARM_INFO {
    ALARM_IP_DEV_ENTRY struDevices[32];
    uint8_t byFlags7424[32];
    uint8_t byBytes7456[1152];
    uint8_t byBytes8608[2560];
    uint8_t byBytes11168[1280];
} ALARM_IP_ALARM_INFO;
FLK_STATIC_ASSERT(sizeof(ALARM_IP_ALARM_INFO) == 12448 && offsetof(ALARM_IP_ALARM_INFO, byBytes11168) == 11168,
              "IP alarm layout");

// Message 0x3053: a gate face alarm with two pictures.
typedef struct ALARM_GATE_FACE {
    uint32_t dwSize;
    uint8_t byValues4[3];
    uint8_t byRes7;
    uint16_t wValue8;
    uint8_t byValue10;
    uint8_t byValue11;
    uint32_t dwValue12;
    uint8_t byBytes16[96];
    uint32_t dwValues112[5];
    uint32_t dwValue132;
    float fRect136[4];
    uint8_t byRes152[4];
    float fRect156[4];
    ALARM_DEV_ADDR struDevAddr;  // 172
    uint32_t dwPicLenA;          // 320
    uint32_t dwPicLenB;          // 324
    uint8_t byRes328[60];
    uint8_t* pPicA;              // stated 388
    uint8_t* pPicB;              // stated 392
    uint8_t byRes[248];
} ALARM_GATE_FACE;
FLK_STATIC_ASSERT(offsetof(ALARM_GATE_FACE, fRect156) == 156 && offsetof(ALARM_GATE_FACE, struDevAddr) == 172 &&
                  offsetof(ALARM_GATE_FACE, pPicA) == 392 && sizeof(ALARM_GATE_FACE) == 656,
              "gate face layout");

// The analysis rule of the rule alarm 0x1102 (132 bytes).
typedef struct ALARM_RULE_INFO {
    uint8_t byRuleId;
    uint8_t byRes1;
    uint16_t wRuleType;      // 0: taken from the event mask
    uint8_t byRuleName[32];
    uint32_t dwEventMask;    // from the rule type when that is set
    uint8_t byEventParam[92];
} ALARM_RULE_INFO;
FLK_STATIC_ASSERT(sizeof(ALARM_RULE_INFO) == 132, "rule info size");

// Message 0x1102: a rule alarm with one picture.
typedef struct ALARM_VCA_RULE {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint32_t dwValue8;
    ALARM_RULE_INFO struRule;    // 12
    ALARM_RECT_BLOCK struRect;   // 144
    uint8_t byRes164[4];
    ALARM_DEV_ADDR struDevAddr;  // 168
    uint32_t dwPicLen;           // 316
    uint8_t byValue320;
    uint8_t byValue321;
    uint8_t byNoPicture;         // 322
    uint8_t byRes323;
    uint32_t dwValue324;
    uint8_t byRes328[8];
    uint8_t* pPic;               // 336
} ALARM_VCA_RULE;
FLK_STATIC_ASSERT(offsetof(ALARM_VCA_RULE, struDevAddr) == 168 && offsetof(ALARM_VCA_RULE, dwPicLen) == 316 &&
                  offsetof(ALARM_VCA_RULE, pPic) == 336 && sizeof(ALARM_VCA_RULE) == 344,
              "rule alarm 1102 layout");

// One device of the V31 IP-channel alarm (296 bytes).
typedef struct ALARM_IP_DEV_ENTRY_V31 {
    uint8_t byValues0[3];
    uint8_t byRes3;
    uint8_t byBytes4[32];
    uint8_t byBytes36[16];
    uint8_t byBytes52[64];
    char sIpV4[16];      // 116
    char sIpV6[128];
    uint16_t wPort;      // 260
    uint8_t byBytes262[34];
} ALARM_IP_DEV_ENTRY_V31;
FLK_STATIC_ASSERT(sizeof(ALARM_IP_DEV_ENTRY_V31) == 296 && offsetof(ALARM_IP_DEV_ENTRY_V31, wPort) == 260,
              "V31 IP device entry layout");

// Message 0x4002 (14496 bytes): the V31 IP-channel alarm.
typedef struct ALARM_IP_ALARM_INFO_V31 {
    ALARM_IP_DEV_ENTRY_V31 struDevices[32];
    uint8_t byFlags9472[32];
    uint8_t byChannels9504[32][36];
    uint8_t byEntries10656[128][20];  // the first two bytes of each
    uint8_t byEntries13216[64][20];
} ALARM_IP_ALARM_INFO_V31;
FLK_STATIC_ASSERT(sizeof(ALARM_IP_ALARM_INFO_V31) == 14496 && offsetof(ALARM_IP_ALARM_INFO_V31, byEntries13216) == 13216,
              "V31 IP alarm layout");

// Message 0x2820 (340 bytes): an auxiliary alarm result and its linkage unit.
typedef struct ALARM_AUX_RESULT {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint8_t byResultType;   // 1 to 3 pick the unit
    uint8_t byRes9[3];
    uint8_t byUnit12[264];  // type 1, 2: bytes, bytes, mask, flags; type 3: byte, mask, flags
    uint8_t byBytes276[32];
    uint8_t byRes308[32];
} ALARM_AUX_RESULT;
FLK_STATIC_ASSERT(sizeof(ALARM_AUX_RESULT) == 340, "auxiliary result size");

// Message 0x3061 (212 bytes): a gate alarm.
typedef struct ALARM_GATE_UPLOAD {
    uint32_t dwSize;
    uint8_t byType;
    uint8_t byRes5[3];
    uint16_t wShort8;       // the short block: a word, six bytes, a word, two bytes
    uint8_t byShort10[6];
    uint16_t wShort16;
    uint8_t byShort18[2];
    uint8_t byBytes20[16];  // type 1
    uint8_t byValue36;      // type 1
    uint8_t byRes37[175];
} ALARM_GATE_UPLOAD;
FLK_STATIC_ASSERT(sizeof(ALARM_GATE_UPLOAD) == 212 && offsetof(ALARM_GATE_UPLOAD, byBytes20) == 20, "gate alarm layout");

// Message 0x4520 (112 bytes).
typedef struct ALARM_KIND180 {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint8_t byValue8;
    uint8_t byValue9;
    uint8_t byRes10[2];
    uint32_t dwValue12;
    uint8_t byRes16[8];
    uint32_t dwValues24[6];
    uint8_t byRes48[64];
} ALARM_KIND180;
FLK_STATIC_ASSERT(sizeof(ALARM_KIND180) == 112 && offsetof(ALARM_KIND180, dwValues24) == 24, "kind 180 layout");

// Message 0x2902: a face matched against a list, with the snapshot and the
// list's picture.
typedef struct ALARM_FACE_MATCH {
    uint32_t dwSize;
    float fSimilarity;           // 16-bit thousandths on the wire
    uint32_t dwValues8[3];
    uint32_t dwPicLenA;          // 20
    ALARM_DEV_ADDR struDevAddr;  // 24
    uint8_t byRes172[20];
    uint8_t* pPicA;              // 192
    uint8_t byListEntry[176];    // stated 196: the list entry block
    uint32_t dwPicLenB;          // stated 372
    uint8_t* pPicB;              // stated 396
    uint8_t byRes[64];
} ALARM_FACE_MATCH;
FLK_STATIC_ASSERT(offsetof(ALARM_FACE_MATCH, pPicA) == 192 && offsetof(ALARM_FACE_MATCH, byListEntry) == 200 &&
                  offsetof(ALARM_FACE_MATCH, pPicB) == 384 && sizeof(ALARM_FACE_MATCH) == 456,
              "face match layout");

#endif /* FLK_ALARM_RECORDS_H */
