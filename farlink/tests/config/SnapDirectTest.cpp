// The snapshot-camera unit's batch, condition, session, remote-control and
// ability records against the vectors of their own description, and its
// remote-control rows through the chain.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigCondition.h"
#include "module/config/ConfigRemoteCtrlChain.h"
#include "module/config/snap/SnapCfg.h"
#include "module/longcfg/LongCfgConverters.h"
#include "VectorFile.h"

using Bytes = std::vector<uint8_t>;

TEST(SnapDirectRecords, MatchTheVectors)
{
    auto cases = cfgtest::LoadVectors("snapdirect.vec");
    // Guards against a vector file that is missing or cut short, with which the loop would check
    // little or nothing and still pass.
    ASSERT_GT(cases.size(), 20u);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string conv = c.Text("conv");
        const bool get = c.Text("dir") == "get";
        const uint32_t n = uint32_t(std::stoul(c.Text("count")));
        const uint8_t rv = uint8_t(std::stoul(c.Text("rv")));
        const uint32_t error = uint32_t(std::stoul(c.Text("error")));
        Bytes in = c.Bytes("in");
        // The export hands a cleared wire buffer; an API record may hold anything.
        Bytes out(c.Has("out") ? c.Bytes("out").size() : 380, get ? 0xA5 : 0);
        // The input plays the wire on a get and the API record on a set, and the output takes the
        // other role, so one pair of buffers serves both directions.
        WireSpan w = get ? WireSpan{in.data(), in.size()} : WireSpan{out.data(), out.size()};
        ApiSpan a = get ? ApiSpan{out.data(), out.size()} : ApiSpan{in.data(), in.size()};
        const int d = get ? 1 : 0;
        SetLastErrorNumber(0);
        // A value that no converter is expected to return: a name in the vector file that matches
        // no branch below leaves it in place and fails the check, instead of looking like a
        // success.
        int r = -99;
        if (conv == "5084") r = ConvertITSCfg5084(n, w, a, d, rv);
        else if (conv == "cond5084") r = ConvertITSCond5084(n, w, a, d, rv);
        else if (conv == "long") r = ConvertITSLongCfgItem(w, a, d, rv);
        else if (conv == "vehicle") r = ConvertVehicleControlInfo(w, a, d, rv, uint32_t(in.size()));
        else if (conv == "vehcond") r = ConvertVehicleControlCond(w, a, d);
        else if (conv == "endev") r = ConvertITSEndEvCmdCfg(w, a, d, rv);
        else if (conv == "endevdel") r = ConvertITSEndEvDataDelCfg(w, a, d, rv);
        else if (conv == "ability768") r = ConvertSnapCameraAbility(w, a, d);
        else if (conv == "shutter") r = ConvertVPDShutter(w, a, d);
        EXPECT_EQ(error == 0 ? 0 : -1, r) << conv;
        EXPECT_EQ(error, GetLastErrorNumber());
        if (c.Has("out")) {
            EXPECT_EQ(c.Bytes("out"), out);
        }
    }
    // Directions these records do not serve answer -1 without an error.
    Bytes b(200, 0);
    // Cleared once for the three calls that follow, so the 0 read after them shows that none of
    // them set an error.
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertVehicleControlCond(WireSpan{b.data(), 200}, ApiSpan{b.data(), 200}, 1));
    EXPECT_EQ(-1, ConvertITSEndEvCmdCfg(WireSpan{b.data(), 68}, ApiSpan{b.data(), 68}, 1, 0));
    EXPECT_EQ(-1, ConvertITSCond5084(1, WireSpan{b.data(), 36}, ApiSpan{b.data(), 36}, 1, 0));
    EXPECT_EQ(0u, GetLastErrorNumber());
    // The session reads and sends with the unit's converters.
    EXPECT_NE(nullptr, GetLongCfgConverter(LongCfgConv::ITSLongCfgItem));
    EXPECT_NE(nullptr, GetLongCfgConverter(LongCfgConv::VehicleControlInfo));
    EXPECT_NE(nullptr, GetLongCfgSendConverter(LongCfgSendConv::VehicleControlInfo));
}

