// The ability conversion's entry, its process state and its log.
#pragma once

#include <memory>
#include <string>

#include "module/ability/AbilityTypes.h"

class CXmlNavigator;

// contextLength: the bytes behind context; only a context longer than the
// record carries the analysis kind and traffic-rule words.
int ConvertDevAbility(const AbilityConvertContext* context, AbilityConvertRequest* request,
                      uint32_t contextLength = sizeof(AbilityConvertContext));
int ConvertVideoPlatformAbilityXml(const AbilityConvertContext* context, uint32_t contextLength,
                                   int deviceStatus, const char* reply, uint32_t replyLength,
                                   const char* input, char* output, uint32_t outputLength,
                                   uint8_t structFormat);

bool InitAbilityAnalyze();
// The start with the module file named by the caller; InitAbilityAnalyze
// passes the SDK's own.
bool InitAbilityAnalyzeAt(const char* modulePath);
bool FiniAbilityAnalyze();
int SetAbilityLogCallback(AbilityLogCallback callback);
int AbilityLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A private copy of the loaded device list (empty when none is loaded), and
// the module path the start recorded.
std::unique_ptr<CXmlNavigator> CopyDeviceList();
std::string GetAbilityModulePath();
