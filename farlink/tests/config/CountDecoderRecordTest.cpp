// The decoder and wall records of the base unit both ways against the vectors
// of their own description: which records clear their destination, the size
// rules of each, 9009's 0 that arrives as 255, the records read only from the
// device, and 1724's account fields scrambled on the copy written.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/decoder/BaseDecoderRecords.h"
#include "module/config/remote/RemoteCtrlRecords.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using cfgtest::VectorCase;
using Bytes = std::vector<uint8_t>;

TEST(CountDecoderRecords, AgainstTheDescription)
{
    typedef int (*Fn)(uint8_t*, uint8_t*, int);
    const std::map<std::string, Fn> fns = {
        {"20593", ConvertCfg20593}, {"20594", ConvertCfg20594}, {"20595", ConvertCfg20595},
        {"wall", ConvertWallCfg},   {"20597", ConvertCfg20597}, {"6501", ConvertCfg6501},
        {"1720", ConvertCfg1720},   {"1722", ConvertCfg1722},   {"1724", ConvertCfg1724},
        {"9009", ConvertCfg9009},   {"9010", ConvertCfg9010},   {"9013", ConvertCfg9013},
    };
    constexpr uint32_t kUntouched = 4242;
    const std::vector<VectorCase> cases = LoadVectors("count.vec", "decrec_");
    ASSERT_EQ(72u, cases.size());
    for (const VectorCase& v : cases) {
        SCOPED_TRACE(v.name);
        const Fn fn = fns.at(v.Text("rec"));
        const bool get = v.Text("get") == "1";
        Bytes src = v.Bytes("src");
        const Bytes keep = src;
        Bytes out = v.Bytes("before");
        SetLastErrorNumber(kUntouched);
        const int r = get ? fn(src.data(), out.data(), 1) : fn(out.data(), src.data(), 0);
        EXPECT_EQ(std::stoi(v.Text("result")), r);
        EXPECT_EQ(v.Text("error") == "keep" ? kUntouched : uint32_t(std::stoul(v.Text("error"))), GetLastErrorNumber());
        EXPECT_EQ(v.Bytes("out"), out);
        EXPECT_EQ(keep, src);
    }
}
