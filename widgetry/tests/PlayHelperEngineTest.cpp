// The helpers that read recordings through the playback engine: the absolute
// time range, the synchronisation check over several files, the header's
// formats and the encryption flag, on recordings of the maker's format.
#include <gtest/gtest.h>

#include <QString>
#include <vector>

#include "RecordingFiles.h"
#include "playhelper.h"

namespace {

std::vector<gs::AccessUnit> IntraClip() {
    return gs::SplitAccessUnits(gs::ReadFile(std::string(SUITE_FIXTURE_DIR) + "/videodisplay/clip.264"));
}

// Ten rounds of the 5-picture clip, starting at the given time of day.
std::string Write(gs::TempDir& dir, const char* name, int hour, int minute, int second, uint16_t audio = 0,
                  const uint8_t* key = nullptr) {
    std::vector<gs::AccessUnit> one = IntraClip(), all;
    for (int i = 0; i < 10; ++i) all.insert(all.end(), one.begin(), one.end());
    gs::BuildOptions opt = gs::RecordingOptions();
    opt.width = 176;
    opt.height = 144;
    opt.start.hour = hour;
    opt.start.minute = minute;
    opt.start.second = second;
    opt.key = key;
    gs::Recording rec(audio ? gs::MakeZqwbHeader(1, 0x100, audio, 1, 16, 8000, 64000) : gs::MakeZqwbHeader(1, 0x100));
    if (audio) rec.AddAudioGroup(gs::kRecorderClock, 0, 2);
    rec.AddStream(gs::BuildH264GroupStream(all, opt));
    std::string path = dir.File(name);
    EXPECT_TRUE(gs::WriteRecordingFile(path, {&rec}));
    return path;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TEST(PlayHelperEngine, TimeRangeOfARecording) {
    gs::TempDir dir;
    std::string path = Write(dir, "a.rec", 10, 0, 0);
    FILE_INFO_SYNC r{};
    ASSERT_TRUE(CPlayHelper::GetFileGlobalTimeRange(Q(path), &r));
    EXPECT_EQ(r.stStart.dwYear, 2026);
    EXPECT_EQ(r.stStart.dwMonth, 12);
    EXPECT_EQ(r.stStart.dwDay, 15);
    EXPECT_EQ(r.stStart.dwHour, 10);
    EXPECT_EQ(r.stStart.dwMin, 0);
    EXPECT_EQ(r.stStart.dwSec, 0);
    // 50 pictures at 25 a second: the last one 1.96 s later.
    EXPECT_EQ(CPlayHelper::GetTimeSpan_Second(&r.stStart, &r.stEnd), 1u);
    EXPECT_FALSE(CPlayHelper::GetFileGlobalTimeRange(Q(dir.File("missing.rec")), &r));
    EXPECT_FALSE(CPlayHelper::GetFileGlobalTimeRange(Q(path), nullptr));
}

TEST(PlayHelperEngine, FilesSynchroniseWhenTheirRangesMeet) {
    gs::TempDir dir;
    std::string a = Write(dir, "a.rec", 10, 0, 0);
    std::string b = Write(dir, "b.rec", 10, 0, 1);
    std::string c = Write(dir, "c.rec", 11, 0, 0);
    FILE_INFO_SYNC first{}, last{};
    std::vector<FILE_INFO_SYNC> ranges;
    std::vector<QString> both{Q(b), Q(a)};
    ASSERT_TRUE(CPlayHelper::IsSynchronizeFiles(both, &first, &last, ranges));
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].stStart.dwSec, 1);  // in path order
    EXPECT_EQ(first.stStart.dwSec, 0);      // the earliest start
    EXPECT_EQ(last.stEnd.dwSec, 2);         // the latest end: b's last picture at 10:00:02.96
    std::vector<QString> apart{Q(a), Q(c)};
    EXPECT_FALSE(CPlayHelper::IsSynchronizeFiles(apart, &first, &last, ranges));
    std::vector<QString> broken{Q(a), Q(dir.File("none.rec"))};
    EXPECT_FALSE(CPlayHelper::IsSynchronizeFiles(broken, &first, &last, ranges));
}

TEST(PlayHelperEngine, HeaderFormatsAndTheEncryptionFlag) {
    gs::TempDir dir;
    std::string clear = Write(dir, "clear.rec", 9, 0, 0, 0x7110);
    _FA_FILE_INFO_ info{};
    ASSERT_TRUE(CPlayHelper::AnalyzeFileInfo(Q(clear), &info));
    EXPECT_EQ(info.nSystemFormat, 1);
    EXPECT_EQ(info.nVideoCodec, 0x100);
    EXPECT_EQ(info.nAudioCodec, 0x7110);
    EXPECT_FALSE(CPlayHelper::AnalyzeFileInfo(Q(dir.File("none.rec")), &info));
    bool encrypted = true;
    // A clear stream shows its first picture without an encryption report.
    ASSERT_TRUE(CPlayHelper::IsEncryption(Q(clear), &encrypted));
    EXPECT_FALSE(encrypted);
    EXPECT_FALSE(CPlayHelper::IsEncryption(Q(clear), nullptr));
}

// The maker's stream marks its encrypted blocks; such a recording is reported
// encrypted, with or without sound groups ahead of the pictures, so that the
// player asks for its key.
TEST(PlayHelperEngine, MarkedBlocksMakeTheRecordingEncrypted) {
    static const uint8_t kKey[16] = {'k', 'e', 'y', '-', 'f', 'o', 'r', '-', 't', 'e', 's', 't', 's', '!', '!', '!'};
    gs::TempDir dir;
    struct Case { const char* name; uint16_t audio; const uint8_t* key; bool encrypted; } cases[] = {
        {"clear.rec", 0, nullptr, false},
        {"locked.rec", 0, kKey, true},
        {"locked-sound.rec", 0x7110, kKey, true},
    };
    for (const Case& c : cases) {
        const std::string path = Write(dir, c.name, 9, 0, 0, c.audio, c.key);
        bool encrypted = !c.encrypted;
        ASSERT_TRUE(CPlayHelper::IsEncryption(Q(path), &encrypted)) << c.name;
        EXPECT_EQ(encrypted, c.encrypted) << c.name;
    }
}
