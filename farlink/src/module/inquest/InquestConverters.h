// The inquest record converters: the records of the interrogation-room
// functions between their application form (host order) and their wire form
// (network order). direction non-zero: wire to application; 0: application to
// wire. The target is zeroed first and only the record's fields are carried.
// 0, or -1 with the last error.
#pragma once

#include <cstdint>

const uint32_t kInquestCDRWSchemeSize = 368;
const uint32_t kInquestFileEntrySize = 40;
const uint32_t kInquestFileListSize = 812;
const uint32_t kInquestCDWStateSize = 124;
const uint32_t kInquestPIPStatusSize = 28;
const uint32_t kInquestPIPStatusV40Size = 744;
const uint32_t kInquestSecretKeySize = 80;
const uint32_t kInquestSystemInfoSize = 320;

int ConvertInquestCDRWScheme(uint8_t* wire, uint8_t* api, int direction);
int ConvertInquestFileEntry(uint8_t* wire, uint8_t* api, int direction);
int ConvertInquestFileList(uint8_t* wire, uint8_t* api, int direction);
int ConvertInquestCDWState(uint8_t* wire, uint8_t* api, int direction);
int ConvertInquestPIPStatus(uint8_t* wire, uint8_t* api, int direction);
// The source's 16-bit size word must be 744: last error 6 from the wire, 17 from the application.
int ConvertInquestPIPStatusV40(uint8_t* wire, uint8_t* api, int direction);
// The short wire form (28 bytes) against the long application form (744 bytes).
int ConvertInquestPIPStatusV30ToV40(uint8_t* wire28, uint8_t* api744, int direction);
int ConvertInquestSecretKey(uint8_t* wire, uint8_t* api, int direction);
int ConvertInquestSystemInfo(uint8_t* wire, uint8_t* api, int direction);
