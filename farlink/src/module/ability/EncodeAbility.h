// The encoding and front-parameter abilities: the documents of types 3, 4,
// 5, 8 and 9, their conversions between versions 1.0 and 2.0, and the video
// part built from per-channel compression records.
#pragma once

#include <cstdint>
#include <string>

#include "module/ability/AbilityTypes.h"

class CXmlNavigator;

int ConvertEncodeAllAbilityV20(const AbilityConvertContext* context, uint32_t contextLength, int deviceStatus,
                               const char* reply, uint32_t replyLength, char* output, uint32_t outputLength,
                               const char* input, uint8_t structFormat);
int ConvertEncodeAllAbilityV10(const AbilityConvertContext* context, uint32_t contextLength, int deviceStatus,
                               const char* reply, uint32_t replyLength, char* output, uint32_t outputLength,
                               const char* input);
int ConvertCurrentEncodeAbility(const AbilityConvertContext* context, int deviceStatus, const char* reply,
                                char* output, uint32_t outputLength);
int MergeEncodeAllAbility(CXmlNavigator& localXml, CXmlNavigator& deviceXml, char* output, uint32_t outputLength,
                          uint32_t* written, const std::string& requestedChannel);
int MergeCurrentEncodeAbility(CXmlNavigator& localXml, CXmlNavigator& deviceXml, char* output,
                              uint32_t outputLength, uint32_t* written);

int ConvertFrontParamAbilityV20(const AbilityConvertContext* context, int deviceStatus, const char* reply,
                                char* output, uint32_t outputLength);
int ConvertFrontParamAbilityV10(const AbilityConvertContext* context, int deviceStatus, const char* reply,
                                char* output, uint32_t outputLength);
bool ConvertCameraParaToV20(CXmlNavigator& nav);

// The version conversions. What a stream lacks it takes from the values
// remembered from an earlier stream of the same conversion.
void ConvertAudioAbilityToV10(CXmlNavigator& source, CXmlNavigator& target);
void ConvertVideoAbilityToV10(CXmlNavigator& source, CXmlNavigator& target, int deviceStatus);
void ConvertAudioAbilityToV20(CXmlNavigator& nav);
void ConvertVideoAbilityToV20(CXmlNavigator& nav);

// The per-channel compression ability record.
namespace CompressionRecord {
const uint32_t kSize = 160232;
const uint32_t kLists = 12;
const uint32_t kListSize = 13352;
const uint32_t kListType = 0;
const uint32_t kItemCount = 36;
const uint32_t kItems = 40;
const uint32_t kItemSize = 52;
const uint32_t kItemName = 4;
const uint32_t kItemNameSize = 32;
const uint32_t kMaxItems = 256;
static_assert(8 + kLists * kListSize == kSize, "compression record size");
static_assert(kItems + kItemSize * kMaxItems == kListSize, "list size");
}  // namespace CompressionRecord

// The IP channel fields of the context read for the record path.
namespace AbilityIpCtx {
const size_t kFirstAnalogChan = 125;
const size_t kIpChanCount = 192;
const size_t kFirstIpChan = 196;
const size_t kIpChanEnable = 264;
const size_t kIpChanStride = 296;
}  // namespace AbilityIpCtx

// records holds recordsLength bytes, one record per channel of the list; a
// list longer than the records stops at the last one.
void ConvertCompressionAbilityToXml(CXmlNavigator& nav, const uint8_t* records, uint32_t recordsLength,
                                    const char* input, const AbilityConvertContext* context,
                                    uint32_t contextLength);
// The channel list of a request: "0xff" (or none) expanded from the context.
std::string CompressionChannelList(const char* input, const AbilityConvertContext* context,
                                   uint32_t contextLength);
