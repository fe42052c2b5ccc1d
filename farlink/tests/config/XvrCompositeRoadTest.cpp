// 6024/6025 on devices without the native composite commands: the caller's
// 1020-byte record read and written through 6017/6018 and the form adapter,
// against the composite vectors of the matrix description.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigReentry.h"
#include "module/config/matrix/CompositeCfg6018.h"
#include "module/config/xvr/XvrComposite.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using Bytes = std::vector<uint8_t>;

namespace {

// One recorded call. The condition and body are copies, because the pointers handed to an export
// need not stay valid after it returns.
struct DeviceCall {
    bool set;
    uint32_t command, count;
    Bytes cond, body;
    uint32_t recordSize;
};

// Stands in for the counted exports: answers 6017 from a prepared record and
// records what each call was given.
class CountedExports {
public:
    // The registered table holds plain function pointers with no room for an object, so the static
    // s_self leads them back to this one. Only one instance may be alive at a time, which is why
    // the tests create it inside the loop body.
    CountedExports()
    {
        s_self = this;
        ConfigReentry r{};
        r.GetDeviceConfig = &Get;
        r.SetDeviceConfig = &Set;
        r.GetLastError = &GetLastErrorNumber;
        RegisterConfigReentry(&r);
    }
    ~CountedExports()
    {
        // Unregistering comes first, so no export is still registered when s_self becomes null.
        RegisterConfigReentry(nullptr);
        s_self = nullptr;
    }
    Bytes answer;
    // A nonzero failure makes the call itself fail with that error. A nonzero status lets the call
    // succeed but reports the device's refusal in the status word.
    uint32_t failure = 0, status = 0;
    std::vector<DeviceCall> calls;

private:
    // The common end of both exports. Failure wins over status, and in that case the status list
    // is not touched.
    static int32_t Done(void* statusList)
    {
        if (s_self->failure != 0) {
            SetLastErrorNumber(s_self->failure);
            return 0;
        }
        std::memcpy(statusList, &s_self->status, 4);
        SetLastErrorNumber(0);
        return 1;
    }
    static Bytes Of(const void* p, uint32_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        return Bytes(b, b + n);
    }
    static int32_t Get(int32_t, uint32_t command, uint32_t count, void* cond, uint32_t condSize, void* statusList,
                       void* out, uint32_t outSize)
    {
        s_self->calls.push_back({false, command, count, Of(cond, condSize), {}, outSize});
        // An answer larger than the caller's room is not copied at all. The copy is made before
        // Done decides the outcome, so even a failing call has filled its output.
        if (s_self->answer.size() <= outSize) {
            std::memcpy(out, s_self->answer.data(), s_self->answer.size());
        }
        return Done(statusList);
    }
    static int32_t Set(int32_t, uint32_t command, uint32_t count, void* cond, uint32_t condSize, void* statusList,
                       void* in, uint32_t inSize)
    {
        s_self->calls.push_back({true, command, count, Of(cond, condSize), Of(in, inSize), inSize});
        return Done(statusList);
    }
    static inline CountedExports* s_self = nullptr;
};

const char kFile[] = "matrix_objects.vec";

// A caller's request together with the memory it points to. The context holds the addresses of
// cond and status in this same object, so a copied Call would still point into the original.
struct Call {
    Bytes cond = Bytes(72, 0);
    // A value no case expects as a result, so a status word nobody wrote can be recognised.
    uint32_t status = 0xEEEEEEEE;
    CONFIG_PARAM ctx;

    Call(uint32_t command, Bytes& record, uint32_t size, uint32_t count = 1)
    {
        for (size_t i = 0; i < cond.size(); ++i) {
            // Gives 1, 8, 15 and so on. As 7 is odd, the 72 values all differ modulo 256, and a
            // shifted or shortened condition cannot pass as the right one.
            cond[i] = uint8_t(i * 7 + 1);
        }
        ctx = command == 6024 ? cfgtest::GetContext(command, 0x05000000, 0, record.data(), size)
                              : cfgtest::SetContext(command, 0x05000000, 0, record.data(), size);
        ctx.dwCount = count;
        ctx.lpCondBuffer = cond.data();
        ctx.dwCondBufferSize = 72;
        ctx.lpStatusList = &status;
        ctx.dwStatusListSize = 4;
    }
};

} // namespace

