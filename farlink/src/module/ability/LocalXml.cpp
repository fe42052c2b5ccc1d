/*
 * Picks the XML template that fits a device, loads it from a zip package, and merges values into
 * templates or prints a section as the answer. GetLocalXmlPath turns fields of the device
 * configuration into texts and walks a copy of the device list by type, version, then build date
 * or serial number. The path it returns names an entry of LocalXml.zip in that folder, which
 * LoadLocalXmlFromZip splits apart again. The Copy functions move the current element of both
 * navigators, so the order of calls decides what later lookups find.
 */
#include "module/ability/LocalXml.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unzip.h>
#include <vector>

#include "module/ability/AbilityModule.h"
#include "module/ability/XmlNavigator.h"

namespace {

uint32_t ReadU32(const AbilityConvertContext* c, size_t offset)
{
    // memcpy allows an offset that is not aligned for the integer type; the bytes are taken in
    // host order.
    uint32_t v;
    std::memcpy(&v, c->deviceCfg + offset, sizeof v);
    return v;
}

uint16_t ReadU16(const AbilityConvertContext* c, size_t offset)
{
    uint16_t v;
    std::memcpy(&v, c->deviceCfg + offset, sizeof v);
    return v;
}

// Empty items are kept: "a,b" gives "a" and "b", "a," gives "a" and "", and an empty text gives
// one empty item. The result therefore has at least one item.
std::vector<std::string> SplitItems(const std::string& text)
{
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return items;
}

struct DeviceTexts {
    std::string type, version, buildDate, serial;
};

// A version or build-date group's children: the template, a deeper group,
// or the end of the search.
std::string SearchVersionLevel(CXmlNavigator& nav, const DeviceTexts& t, const std::string& folder,
                               int depth)
{
    // The caller leaves nav on the group whose children are searched. A group without child
    // elements ends the search, and the depth limit bounds the recursion.
    if (depth > CXmlNavigator::kMaxDepth || !nav.IntoElem())
        return std::string();
    do {
        std::string tag = nav.GetTagName();
        if (tag == "SerialNumber") {
            bool match = false;
            // The list holds pieces of serial numbers, so an item matches when it occurs anywhere
            // in the device's serial.
            for (const std::string& item : SplitItems(nav.GetFirstAttrib()))
                if (t.serial.find(item) != std::string::npos)
                    match = true;
            if (match) {
                if (!nav.IntoElem())
                    return std::string();
                return folder + nav.GetData();
            }
        } else if (tag == "File") {
            // A File entry ends the search as soon as it is reached, so document order matters:
            // groups placed before it get their chance first, groups after it are not looked at.
            return folder + nav.GetData();
        } else if (tag == "BuildDate") {
            // The first matching group is final. If nothing fits inside it, the result is empty
            // and the siblings after it are not tried.
            if (nav.GetFirstAttrib().find(t.buildDate) != std::string::npos)
                return SearchVersionLevel(nav, t, folder, depth + 1);
        } else {
            return std::string();
        }
    } while (nav.NextElem());
    return std::string();
}

}  // namespace

// Both layouts of the version number give the same kind of text. With a non-zero top byte the two
// highest bytes are used, otherwise the two 16-bit halves: 0x04020000 and 0x00040002 both become
// "v42".
void FormatAbilityVersion(uint32_t v, char* text, size_t size)
{
    if (v >= 0x01000000)
        std::snprintf(text, size, "v%u%u", v >> 24, (v >> 16) & 0xFF);
    else
        std::snprintf(text, size, "v%u%u", v >> 16, v & 0xFFFF);
}

