// Record labels, the picture-search record, the label delete condition and the
// dead-pixel record against the vectors of their Python description, under a
// fixed zone two hours east of UTC so that local time and UTC differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConvertLockRecords.h"
#include "module/config/ConvertRecordLabel.h"
#include "module/config/engine/ConvSpan.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using Bytes = std::vector<uint8_t>;

namespace {

// Pins the time zone for each test and puts the caller's back afterwards, so tests that run later
// in the same process keep their own local time.
class RecordLabels : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TZ");
        // The old value is copied into a string because setenv may invalidate the pointer from
        // getenv, and had_ keeps an unset TZ apart from one set to an empty text.
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        // POSIX counts offsets westward, so UTC-2 lies two hours east: 12:00 UTC is 14:00 local
        // time. tzset then makes the C library take up the new value.
        setenv("TZ", "UTC-2", 1);
        tzset();
    }
    void TearDown() override
    {
        had_ ? setenv("TZ", old_.c_str(), 1) : unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

} // namespace

TEST_F(RecordLabels, LabelsAndPictureRecordsBothWays)
{
    struct Kind {
        const char* prefix;
        int (*conv)(uint8_t*, uint8_t*, int);
    } kinds[] = {{"label_get_", ConvertRecordLabel}, {"picrec_get_", ConvertPictureRecord}};
    // The 0xA5 fill makes an API byte that the converter fails to write show up as a mismatch,
    // even where the expected value is zero.
    for (const Kind& k : kinds) {
        auto cases = LoadVectors("labels.vec", k.prefix);
        ASSERT_EQ(4u, cases.size());
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            Bytes wire = c.Bytes("wire");
            Bytes api(kRecordLabelApi, 0xA5);
            ASSERT_EQ(0, k.conv(wire.data(), api.data(), 1));
            EXPECT_EQ(c.Bytes("api"), api);
        }
    }
    for (const auto& c : LoadVectors("labels.vec", "label_set_")) {
        SCOPED_TRACE(c.name);
        Bytes api = c.Bytes("api");
        Bytes wire(kRecordLabelWire, 0xA5);
        ASSERT_EQ(0, ConvertRecordLabel(wire.data(), api.data(), 0));
        EXPECT_EQ(c.Bytes("wire"), wire);
        // And back: everything carried returns, the uncarried tail comes back zero.
        Bytes back(kRecordLabelApi, 0xA5);
        ASSERT_EQ(0, ConvertRecordLabel(wire.data(), back.data(), 1));
        Bytes want = api;
        // API bytes from 134 on have no place on the wire. They are zeroed in the expected copy,
        // while back starts as 0xA5, so the converter has to write those zeros itself.
        std::fill(want.begin() + 134, want.end(), 0);
        EXPECT_EQ(want, back);
    }
    SetLastErrorNumber(0);
    Bytes api(kRecordLabelApi);
    EXPECT_EQ(-1, ConvertRecordLabel(nullptr, api.data(), 1));
    EXPECT_EQ(17u, GetLastErrorNumber());
}

TEST_F(RecordLabels, LabelIdentifierIsCopiedTheWayAsked)
{
    // The wire holds 1 to 64 and the API 200 down to 137, so the two share no value and a copy
    // made the wrong way cannot pass.
    Bytes wire(64), api(64);
    for (size_t i = 0; i < 64; ++i) {
        wire[i] = uint8_t(i + 1);
        api[i] = uint8_t(200 - i);
    }
    const Bytes w0 = wire, a0 = api;
    ASSERT_EQ(0, ConvertRecordLabelId(wire.data(), api.data(), 1));
    EXPECT_EQ(w0, api);
    // The first copy made both sides equal; without this reset the second call would have nothing
    // to show.
    api = a0;
    ASSERT_EQ(0, ConvertRecordLabelId(wire.data(), api.data(), 0));
    EXPECT_EQ(a0, wire);
}

