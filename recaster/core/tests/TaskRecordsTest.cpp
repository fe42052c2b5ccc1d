// The task records: whole copies through a table cell's user data, and text
// cut to its field at a character boundary.
#include <gtest/gtest.h>

#include <QTableWidgetItem>
#include <QVariant>
#include <cstring>
#include <string>

#include "TaskRecords.h"

namespace {

TEST(TaskRecords, TravelAsWholeCopiesUnderTheUserRole)
{
    // The lookups by name at the end of this test need both types registered; QMetaType::type
    // gives 0 for a name it does not know.
    RegisterTaskMetaTypes();

    ITEM_INFO item{};
    // The size is above 4294967295, so a copy that squeezed it through 32 bits would fail the
    // check below. The frame rate of 12.5 is exact in binary, so it can be compared with plain
    // equality.
    item.llFileSize = 123456789012LL;
    CopyFieldText(item.szSrcPath, "/video/a.mp4");
    item.stDstPara.nAudioIndex = 8;
    item.stDstPara.fFrameRate = 12.5f;
    item.nState = TASK_WAITING;
    QTableWidgetItem cell;
    cell.setData(TASK_RECORD_ROLE, QVariant::fromValue(item));
    item.nState = TASK_FINISHED;  // the cell holds its own copy
    const ITEM_INFO back = cell.data(TASK_RECORD_ROLE).value<ITEM_INFO>();
    EXPECT_EQ(back.llFileSize, 123456789012LL);
    EXPECT_STREQ(back.szSrcPath, "/video/a.mp4");
    EXPECT_EQ(back.stDstPara.nAudioIndex, 8);
    EXPECT_EQ(back.stDstPara.fFrameRate, 12.5f);
    EXPECT_EQ(back.nState, TASK_WAITING);

    STREAM_ITEM_INFO stream{};
    stream.nPackageSize = 50;
    CopyFieldText(stream.szDeviceIP, "127.0.0.2");
    CopyFieldText(stream.szPassword, "secret");
    stream.nStreamType = 1;
    // Same cell and same role: the stream record replaces the file record, which is why the
    // variant read back converts to STREAM_ITEM_INFO and no longer to ITEM_INFO.
    cell.setData(TASK_RECORD_ROLE, QVariant::fromValue(stream));
    const QVariant v = cell.data(TASK_RECORD_ROLE);
    ASSERT_TRUE(v.canConvert<STREAM_ITEM_INFO>());
    EXPECT_FALSE(v.canConvert<ITEM_INFO>());
    const STREAM_ITEM_INFO s = v.value<STREAM_ITEM_INFO>();
    // Compares the whole struct, including the bytes after each text's terminator, so a field not
    // named here cannot get lost unnoticed.
    EXPECT_EQ(std::memcmp(&s, &stream, sizeof s), 0);
    EXPECT_EQ(QMetaType::type("ITEM_INFO"), qMetaTypeId<ITEM_INFO>());
    EXPECT_EQ(QMetaType::type("STREAM_ITEM_INFO"), qMetaTypeId<STREAM_ITEM_INFO>());
}

TEST(TaskRecords, TextIsCutToItsFieldAtACharacterBoundary)
{
    // The longest texts that fit fields of 256 and 128 bytes, with one byte left for the
    // terminator.
    const std::string a255(255, 'a'), a127(127, 'a');
    const std::string two = "\xC3\xA9";          // é
    const std::string three = "\xE4\xB8\xAD";    // 中
    const std::string four = "\xF0\x9F\x98\x80";  // an emoji
    // For example, 253 letters and a three-byte character make 256 bytes. Only 255 fit, which
    // would split the character, so all of it goes and 253 bytes are kept.
    struct Case {
        std::string text;
        size_t field;
        std::string kept;
    } cases[] = {
        {"", 256, ""},
        {a255, 256, a255},
        {a255 + "b", 256, a255},
        {std::string(253, 'a') + two, 256, std::string(253, 'a') + two},  // ends exactly at 255
        {std::string(254, 'a') + two, 256, std::string(254, 'a')},        // would keep a lead byte alone
        {std::string(253, 'a') + two + "x", 256, std::string(253, 'a') + two},
        {std::string(252, 'a') + three, 256, std::string(252, 'a') + three},
        {std::string(253, 'a') + three, 256, std::string(253, 'a')},      // would cut after two of three
        {std::string(254, 'a') + three, 256, std::string(254, 'a')},      // would cut after the lead byte
        {std::string(254, 'a') + "\xC3", 256, std::string(254, 'a') + "\xC3"},  // fits: kept as it is
        {std::string(125, 'a') + two, 128, std::string(125, 'a') + two},
        {std::string(126, 'a') + two, 128, std::string(126, 'a')},
        {std::string(124, 'a') + three, 128, std::string(124, 'a') + three},
        {std::string(125, 'a') + three, 128, std::string(125, 'a')},
        {std::string(123, 'a') + four, 128, std::string(123, 'a') + four},
        {std::string(124, 'a') + four, 128, std::string(124, 'a')},
        {a127 + "zz", 128, a127},
        {std::string(300, '\x80'), 128, std::string(127, '\x80')},  // not UTF-8: cut where it stands
    };
    for (const Case& c : cases) {
        char field[256];
        // The filler shows up in the comparison if the terminator is missing; a chance zero in
        // uninitialised memory could hide that.
        std::memset(field, 'X', sizeof field);
        // The size passed is the case's own, so the 128-byte cases use just the first half of the
        // buffer.
        const size_t n = CopyFieldText(field, c.field, c.text.c_str());
        EXPECT_EQ(n, c.kept.size()) << c.text.size() << " into " << c.field;
        EXPECT_EQ(std::string(field), c.kept) << c.text.size() << " into " << c.field;
        EXPECT_LE(n, c.field - 1);
    }
    char field[8];
    // A null source counts as empty text. The field starts uninitialised, so the check after this
    // proves that the terminator was written.
    EXPECT_EQ(CopyFieldText(field, nullptr), 0u);
    EXPECT_STREQ(field, "");
}

}  // namespace