std::string GetLocalXmlPath(const AbilityConvertContext* context, const CXmlNavigator& deviceList)
{
    if (!context)
        return std::string();
    try {
        CXmlNavigator nav(deviceList);
        DeviceTexts t;
        uint8_t shortType = context->deviceCfg[AbilityCtx::kDeviceTypeOffset];
        // A zero in the one-byte type field means the type is read from the 16-bit field instead.
        // The list is compared with the decimal text.
        t.type = std::to_string(shortType != 0 ? shortType : ReadU16(context, AbilityCtx::kExtDeviceTypeOffset));
        char text[32];
        FormatAbilityVersion(ReadU32(context, AbilityCtx::kSoftwareVersionOffset), text, sizeof text);
        t.version = text;
        uint32_t date = ReadU32(context, AbilityCtx::kBuildDateOffset);
        // Three bytes become two digits each, zero-padded: 0x00140305 gives 20, 3 and 5, so
        // "200305". The buffer can be reused because t.version already holds its own copy.
        std::snprintf(text, sizeof text, "%02u%02u%02u", (date >> 16) & 0xFF, (date >> 8) & 0xFF,
                      date & 0xFF);
        t.buildDate = text;
        const char* serial = reinterpret_cast<const char*>(context->deviceCfg + AbilityCtx::kSerialOffset);
        // The serial field may fill its whole length without a terminating NUL, so the length is
        // bounded before the copy.
        t.serial.assign(serial, strnlen(serial, AbilityCtx::kSerialLength));

        std::string folder = GetAbilityModulePath();
        for (char& c : folder)
            if (c == '\\')
                c = '/';
        size_t slash = folder.rfind('/');
        // Keeps everything up to and including the last slash, so "C:\app\mod.dll" becomes
        // "C:/app/" and a file name can be appended directly. Without a slash the folder is empty.
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);

        nav.ResetPos();
        if (!nav.FindElem("DeviceList") || !nav.IntoElem())
            return std::string();
        do {
            // A File directly below DeviceList serves devices that no group before it has matched.
            if (nav.GetTagName() == "File")
                return folder + nav.GetData();
            bool match = false;
            for (const std::string& item : SplitItems(nav.GetFirstAttrib()))
                if (item == t.type)
                    match = true;
            // In a do-while loop, continue jumps to the condition, so NextElem still moves on to
            // the next group.
            if (!match)
                continue;
            if (!nav.IntoElem())
                return std::string();
            do {
                if (nav.GetTagName() == "File")
                    return folder + nav.GetData();
                // The version is searched in the whole attribute text, not item by item: "v42" is
                // found in "v41,v42". As with the type, the first hit decides and later siblings
                // are not tried.
                if (nav.GetFirstAttrib().find(t.version) != std::string::npos)
                    return SearchVersionLevel(nav, t, folder, 0);
            } while (nav.NextElem());
            return std::string();
        } while (nav.NextElem());
        return std::string();
    } catch (...) {
        // An exception ends like a device without a template: with an empty path.
        return std::string();
    }
}

std::string GetLocalXmlPath(const AbilityConvertContext* context)
{
    std::unique_ptr<CXmlNavigator> list = CopyDeviceList();
    if (!list)
        return std::string();
    return GetLocalXmlPath(context, *list);
}

bool LoadLocalXmlFromZip(CXmlNavigator& nav, const char* path)
{
    if (!path)
        return false;
    std::string full = path;
    size_t slash = full.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    // The last part of the path is the entry to look for, the rest is the folder of the package:
    // "C:/app/x.xml" means entry "x.xml" in "C:/app/LocalXml.zip".
    std::string package = folder + "LocalXml.zip";

    unzFile zip = unzOpen64(package.c_str());
    if (!zip) {
        AbilityLog(1, "open zip package error, package path %s", package.c_str());
        return false;
    }
    unz_global_info64 global;
    int err = unzGetGlobalInfo64(zip, &global);
    if (err != UNZ_OK) {
        unzClose(zip);
        AbilityLog(1, "get zip package info error[%d], package path %s", err, package.c_str());
        return false;
    }
    const uint32_t kBufferSize = 0x100000;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBufferSize]);
    if (!buffer) {
        unzClose(zip);
        AbilityLog(1, "alloc memory error, memory size[%d]", static_cast<int>(kBufferSize));
        return false;
    }
    bool result = false;
    err = unzGoToFirstFile(zip);
    while (err == UNZ_OK) {
        // One byte more than the size passed below, and zeroed, so a name that fills all 256
        // characters still ends in a NUL.
        char stored[257] = {0};
        unz_file_info64 info;
        err = unzGetCurrentFileInfo64(zip, &info, stored, 256, nullptr, 0, nullptr, 0);
        if (err != UNZ_OK) {
            AbilityLog(1, "get single file in zip package error[%d], filename %s", err, name.c_str());
            break;
        }
        const char* base = std::strrchr(stored, '/');
        base = base ? base + 1 : stored;
        // Folders inside the package are ignored; the first entry with this base name is used, and
        // case counts. When the entries run out, err ends the loop and result stays false.
        if (name != base) {
            err = unzGoToNextFile(zip);
            continue;
        }
        err = unzOpenCurrentFile(zip);
        if (err != UNZ_OK) {
            AbilityLog(1, "open single file in zip package error[%d], filename %s", err, name.c_str());
            break;
        }
        std::memset(buffer.get(), 0, kBufferSize);
        // Reading one byte less than the zeroed buffer holds leaves a NUL at the end, which Parse
        // needs to find the length.
        int n = unzReadCurrentFile(zip, buffer.get(), kBufferSize - 1);
        unzCloseCurrentFile(zip);
        if (n < 0) {
            AbilityLog(1, "read single file in zip package error[%d], filename %s", n, name.c_str());
            break;
        }
        nav.Parse(buffer.get());
        // Parse leaves no current element, and after a failure no root either. ResetPos thus both
        // positions nav for the caller and tells whether the parse worked.
        result = nav.ResetPos();
        break;
    }
    unzClose(zip);
    return result;
}