TEST(XvrComposite, ReadsWidenThe6017RecordIntoTheCallersRecord)
{
    const auto cases = cfgtest::CachedVectors(kFile, "comp_widen_");
    ASSERT_FALSE(cases.empty());
    for (const auto& v : cases) {
        SCOPED_TRACE(v.name);
        CountedExports exports;
        exports.answer = v.Bytes("narrow");
        // The buffer is 16 bytes longer than the record and its full size is passed on. The
        // handler must accept that and leave the tail at 0x66.
        Bytes out(kComposite1020Size + 16, 0x66);
        Call c(6024, out, uint32_t(out.size()));
        // SEL_SERVED means that the selector did the whole exchange itself through the registered
        // exports, unlike SEL_FILLED, where it only prepares the context.
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c.ctx)) << GetLastErrorNumber();
        ASSERT_EQ(1u, exports.calls.size());
        const DeviceCall& d = exports.calls[0];
        EXPECT_FALSE(d.set);
        EXPECT_EQ(6017u, d.command);
        // The caller asked for one record, yet the inner call goes out with count 0 while the
        // condition is passed on unchanged.
        EXPECT_EQ(0u, d.count);
        EXPECT_EQ(c.cond, d.cond);
        // The inner read asks for the narrow record, so its buffer cannot be the caller's wide
        // one.
        EXPECT_EQ(kComposite304Size, d.recordSize);
        EXPECT_EQ(v.Bytes("wide"), Bytes(out.begin(), out.begin() + kComposite1020Size));
        EXPECT_EQ(Bytes(16, 0x66), Bytes(out.end() - 16, out.end()));
    }
}

TEST(XvrComposite, WritesNarrowTheCallersRecordInto6018)
{
    const auto cases = cfgtest::CachedVectors(kFile, "comp_narrow_");
    ASSERT_FALSE(cases.empty());
    for (const auto& v : cases) {
        SCOPED_TRACE(v.name);
        CountedExports exports;
        Bytes in = v.Bytes("wide");
        Call c(6025, in, uint32_t(in.size()));
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c.ctx)) << GetLastErrorNumber();
        ASSERT_EQ(1u, exports.calls.size());
        const DeviceCall& d = exports.calls[0];
        EXPECT_TRUE(d.set);
        EXPECT_EQ(6018u, d.command);
        // As in the reading direction, the caller's count of 1 becomes 0 for the inner call.
        EXPECT_EQ(0u, d.count);
        EXPECT_EQ(c.cond, d.cond);
        EXPECT_EQ(v.Bytes("narrow"), d.body);
        // Narrowing must work on a separate buffer, since the caller's record is input only.
        EXPECT_EQ(v.Bytes("wide"), in);
    }
}

TEST(XvrComposite, TheNativeCommandsAndTheWholeListTakeTheCountedExchange)
{
    CountedExports exports;
    Bytes rec(kComposite1020Size, 0);
    // With the bit: one 1020-byte item of the native commands.
    for (uint32_t command : {6024u, 6025u}) {
        Call c(command, rec, kComposite1020Size);
        // This support bit decides the road: with it the selector fills in the native command,
        // without it the request goes through 6017 or 6018.
        SetConfigSupport(&c.ctx, SUPPORT_G, 0x02);
        ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c.ctx)) << GetLastErrorNumber();
        EXPECT_EQ(command == 6024 ? 0x116023u : 0x116024u, c.ctx.dwCommToDVR);
        EXPECT_EQ(1020u, c.ctx.dwSdkBufSize);
        EXPECT_EQ(1020u, c.ctx.dwTempBufSize);
        // The body is the 4-byte count and the 72-byte condition, 76 in all; a write adds the
        // 1020-byte record, which makes 1096.
        EXPECT_EQ(command == 6024 ? 76u : 1096u, c.ctx.struSendProBuf.dwLen);
        // The handler itself leaves such a device alone.
        EXPECT_EQ(SEL_FAILED, ConvertXVRCompositeCfg6018(&c.ctx));
    }
    // Without it, a whole-list write is 6018's: no records, a body of the count word.
    Call all(6025, rec, 0, 0xFFFFFFFF);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&all.ctx)) << GetLastErrorNumber();
    EXPECT_EQ(0x116018u, all.ctx.dwCommToDVR);
    EXPECT_EQ(0u, all.ctx.dwSdkBufSize);
    EXPECT_EQ(4u, all.ctx.struSendProBuf.dwLen);
    // A whole-list write drops the condition although the caller supplied one, which is why the
    // body above stays at 4 bytes.
    EXPECT_EQ(0, all.ctx.bNeedCond);
    // One object covers the whole test, so this shows that none of the requests above used the
    // inner exports.
    EXPECT_TRUE(exports.calls.empty());
}