TEST(SnapDirectRecords, RemoteControl5088SendsVersionZero)
{
    Bytes in(32, 0);
    // A marker byte that has to reach the wire at the same offset, which tells a converted record
    // from one that is just cleared.
    in[4] = 0x3C;
    REMOTE_CTRL_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.dwCommand = 5088;
    c.lpSdkBuffer = in.data();
    c.dwSdkBufSize = 32;
    // A nonzero version is given on purpose: byte 2 of the wire must be 0 all the same, so this
    // record does not pass the flag on.
    c.byConvFlag = 7;
    ASSERT_EQ(0, GetSnapRemoteCtrlCmdInfo(&c));
    EXPECT_EQ(0x113536u, c.dwCommToDVR);
    EXPECT_EQ(32u, c.dwTempBufSize);
    // Filled with 0xFF so that the zeros checked at bytes 2 and 5 must have been written by the
    // converter.
    Bytes wire(32, 0xFF);
    c.lpWireBuffer = wire.data();
    bool converted = false;
    // Walks the slots in table order, passes over empty ones and stops at the first that returns
    // 0. A unit placed earlier that wrongly accepted this command would therefore be the one
    // tested.
    for (const RemoteCtrlConverterSlot& s : kRemoteCtrlConverterSlots) {
        if (s.fn != nullptr && s.fn(&c) == 0) {
            converted = true;
            break;
        }
    }
    ASSERT_TRUE(converted);
    EXPECT_EQ(32, GetBe16(wire.data()));
    EXPECT_EQ(0, wire[2]);
    EXPECT_EQ(0x3C, wire[4]);
    EXPECT_EQ(0, wire[5]);
    // The comma expression changes the command to 5089 and then yields c itself, so the address is
    // that of the same context. The result -2 stands for a command this unit does not know, apart
    // from a failure.
    EXPECT_EQ(-2, GetSnapRemoteCtrlCmdInfo(&(c.dwCommand = 5089, c)));
}

TEST(SnapDirectRecords, The5084ConditionBlockCarriesTheItemsOfTheirConverter)
{
    // The count word, then each 36-byte item as the record's own condition converter writes it.
    std::vector<uint8_t> cond(2 * 36);
    for (size_t i = 0; i < cond.size(); ++i) {
        // A running pattern gives neighbouring bytes different values, so a field copied from the
        // wrong offset shows up; the next loop then puts the size, 36, at the head of each item.
        cond[i] = uint8_t(7 * i + 1);
    }
    for (int k = 0; k < 2; ++k) {
        PutHost<uint32_t>(cond.data() + 36 * k, 36);
    }
    for (uint8_t rv : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(rv));
        std::vector<uint8_t> want(2 * 36, 0), body(4 + 2 * 36, 0xEE);
        // The expected bytes come from the item converter itself, so this test checks how the
        // block is put together and leaves the layout of an item to the vectors.
        ASSERT_EQ(0, ConvertITSCond5084(2, WireSpan{want.data(), want.size()}, ApiSpan{cond.data(), cond.size()}, 0,
                                        rv));
        std::fill(body.begin(), body.end(), 0);
        CONFIG_PARAM c;
        std::memset(&c, 0, sizeof c);
        c.dwInterCommand = 5084;
        c.dwCount = 2;
        c.bNeedCond = 1;
        c.byConvFlag = rv;
        c.lpCondBuffer = cond.data();
        c.dwCondBufferSize = uint32_t(cond.size());
        c.struSendProBuf.pBuf = body.data();
        c.struSendProBuf.dwLen = uint32_t(body.size());
        ASSERT_EQ(0, ConvertCfgCondHostToNet(&c));
        // The block is 4 + 2 * 36 = 76 bytes: the count in big-endian order, then the items from
        // offset 4.
        EXPECT_EQ(2u, GetBe32(body.data()));
        EXPECT_EQ(want, std::vector<uint8_t>(body.begin() + 4, body.end()));
        // Byte 2 of the first item holds the version, so both values of rv have to travel from
        // byConvFlag into the block.
        EXPECT_EQ(rv, body[4 + 2]);
    }
}