// Both navigators stay on the element found. As FindElem looks forward from there, a series of
// calls must follow the order of the elements in both documents: after "b", an "a" standing before
// it is no longer found.
bool CopyChildData(CXmlNavigator& target, CXmlNavigator& source, const char* name)
{
    if (!target.FindElem(name) || !source.FindElem(name))
        return false;
    target.SetChildData(name, source.GetData().c_str());
    return true;
}

bool CopyChildrenData(CXmlNavigator& target, CXmlNavigator& source, const char* name,
                      const char* child1, const char* child2, const char* child3)
{
    if (!target.FindElem(name) || !source.FindElem(name))
        return true;
    if (!target.IntoElem())
        return true;
    // Both sides go down one level and come back up, so they end on the named element again and
    // the caller can go on with its siblings. A missing child is skipped without affecting the
    // result.
    if (source.IntoElem()) {
        for (const char* child : {child1, child2, child3})
            if (child)
                CopyChildData(target, source, child);
        source.OutOfElem();
    }
    target.OutOfElem();
    return true;
}

bool CopyChildrenDataOrRemove(CXmlNavigator& target, CXmlNavigator& source, const char* name,
                              const char* child1, const char* child2, const char* child3)
{
    if (!target.FindElem(name))
        return true;
    if (source.FindElem(name))
        return CopyChildrenData(target, source, name, child1, child2, child3);
    // RemoveElem would move target up to the parent, so the element is removed from a neighbour
    // instead. With siblings a, b, c and b to go, target steps back to a, removes b and moves on
    // to c. A first element is removed from its successor.
    if (target.PrevElem()) {
        target.RemoveNextElem();
        target.NextElem();
    } else if (target.NextElem()) {
        target.RemovePrevElem();
    }
    return true;
}

bool CopyDataOrRemoveIfZero(CXmlNavigator& target, CXmlNavigator& source, const char* name)
{
    if (!target.FindElem(name) || !source.FindElem(name))
        return false;
    std::string data = source.GetData();
    if (data == "0") {
        // RemoveElem leaves target on the parent; IntoElem then goes to the first remaining child,
        // so the next forward lookup covers all remaining siblings. Exactly "0" triggers this,
        // while "00" would be copied.
        target.RemoveElem();
        target.IntoElem();
    } else {
        target.SetChildData(name, data.c_str());
    }
    return true;
}

bool CopyDataOrRemove(CXmlNavigator& target, CXmlNavigator& source, const char* name)
{
    if (!target.FindElem(name))
        return false;
    if (source.FindElem(name)) {
        target.SetChildData(name, source.GetData().c_str());
    } else {
        // Same repositioning as in CopyDataOrRemoveIfZero: up to the parent, then down to its
        // first remaining child element.
        target.RemoveElem();
        target.IntoElem();
    }
    return true;
}

const char* TemplateXmlType(const std::string& path)
{
    return path.find("DEFAULT") != std::string::npos ? "default" : "local";
}

int AnswerFromTemplate(const AbilityConvertContext* context, int deviceStatus, const char* tag,
                       const char* section, char* output, uint32_t outputLength)
{
    std::string path = GetLocalXmlPath(context);
    AbilityLog(3, "%s--local xml path %s", tag, path.c_str());
    if (path.empty())
        return deviceStatus;
    CXmlNavigator local;
    if (!LoadLocalXmlFromZip(local, path.c_str()))
        return 1003;
    // After these steps local stands on the section, so the attribute set below lands on that
    // element and GetDocText prints that part alone, not the whole template.
    if (!local.FindElem("DecviceAbility") || !local.IntoElem() || !local.FindElem(section))
        return deviceStatus;
    local.SetAttrib("xmlType", TemplateXmlType(path));
    AbilityLog(3, "%s--device not support, return local xml immediately", tag);
    uint32_t written = 0;
    return local.GetDocText(output, outputLength, &written);
}
