// The local template package: the device list, the reading of one entry,
// the merge helpers and the answer from a template section.
#pragma once

#include <cstdint>
#include <string>

#include "module/ability/AbilityTypes.h"

class CXmlNavigator;

void FormatAbilityVersion(uint32_t softwareVersion, char* text, size_t size);
std::string GetLocalXmlPath(const AbilityConvertContext* context, const CXmlNavigator& deviceList);
// The template path of this device from the loaded device list.
std::string GetLocalXmlPath(const AbilityConvertContext* context);
bool LoadLocalXmlFromZip(CXmlNavigator& nav, const char* path);

bool CopyChildData(CXmlNavigator& target, CXmlNavigator& source, const char* name);
bool CopyChildrenData(CXmlNavigator& target, CXmlNavigator& source, const char* name,
                      const char* child1, const char* child2, const char* child3);
bool CopyChildrenDataOrRemove(CXmlNavigator& target, CXmlNavigator& source, const char* name,
                              const char* child1, const char* child2, const char* child3);
bool CopyDataOrRemoveIfZero(CXmlNavigator& target, CXmlNavigator& source, const char* name);
bool CopyDataOrRemove(CXmlNavigator& target, CXmlNavigator& source, const char* name);

// "default" when the path holds DEFAULT anywhere, else "local".
const char* TemplateXmlType(const std::string& path);

// The whole answer from a template section, logged under tag:
// empty path -> deviceStatus, load failure -> 1003, section missing ->
// deviceStatus, else the section printed into output.
int AnswerFromTemplate(const AbilityConvertContext* context, int deviceStatus, const char* tag,
                       const char* section, char* output, uint32_t outputLength);
