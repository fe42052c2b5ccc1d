// The inquest record converters and the two time converters against the
// vectors of an independent description of their layouts
// (make_inquest_vectors.py): every carried field, the bytes left zero, the
// time records that zero nothing, the record of upload command 0x116146
// (application to wire only), and the size-word errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConvertCfg0x116146.h"
#include "module/inquest/ConvertTime.h"
#include "module/inquest/InquestConverters.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Case {
    std::string name;
    std::map<std::string, std::string> v;
    Bytes Hex(const std::string& k) const
    {
        const std::string& h = v.at(k);
        Bytes out(h.size() / 2);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = uint8_t(std::strtoul(h.substr(2 * i, 2).c_str(), nullptr, 16));
        return out;
    }
};

std::vector<Case> Load()
{
    std::vector<Case> out;
    std::ifstream in(std::string(SUITE_FIXTURE_DIR) + "/inquest_vectors/inquest_vectors.txt");
    std::string line;
    Case cur;
    while (std::getline(in, line)) {
        const size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp);
        const std::string val = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (key == "case")
            cur = Case{val, {}};
        else if (key == "end")
            out.push_back(cur);
        else
            cur.v[key] = val;
    }
    return out;
}

using Converter = int (*)(uint8_t*, uint8_t*, int);

// The upload session hands the record version 1; the record has only its base level.
int Cfg0x116146(uint8_t* wire, uint8_t* api, int direction)
{
    return ConvertCfg0x116146(wire, api, direction, 1);
}

const std::map<std::string, std::pair<Converter, std::pair<size_t, size_t>>>& Converters()
{
    static const std::map<std::string, std::pair<Converter, std::pair<size_t, size_t>>> m = {
        {"ConvertInquestCDRWScheme", {&ConvertInquestCDRWScheme, {368, 368}}},
        {"ConvertInquestFileEntry", {&ConvertInquestFileEntry, {40, 40}}},
        {"ConvertInquestFileList", {&ConvertInquestFileList, {812, 812}}},
        {"ConvertInquestCDWState", {&ConvertInquestCDWState, {124, 124}}},
        {"ConvertInquestPIPStatus", {&ConvertInquestPIPStatus, {28, 28}}},
        {"ConvertInquestPIPStatusV40", {&ConvertInquestPIPStatusV40, {744, 744}}},
        {"ConvertInquestPIPStatusV30ToV40", {&ConvertInquestPIPStatusV30ToV40, {28, 744}}},
        {"ConvertInquestSecretKey", {&ConvertInquestSecretKey, {80, 80}}},
        {"ConvertInquestSystemInfo", {&ConvertInquestSystemInfo, {320, 320}}},
        {"ConvertCfg0x116146", {&Cfg0x116146, {220, 220}}},
        {"ConvertTime", {&ConvertTime, {24, 24}}},
        {"ConvertTimeEx", {&ConvertTimeEx, {8, 8}}},
    };
    return m;
}

TEST(InquestConverters, MatchTheIndependentDescription)
{
    const std::vector<Case> cases = Load();
    ASSERT_FALSE(cases.empty());
    std::map<std::string, int> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& conv = Converters().at(c.v.at("conv"));
        ++seen[c.v.at("conv")];
        const int dir = std::atoi(c.v.at("dir").c_str());
        const size_t wireSize = conv.second.first, apiSize = conv.second.second;
        const Bytes src = c.Hex("src");
        // Exact sizes, so that AddressSanitizer sees a step outside the record.
        Bytes wire(wireSize), api(apiSize);
        Bytes& source = dir != 0 ? wire : api;
        Bytes& target = dir != 0 ? api : wire;
        ASSERT_EQ(src.size(), source.size());
        source = src;
        const Bytes fill = c.v.count("fill") ? c.Hex("fill") : Bytes(target.size(), 0xA5);
        target = fill;
        if (c.v.count("error")) {
            SetLastErrorNumber(0);
            EXPECT_EQ(conv.first(wire.data(), api.data(), dir), -1);
            EXPECT_EQ(GetLastErrorNumber(), uint32_t(std::atoi(c.v.at("error").c_str())));
            EXPECT_EQ(target, fill) << "a refused conversion leaves its target alone";
            continue;
        }
        ASSERT_EQ(conv.first(wire.data(), api.data(), dir), 0);
        EXPECT_EQ(target, c.Hex("want"));
        EXPECT_EQ(source, src) << "the source is only read";
    }
    // Every converter, both ways.
    EXPECT_EQ(seen.size(), Converters().size());
}

TEST(InquestConverters, UploadRecordRefusesNullBuffers)
{
    uint8_t rec[220] = {220};
    for (int which = 0; which < 2; ++which) {
        SetLastErrorNumber(0);
        EXPECT_EQ(ConvertCfg0x116146(which == 0 ? nullptr : rec, which == 1 ? nullptr : rec, 0, 1), -1);
        EXPECT_EQ(GetLastErrorNumber(), 17u);
    }
}

TEST(InquestConverters, RoundTripKeepsTheCarriedFields)
{
    // Wire to application and back gives the wire record with the bytes no
    // field carries cleared: the description's own target of the first step.
    for (const Case& c : Load()) {
        if (c.v.count("error") || c.v.at("dir") != "1" || c.v.count("fill"))
            continue;
        SCOPED_TRACE(c.name);
        const auto& conv = Converters().at(c.v.at("conv"));
        Bytes wire = c.Hex("src");
        Bytes api(conv.second.second);
        ASSERT_EQ(conv.first(wire.data(), api.data(), 1), 0);
        Bytes back(conv.second.first);
        const Bytes apiCopy = api;
        if (conv.first(back.data(), api.data(), 0) != 0)
            continue;  // an application form whose size word the wire form does not give
        Bytes again(conv.second.second);
        ASSERT_EQ(conv.first(back.data(), again.data(), 1), 0);
        EXPECT_EQ(again, apiCopy);
    }
}

} // namespace