TEST_F(RecordLabels, DeleteConditionGoesOutOnlyWithItsTwentyIdentifiers)
{
    auto c = LoadVectors("labels.vec", "labeldel").at(0);
    Bytes api = c.Bytes("api");
    Bytes wire(kDelRecordLabelCondLength, 0xA5);
    ASSERT_EQ(0, ConvertDelRecordLabelCond(wire.data(), api.data(), 0));
    EXPECT_EQ(c.Bytes("wire"), wire);
    // The twentieth identifier starts at 8 + 72 * 19 = 1376, so this checks that the conversion
    // reaches the last entry.
    EXPECT_EQ(0, std::memcmp(wire.data() + 8 + 72 * 19, api.data() + 8 + 72 * 19, 64));
    EXPECT_EQ(kDelRecordLabelCondLength, GetBe32(wire.data()));
    SetLastErrorNumber(0);
    // The wire-to-API direction is refused with -1 alone; the last error keeps the 0 set just
    // before.
    EXPECT_EQ(-1, ConvertDelRecordLabelCond(wire.data(), api.data(), 1));
    EXPECT_EQ(0u, GetLastErrorNumber());
}

TEST_F(RecordLabels, DeadPixelRecordChecksItsSizeFromTheWireOnly)
{
    auto get = LoadVectors("labels.vec", "deadpixel_get").at(0);
    Bytes wire = get.Bytes("wire");
    Bytes api(kDeadPixelCondLength, 0xA5);
    ASSERT_EQ(0, ConvertDeadPixelCond(wire.data(), api.data(), 1));
    EXPECT_EQ(get.Bytes("api"), api);
    // Only the size word changes and the rest of the wire stays that of the accepted vector, so
    // the refusal comes from the size. A word that is one too large is refused just like one that
    // is too small.
    for (uint32_t bad : {27u, 29u, 0u}) {
        PutBe32(wire.data(), bad);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, ConvertDeadPixelCond(wire.data(), api.data(), 1)) << bad;
        EXPECT_EQ(6u, GetLastErrorNumber());
    }
    // Towards the wire the API size word is not read (the vector's is random).
    auto set = LoadVectors("labels.vec", "deadpixel_set").at(0);
    Bytes a = set.Bytes("api");
    Bytes w(kDeadPixelCondLength, 0xA5);
    ASSERT_EQ(0, ConvertDeadPixelCond(w.data(), a.data(), 0));
    EXPECT_EQ(set.Bytes("wire"), w);
}

TEST_F(RecordLabels, LockRecordsBothWaysAndBack)
{
    struct Lock {
        const char* name;
        int (*conv)(uint8_t*, uint8_t*, int);
        size_t size;
    } locks[] = {{"lockcond", ConvertLockFileByTimeCond, kLockByTimeCondLength},
                 {"lockstream", ConvertLockStreamFileByTimeCond, kLockStreamByTimeCondLength},
                 {"lockrange", ConvertLockFileTimeRange, kLockTimeRangeLength}};
    // The three lock records follow the same rules, so one loop checks both directions, the way
    // back and the null wire for each of them.
    for (const Lock& l : locks) {
        SCOPED_TRACE(l.name);
        auto gets = LoadVectors("labels.vec", std::string(l.name) + "_get_");
        auto sets = LoadVectors("labels.vec", std::string(l.name) + "_set_");
        ASSERT_EQ(2u, gets.size());
        ASSERT_EQ(2u, sets.size());
        for (const auto& c : gets) {
            Bytes wire = c.Bytes("wire"), api(l.size, 0xA5);
            ASSERT_EQ(0, l.conv(wire.data(), api.data(), 1));
            EXPECT_EQ(c.Bytes("api"), api);
        }
        for (const auto& c : sets) {
            // The size word is the converter's to write, whatever the caller's says.
            Bytes api = c.Bytes("api"), wire(l.size, 0xA5);
            ASSERT_EQ(0, l.conv(wire.data(), api.data(), 0));
            EXPECT_EQ(c.Bytes("wire"), wire);
            Bytes back(l.size, 0xA5);
            ASSERT_EQ(0, l.conv(wire.data(), back.data(), 1));
            // Compared with the vector's own back image and not with api, because the caller's
            // size word need not survive the trip.
            EXPECT_EQ(c.Bytes("back"), back);
        }
        Bytes api(l.size);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, l.conv(nullptr, api.data(), 1));
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
}
