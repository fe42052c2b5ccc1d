// The configuration exports with the chain heads they run handed in: the
// exports pass the library's selector and converter chains, the tests of the
// exports' own rules pass chains of their own.
#pragma once

#include <cstdint>

#include "FarlinkApi.h"
#include "module/config/ConfigParam.h"

struct ConfigChain {
    int (*select)(CONFIG_PARAM* ctx);   // -2, -1, 0, 1 as the selector chain answers
    int (*convert)(CONFIG_PARAM* ctx);  // 1 converted, 0 not
};

// The selector chain and the converter family chain of the library.
extern const ConfigChain kConfigChain;

int32_t ConfigGetDVRConfig(const ConfigChain& chain, int32_t lUserID, uint32_t dwCommand, int32_t lChannel,
                           void* lpOutBuffer, uint32_t dwOutBufferSize, uint32_t* lpBytesReturned);
int32_t ConfigSetDVRConfig(const ConfigChain& chain, int32_t lUserID, uint32_t dwCommand, int32_t lChannel,
                           void* lpInBuffer, uint32_t dwInBufferSize);
int32_t ConfigGetDeviceConfig(const ConfigChain& chain, int32_t lUserID, uint32_t dwCommand, uint32_t dwCount,
                              void* lpInBuffer, uint32_t dwInBufferSize, void* lpStatusList, void* lpOutBuffer,
                              uint32_t dwOutBufferSize);
int32_t ConfigSetDeviceConfig(const ConfigChain& chain, int32_t lUserID, uint32_t dwCommand, uint32_t dwCount,
                              void* lpInBuffer, uint32_t dwInBufferSize, void* lpStatusList, void* lpInParamBuffer,
                              uint32_t dwInParamBufferSize);
int32_t ConfigSetDeviceConfigEx(const ConfigChain& chain, int32_t lUserID, uint32_t dwCommand, uint32_t dwCount,
                                FLK_IN_PARAM* lpInParam, FLK_OUT_PARAM* lpOutParam);
