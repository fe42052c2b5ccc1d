// The category converters the dispatch calls.
#pragma once

#include <cstdint>

#include "module/ability/AbilityTypes.h"

int ConvertNamedAbilityXml(const AbilityConvertContext* context, int deviceStatus, const char* input,
                           char* output, uint32_t outputLength, const char* rootName);
int ConvertChannelInputAbilityXml(const AbilityConvertContext* context, int deviceStatus,
                                  const char* input, char* output, uint32_t outputLength);
int ConvertVcaChanAbilityXml(const AbilityConvertContext* context, uint32_t contextLength,
                             int deviceStatus, const char* input, char* output,
                             uint32_t outputLength, const char* rootName);

class CXmlNavigator;
int ConvertSoftHardwareAbility(const AbilityConvertContext* context, int deviceStatus,
                               const char* reply, char* output, uint32_t outputLength);
int MergeSoftHardwareAbility(CXmlNavigator& localXml, CXmlNavigator& deviceXml, char* output,
                             uint32_t outputLength, uint32_t* written, bool channelCountsFixed);
// True for the templates whose channel counts are kept as they stand.
bool IsFixedChannelTemplate(const char* fileName);

int ConvertNetworkAbility(const AbilityConvertContext* context, int deviceStatus, const char* reply,
                          char* output, uint32_t outputLength);
int ConvertRaidAbility(const AbilityConvertContext* context, int deviceStatus, const char* reply,
                       char* output, uint32_t outputLength);
int ConvertUserManagerAbility(const AbilityConvertContext* context, int deviceStatus,
                              const char* input, char* output, uint32_t outputLength);
int ConvertNetAppAbility(const AbilityConvertContext* context, int deviceStatus, const char* input,
                         char* output, uint32_t outputLength);
int ConvertVideoPicAbility(const AbilityConvertContext* context, int deviceStatus,
                           const char* input, char* output, uint32_t outputLength);
int ConvertJpegCaptureAbility(const AbilityConvertContext* context, int deviceStatus,
                              const char* input, char* output, uint32_t outputLength);
int ConvertSerialAbility(const AbilityConvertContext* context, int deviceStatus, const char* input,
                         char* output, uint32_t outputLength);