TEST(XvrComposite, RefusalsAndFailuresReachTheStatusWord)
{
    const auto widen = cfgtest::CachedVectors(kFile, "comp_widen_").at(0);
    const auto narrow = cfgtest::CachedVectors(kFile, "comp_narrow_").at(0);
    // Refused before anything is asked (status: the word the handler leaves, or
    // untouched when the selector refuses first).
    struct Refused {
        // The status is the word expected afterwards. A wrong count is refused before the handler
        // runs and leaves 0xEEEEEEEE; a wrong record or condition size reaches the handler, which
        // writes 17. With the native bit the handler is not used, so the word stays untouched
        // there as well.
        uint32_t command, size, count, condSize, status;
        bool native;
    } refused[] = {
        {6024, 1020, 2, 72, 0xEEEEEEEE, false}, {6024, 1020, 0xFFFFFFFF, 72, 0xEEEEEEEE, false},
        {6024, 1019, 1, 72, 17, false},         {6025, 1019, 1, 72, 17, false},
        {6024, 1020, 1, 71, 17, false},         {6025, 1020, 1, 0, 17, false},
        {6024, 1020, 2, 72, 0xEEEEEEEE, true},  {6025, 1020, 1, 71, 0xEEEEEEEE, true},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(testing::Message() << r.command << " size " << r.size << " count " << r.count << " cond "
                                        << r.condSize << (r.native ? " native" : ""));
        CountedExports exports;
        Bytes rec = narrow.Bytes("wide");
        // The buffer keeps its full 1020 bytes even in the rows that announce 1019, so only the
        // announced size is wrong.
        rec.resize(1020);
        Call c(r.command, rec, r.size, r.count);
        c.ctx.dwCondBufferSize = r.condSize;
        if (r.native) {
            SetConfigSupport(&c.ctx, SUPPORT_G, 0x02);
        }
        SetLastErrorNumber(0);
        EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&c.ctx));
        EXPECT_EQ(17u, GetLastErrorNumber());
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(exports.calls.empty());
    }
    // A caller's record of the wrong size word is not sent.
    {
        CountedExports exports;
        Bytes in = narrow.Bytes("wide");
        // On a little-endian host this turns the size word 1020, or 0x3FC, into 1021.
        in[0] ^= 1;
        Call c(6025, in, uint32_t(in.size()));
        EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&c.ctx));
        EXPECT_EQ(17u, c.status);
        EXPECT_TRUE(exports.calls.empty());
    }
    // The inner call's failure, a device status and a 6017 record of the wrong
    // size: the caller's record stays as it was.
    struct Inner {
        // The error is what the caller must see. In the third row the inner call succeeds, but the
        // device status 29 has to come out as the error.
        uint32_t failure, status;
        bool badSize;
        uint32_t error;
    } inner[] = {{23, 0, false, 23}, {7, 0, false, 7}, {0, 29, false, 29}, {0, 0, true, 17}};
    for (const Inner& i : inner) {
        for (uint32_t command : {6024u, 6025u}) {
            SCOPED_TRACE(testing::Message() << command << " " << i.failure << "/" << i.status << "/" << i.badSize);
            CountedExports exports;
            exports.failure = i.failure;
            exports.status = i.status;
            exports.answer = widen.Bytes("narrow");
            if (i.badSize) {
                // A write gets no record back from the device, so a bad answer has no meaning for
                // 6025.
                if (command == 6025) {
                    continue;
                }
                exports.answer[0] ^= 1;
            }
            Bytes rec = command == 6024 ? Bytes(1020, 0x66) : narrow.Bytes("wide");
            const Bytes keep = rec;
            Call c(command, rec, 1020);
            EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&c.ctx));
            EXPECT_EQ(i.error, GetLastErrorNumber());
            EXPECT_EQ(i.error, c.status);
            // Exactly one inner call: a failure is passed on and not tried again.
            EXPECT_EQ(1u, exports.calls.size());
            EXPECT_EQ(keep, rec);
        }
    }
}
