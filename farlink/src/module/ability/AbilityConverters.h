// The category converters the dispatch calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/ability/AbilityTypes.h"

// Shared by six request roots, from RecordAbility to VcaCtrlAbility; the dispatch passes the root
// it found as rootName. There is no reply parameter, so the converter works from the request text
// and the context.
int ConvertNamedAbilityXml(const AbilityConvertContext* context, int deviceStatus, const char* input,
                           char* output, uint32_t outputLength, const char* rootName);
// Tried before the six named roots, so a request in which both are found comes here.
int ConvertChannelInputAbilityXml(const AbilityConvertContext* context, int deviceStatus,
                                  const char* input, char* output, uint32_t outputLength);
// Tried last of the request roots. Unlike the two converters above it also takes the context's
// length.
int ConvertVcaChanAbilityXml(const AbilityConvertContext* context, uint32_t contextLength,
                             int deviceStatus, const char* input, char* output,
                             uint32_t outputLength, const char* rootName);

// The declaration alone is enough here, because this header uses the class by reference only.
class CXmlNavigator;
// At status 23 the dispatch passes the reply unchecked, so it may lack a terminator. At any other
// status it is null or ends inside its buffer; no length is passed, so that terminator is the only
// bound.
int ConvertSoftHardwareAbility(const AbilityConvertContext* context, int deviceStatus,
                               const char* reply, char* output, uint32_t outputLength);
// Both documents are taken by non-const reference, so a caller should not rely on their positions
// after the call.
int MergeSoftHardwareAbility(CXmlNavigator& localXml, CXmlNavigator& deviceXml, char* output,
                             uint32_t outputLength, uint32_t* written, bool channelCountsFixed);
// True for the templates whose channel counts are kept as they stand.
bool IsFixedChannelTemplate(const char* fileName);

// Only at status 0 has the dispatch made sure that a reply, if there is one, is terminated.
int ConvertNetworkAbility(const AbilityConvertContext* context, int deviceStatus, const char* reply,
                          char* output, uint32_t outputLength);
int ConvertRaidAbility(const AbilityConvertContext* context, int deviceStatus, const char* reply,
                       char* output, uint32_t outputLength);
// This converter and the four after it are called with status 23 only; for other statuses the
// dispatch returns 0 and leaves the output alone. They get the request text and no reply.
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

// Documents written from host-form records: reply holds the record and
// replyLength its bytes; a record shorter than its form gives 1004.
void GetResolutionName(uint32_t code, char* text, size_t size);
bool AddVoutResourceEntry(CXmlNavigator& nav, const char* id, const char* type,
                          const uint8_t* decoderRecord, const uint8_t* block, uint8_t kind);
// Type 609 of the dispatch, also reached at status 23 only.
int ConvertDecoderAbilityXml(const AbilityConvertContext* context, int deviceStatus, const void* reply,
                             uint32_t replyLength, const char* input, char* output,
                             uint32_t outputLength, uint8_t structFormat);
// The fallback for a VideoPlatformAbility request that names none of the sub-system entries.
int ConvertVideoPlatformAbilityStruct(const AbilityConvertContext* context, int deviceStatus,
                                      const void* reply, uint32_t replyLength, const char* input,
                                      char* output, uint32_t outputLength, uint8_t structFormat);
// The five sub-system converters must keep one signature, because the dispatch calls them through
// a table of function pointers.
int ConvertInputSubSystemAbility(const AbilityConvertContext* context, int deviceStatus, const void* reply,
                                 uint32_t replyLength, const char* input, char* output,
                                 uint32_t outputLength, uint8_t structFormat);
// Chosen only when the request has no InputSubSystemEntry, which the table tries first.
int ConvertOutputSubSystemAbility(const AbilityConvertContext* context, int deviceStatus, const void* reply,
                                  uint32_t replyLength, const char* input, char* output,
                                  uint32_t outputLength, uint8_t structFormat);
// Its entry is CodeSpitterSubSystemEntry; the similar CodeSubSystemEntry is answered with 23
// before the table is read.
int ConvertCodeSpitterSubSystemAbility(const AbilityConvertContext* context, int deviceStatus,
                                       const void* reply, uint32_t replyLength, const char* input,
                                       char* output, uint32_t outputLength, uint8_t structFormat);
int ConvertAlarmHostSubSystemAbility(const AbilityConvertContext* context, int deviceStatus,
                                     const void* reply, uint32_t replyLength, const char* input,
                                     char* output, uint32_t outputLength, uint8_t structFormat);
// Last in the table, and its entry name starts with a small c, unlike the other four.
int ConvertCascadeSubSystemAbility(const AbilityConvertContext* context, int deviceStatus,
                                   const void* reply, uint32_t replyLength, const char* input,
                                   char* output, uint32_t outputLength, uint8_t structFormat);
