// The per-call context of the configuration exports, filled by the exports,
// completed by the selectors and read by the converter families. Memory only:
// natural layout, pointers are real pointers.
#pragma once

#include <cstddef>
#include <cstdint>

struct CONFIG_SEND_BUF {
    void* pBuf;
    uint32_t dwLen;
};

struct CONFIG_PARAM {
    uint32_t dwRes0;
    int32_t lUserID;
    uint32_t dwDevVersion;
    uint32_t dwCommand;
    uint32_t dwInterCommand;   // config id
    uint32_t dwCommToDVR;
    uint32_t dwDirection;      // 1 get (wire to API), 0 set
    void* lpCondBuffer;
    uint32_t dwCondBufferSize;
    void* lpWireBuffer;
    uint32_t dwTempBufSize;
    void* lpSdkBuffer;         // API record
    uint32_t dwSdkBufSize;
    CONFIG_SEND_BUF struSendProBuf;
    void* lpRecvData;
    uint32_t dwExpectRecvLen;  // reply size of the counted gets
    void* lpOutBuffer;         // caller's record
    uint32_t dwOutBufferSize;
    void* lpStatusList;
    uint32_t dwStatusListSize;
    uint32_t dwRes21;
    uint32_t dwParamOffset;    // condition length
    void* lpOutPart;
    uint32_t dwOutPartFlag;    // aux size
    uint32_t dwDVRReturn;
    int32_t bChanAsCond;
    int32_t lChannel;
    uint32_t dwCapabilityA;
    uint32_t dwCount;
    uint32_t dwCapabilityB;
    uint32_t dwCapabilityC;
    uint16_t wDevType;
    uint8_t byCapabilityE;     // supportD
    uint8_t byVarLenReply;
    int32_t bNeedCond;
    uint32_t dwAllItems;
    uint8_t byLinkFlag;
    uint8_t byConvFlag;        // recordVersion
    uint32_t dwVersionedReply; // field 39
    uint8_t byCapabilityF;     // supportE
    uint8_t bySummaryByte72;   // supportF
    uint32_t dwStatusOffset;
    uint32_t dwSingleCond;     // field 43
    uint8_t bySummaryByte82;   // supportG
};

// The remote-control exports run their chains over the same layout.
typedef CONFIG_PARAM REMOTE_CTRL_PARAM;

// The capability bytes, named three ways: the selectors' supportA..G, the
// context fields, and the device summary bytes with the user-table slots.
enum ConfigSupport { SUPPORT_A, SUPPORT_B, SUPPORT_C, SUPPORT_D, SUPPORT_E, SUPPORT_F, SUPPORT_G, SUPPORT_COUNT };

struct ConfigSupportSlot {
    ConfigSupport which;
    uint8_t summaryByte;   // offset in DEVICE_SUMMARY
    uint8_t userTableSlot;
};

constexpr ConfigSupportSlot kConfigSupportSlots[SUPPORT_COUNT] = {
    {SUPPORT_A, 55, 26}, {SUPPORT_B, 56, 27}, {SUPPORT_C, 57, 29}, {SUPPORT_D, 59, 28},
    {SUPPORT_E, 71, 30}, {SUPPORT_F, 72, 31}, {SUPPORT_G, 82, 32},
};

uint8_t GetConfigSupport(const CONFIG_PARAM* ctx, ConfigSupport which);
void SetConfigSupport(CONFIG_PARAM* ctx, ConfigSupport which, uint8_t value);
