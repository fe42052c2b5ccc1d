// A small driver that walks the selector and family tables in their order, as
// the configuration exports will, and a recording stand-in for the exports the
// older-device roads call again, answering from prepared older records.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigReentry.h"
#include "module/config/ConvertCfgFamily.h"

namespace cfgtest {

inline int RunSelectors(CONFIG_PARAM* ctx)
{
    for (const SelectorSlot& s : kSelectorSlots) {
        if (s.fn == nullptr) {
            continue;
        }
        int r = s.fn(ctx);
        if (r >= SEL_FAILED) {
            return r;
        }
    }
    return SEL_NOT_MINE;
}

// 1 when a family converted the record, 0 when none did.
inline int RunFamilies(CONFIG_PARAM* ctx)
{
    for (const FamilySlot& f : kFamilySlots) {
        if (f.fn != nullptr && f.fn(ctx) == 0) {
            return 1;
        }
    }
    return 0;
}

// The context as the get export fills it for the single-record calls.
inline CONFIG_PARAM GetContext(uint32_t command, uint32_t version, int32_t channel, void* out, uint32_t outSize)
{
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.lUserID = 3;
    c.dwCommand = command;
    c.dwDirection = 1;
    c.dwDevVersion = version;
    c.lChannel = channel;
    c.lpOutBuffer = out;
    c.dwOutBufferSize = outSize;
    return c;
}

inline CONFIG_PARAM SetContext(uint32_t command, uint32_t version, int32_t channel, void* in, uint32_t inSize)
{
    CONFIG_PARAM c = GetContext(command, version, channel, nullptr, 0);
    c.dwDirection = 0;
    c.lpSdkBuffer = in;
    c.dwSdkBufSize = inSize;
    return c;
}

struct RecordedCall {
    bool set;
    uint32_t command;
    int32_t channel;
    std::vector<uint8_t> body;
};

// Answers older gets from prepared records and records every call.
class RecordingExports {
public:
    RecordingExports()
    {
        s_self = this;
        ConfigReentry r{};
        r.GetDVRConfig = &Get;
        r.SetDVRConfig = &Set;
        r.GetLastError = &LastError;
        r.GetDeviceAbility = &Ability;
        RegisterConfigReentry(&r);
    }
    ~RecordingExports()
    {
        RegisterConfigReentry(nullptr);
        s_self = nullptr;
    }
    std::map<uint32_t, std::vector<uint8_t>> answers;
    std::map<uint32_t, uint32_t> failures;   // command -> error number
    std::map<uint32_t, uint32_t> failOnce;   // the same, for the next call only
    std::vector<RecordedCall> calls;
    // Device abilities by type, answered and recorded like the gets (command = type).
    std::map<uint32_t, std::vector<uint8_t>> abilities;
    std::vector<RecordedCall> abilityCalls;

private:
    static int32_t Get(int32_t, uint32_t command, int32_t channel, void* out, uint32_t outSize, uint32_t* returned)
    {
        s_self->calls.push_back({false, command, channel, {}});
        auto f = s_self->failures.find(command);
        if (f != s_self->failures.end()) {
            SetLastErrorNumber(f->second);
            return 0;
        }
        auto a = s_self->answers.find(command);
        if (a == s_self->answers.end() || a->second.size() > outSize) {
            SetLastErrorNumber(17);
            return 0;
        }
        std::memcpy(out, a->second.data(), a->second.size());
        *returned = uint32_t(a->second.size());
        SetLastErrorNumber(0);
        return 1;
    }
    static int32_t Set(int32_t, uint32_t command, int32_t channel, void* in, uint32_t inSize)
    {
        const uint8_t* p = static_cast<const uint8_t*>(in);
        s_self->calls.push_back({true, command, channel, std::vector<uint8_t>(p, p + inSize)});
        auto once = s_self->failOnce.find(command);
        if (once != s_self->failOnce.end()) {
            SetLastErrorNumber(once->second);
            s_self->failOnce.erase(once);
            return 0;
        }
        auto f = s_self->failures.find(command);
        if (f != s_self->failures.end()) {
            SetLastErrorNumber(f->second);
            return 0;
        }
        SetLastErrorNumber(0);
        return 1;
    }
    static int32_t Ability(int32_t, uint32_t type, char*, uint32_t, char* out, uint32_t outLen)
    {
        s_self->abilityCalls.push_back({false, type, 0, {}});
        auto a = s_self->abilities.find(type);
        if (a == s_self->abilities.end() || a->second.size() > outLen) {
            SetLastErrorNumber(23);
            return 0;
        }
        std::memcpy(out, a->second.data(), a->second.size());
        SetLastErrorNumber(0);
        return 1;
    }
    static uint32_t LastError() { return GetLastErrorNumber(); }
    static inline RecordingExports* s_self = nullptr;
};

} // namespace cfgtest
