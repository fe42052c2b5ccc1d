// Shared pieces of the ability tests: the test packages, a conversion
// context, and the ability log read back.
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "module/ability/AbilityModule.h"
#include "module/ability/AbilityTypes.h"

namespace abilitytest {

// With an empty sub the result ends in "/ability/", and LocalXmlTest relies on that slash when it
// appends "nowhere/LocalXml.zip" to it.
inline std::string PackageDir(const char* sub)
{
    return std::string(SUITE_FIXTURE_DIR) + "/ability/" + sub;
}

struct Ctx {
    std::vector<uint8_t> bytes;
    explicit Ctx(uint8_t shortType = 0, uint16_t extType = 0, uint32_t version = 0x03000000,
                 uint32_t date = 0x00130101, const char* serial = "", size_t extra = 0)
        : bytes(sizeof(AbilityConvertContext) + extra, 0)
    {
        bytes[AbilityCtx::kDeviceTypeOffset] = shortType;
        std::memcpy(&bytes[AbilityCtx::kExtDeviceTypeOffset], &extType, 2);
        std::memcpy(&bytes[AbilityCtx::kSoftwareVersionOffset], &version, 4);
        std::memcpy(&bytes[AbilityCtx::kBuildDateOffset], &date, 4);
        // Copies at most 47 characters; a longer serial gets no terminator from strncpy and
        // depends on the zero fill of the buffer. serial must not be null.
        std::strncpy(reinterpret_cast<char*>(&bytes[AbilityCtx::kSerialOffset]), serial, 47);
    }
    Ctx& Disks(uint8_t n) { bytes[AbilityCtx::kHardDiskNumOffset] = n; return *this; }
    Ctx& Analog(uint8_t n) { bytes[AbilityCtx::kAnalogChanNumOffset] = n; return *this; }
    // Needs a Ctx built with extra of 4 or more; with less than 8 only kind is written and rule is
    // dropped.
    Ctx& Tail(uint32_t kind, uint32_t rule)
    {
        std::memcpy(&bytes[sizeof(AbilityConvertContext)], &kind, 4);
        if (bytes.size() >= sizeof(AbilityConvertContext) + 8)
            std::memcpy(&bytes[sizeof(AbilityConvertContext) + 4], &rule, 4);
        return *this;
    }
    // The pointer is valid only while this Ctx lives and bytes is not resized. Pass size() with
    // it, which counts the extra bytes too.
    const AbilityConvertContext* get() const
    {
        return reinterpret_cast<const AbilityConvertContext*>(bytes.data());
    }
    uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
};

class LogLines {
public:
    // One shared instance, because the module is given a plain function that has no object of its
    // own to write to.
    static LogLines& Get()
    {
        static LogLines lines;
        return lines;
    }
    static void Callback(int level, const char* text)
    {
        std::lock_guard<std::mutex> g(Get().m_lock);
        Get().m_lines.push_back(std::to_string(level) + " " + text);
    }
    void Install() { SetAbilityLogCallback(&LogLines::Callback); }
    // Swaps the lines out, so a call also clears what earlier work has logged.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<std::string> out;
        out.swap(m_lines);
        return out;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// Starts the module with the package in sub as if the SDK lay there.
inline bool StartWith(const char* sub)
{
    return InitAbilityAnalyzeAt((PackageDir(sub) + "/libfarlink.so").c_str());
}

}  // namespace abilitytest
