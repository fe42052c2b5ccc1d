// The session's format knowledge against tables written here from the
// product's description of them (names, codes, the convertible sources and
// the offered targets), and its record copy.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ConvertSession.h"

namespace {

// A name's position in these three lists is the index the session is expected to use, so the order
// matters: TS is container 2, H264 is video 3, NONE is audio 8. The loops below spell out the
// lengths as 10, 9 and 9, so a new name needs those bounds changed as well.
const QStringList kContainers = {"ORV", "PS", "TS", "RTP", "MP4", "3GP", "MOV", "AVI", "ASF", "MKV"};
// These are the target spellings. A source with the same codec can be named differently: code
// 0x811 reads MS_MPEGV1 as a source, but its index 5 reads MS_MPEG4V1 here.
const QStringList kVideos = {"ORV264", "MPEG2", "MPEG4", "H264", "MJPEG", "MS_MPEG4V1", "MS_MPEG4V2", "MS_MPEG4V3", "WMV2"};
// NONE is a real choice with its own index 8 and code 0, so "no audio" takes part in the tables
// like a codec does.
const QStringList kAudios = {"MP2", "AAC", "G711A", "G711U", "G722", "G723_1", "G726", "WMAV2", "NONE"};

// Each field holds names separated by spaces, and a row stands for every combination of the three.
// The row "MP4 3GP MOV" with three videos and four audios gives 3 * 3 * 4 = 36 triples.
struct Row {
    const char* containers;
    const char* videos;
    const char* audios;
};

const Row kSourceRows[] = {
    {"ORV", "ORV264 MPEG4 H264", "MP2 G711A G711U G722 G723_1 G726 NONE"},
    {"PS TS", "ORV264 MPEG2 MPEG4 H264 MJPEG", "MP2 AAC G711A G711U G722 G723_1 G726 NONE"},
    {"RTP", "MPEG4 H264 MJPEG", "MP2 AAC G711A G711U G722 G726 NONE"},
    {"MP4 3GP MOV", "MPEG4 H264 MJPEG", "AAC G711A G711U NONE"},
    {"AVI", "MPEG4 H264 MJPEG MS_MPEG4V1 MS_MPEG4V2 MS_MPEG4V3 WMV2", "MP2 G711A G711U WMAV2 NONE"},
    {"ASF", "MPEG4 H264 MJPEG MS_MPEG4V1 MS_MPEG4V2 MS_MPEG4V3 WMV2", "MP2 WMAV2 NONE"},
    {"MKV", "MPEG2 MPEG4 H264 MJPEG MS_MPEG4V1 MS_MPEG4V2 MS_MPEG4V3 WMV2", "MP2 AAC G711A G711U WMAV2 NONE"},
};

// TS takes three rows because its audio choices depend on the video: MPEG2 allows three, MPEG4
// five, and H264 and MJPEG seven each. One row could not say that, since a row always combines all
// its names.
const Row kTargetRows[] = {
    {"ORV", "MPEG4 H264", "MP2 G711A G711U G722 G726 NONE"},
    {"PS", "MPEG2 MPEG4 H264 MJPEG", "MP2 AAC G711A G711U G722 G726 NONE"},
    {"TS", "MPEG2", "MP2 AAC NONE"},
    {"TS", "MPEG4", "MP2 AAC G711A G711U NONE"},
    {"TS", "H264 MJPEG", "MP2 AAC G711A G711U G722 G726 NONE"},
    {"RTP", "MPEG4 H264 MJPEG", "MP2 AAC G711A G711U G722 G726 NONE"},
    {"MP4 3GP MOV", "MPEG4 H264 MJPEG", "AAC G711A G711U NONE"},
    {"AVI", "MPEG4 H264 MJPEG MS_MPEG4V1 MS_MPEG4V2 MS_MPEG4V3 WMV2", "MP2 G711A G711U WMAV2 NONE"},
    {"ASF", "H264 MJPEG MS_MPEG4V1 MS_MPEG4V2 MS_MPEG4V3 WMV2", "WMAV2 NONE"},
    {"MKV", "MPEG2 H264 MJPEG MS_MPEG4V1 MS_MPEG4V2 MS_MPEG4V3 WMV2", "MP2 AAC G711A G711U WMAV2 NONE"},
};

// Turns a field of a row into indexes, in the order of its words. A misspelt name fails the check
// but is still added as -1, so the run goes on and the matrix then lacks the intended triple.
std::vector<int> Indexes(const QStringList& names, const char* words)
{
    std::vector<int> out;
    for (const QString& w : QString::fromLatin1(words).split(' ', Qt::SkipEmptyParts)) {
        const int i = names.indexOf(w);
        EXPECT_GE(i, 0) << w.toStdString();
        out.push_back(i);
    }
    return out;
}

using Matrix = std::set<std::vector<int>>;

// The array is taken by reference so that N is deduced and a new row is picked up by itself. The
// set merges repeated triples, so rows that overlap show up as a smaller total in the size checks.
template <size_t N>
Matrix Expand(const Row (&rows)[N])
{
    Matrix m;
    for (const Row& r : rows)
        for (int c : Indexes(kContainers, r.containers))
            for (int v : Indexes(kVideos, r.videos))
                for (int a : Indexes(kAudios, r.audios))
                    m.insert({c, v, a});
    return m;
}

// Compares all 10 * 9 * 9 = 810 triples in both directions, so a combination the session adds is
// caught as well as one it lacks.
TEST(ConvertSession, SupportTablesEqualTheDescribedRows)
{
    const Matrix src = Expand(kSourceRows), dst = Expand(kTargetRows);
    // Checks the expected rows themselves before they judge the session: 21 + 80 + 21 + 36 + 35 +
    // 21 + 48 = 262 for the sources, and 12 + 28 + 3 + 5 + 14 + 21 + 36 + 35 + 12 + 42 = 208 for
    // the targets. A change to a row must change its total here and in the counts below.
    EXPECT_EQ(src.size(), 262u);
    EXPECT_EQ(dst.size(), 208u);
    CConvertSession s;
    for (int c = 0; c < 10; ++c)
        for (int v = 0; v < 9; ++v)
            for (int a = 0; a < 9; ++a)
                EXPECT_FALSE(s.SourceSupported(c, v, a) || s.TargetOffered(c, v, a)) << "filled before the first build";
    s.BuildSupportTable();
    int nSrc = 0, nDst = 0;
    for (int c = 0; c < 10; ++c)
        for (int v = 0; v < 9; ++v)
            for (int a = 0; a < 9; ++a) {
                EXPECT_EQ(s.SourceSupported(c, v, a), src.count({c, v, a}) == 1) << c << "/" << v << "/" << a;
                EXPECT_EQ(s.TargetOffered(c, v, a), dst.count({c, v, a}) == 1) << c << "/" << v << "/" << a;
                nSrc += s.SourceSupported(c, v, a);
                nDst += s.TargetOffered(c, v, a);
            }
    EXPECT_EQ(nSrc, 262);
    EXPECT_EQ(nDst, 208);
    // What no target offers.
    for (int c = 0; c < 10; ++c)
        for (int a = 0; a < 9; ++a) {
            EXPECT_FALSE(s.TargetOffered(c, 0, a));  // ORV264
            // The same loop variable stands for the video here and for the audio on the line
            // above, which works because both lists have nine entries.
            EXPECT_FALSE(s.TargetOffered(c, a, 5));  // G723_1
        }
    // An ORV target (container 0) takes neither MPEG2 (1) nor MJPEG (4), whatever the audio.
    for (int a = 0; a < 9; ++a)
        EXPECT_FALSE(s.TargetOffered(0, 1, a) || s.TargetOffered(0, 4, a));
}

TEST(ConvertSession, OffersFollowTheTargetTableForEveryContainerAndVideo)
{
    const Matrix dst = Expand(kTargetRows);
    CConvertSession s;
    // The list is left unset and the count starts at 7, so the checks pass only if the call writes
    // all nine entries and the count even when it has nothing to offer.
    int list[9], count = 7;
    s.GetTargetVideoChoices(list, &count);  // no container chosen yet
    EXPECT_EQ(count, 0);
    for (int i : list)
        EXPECT_EQ(i, -1);
    s.BuildSupportTable();
    // Runs one step past each end of the table. The matrix holds no triple for -1 or 10, so the
    // expected lists are empty there and the session must agree without reading outside its table.
    for (int c = -1; c <= 10; ++c) {
        s.SetTargetContainerIndex(c);
        std::vector<int> want;
        for (int v = 0; v < 9; ++v)
            for (int a = 0; a < 9; ++a)
                if (dst.count({c, v, a})) {
                    want.push_back(v);
                    // One audio is enough to offer a video. Without the break, the video would be
                    // listed once for each audio that goes with it.
                    break;
                }
        s.GetTargetVideoChoices(list, &count);
        // Compares order as well as content: choices come in ascending index order, packed at the
        // front, with -1 in the remaining entries.
        EXPECT_EQ(std::vector<int>(list, list + count), want) << "container " << c;
        for (int i = count; i < 9; ++i)
            EXPECT_EQ(list[i], -1);
        // The container set above stays in force for all these calls, and only the video argument
        // changes, again one step past both ends.
        for (int v = -1; v <= 9; ++v) {
            std::vector<int> audio;
            for (int a = 0; a < 9; ++a)
                if (dst.count({c, v, a}))
                    audio.push_back(a);
            s.GetTargetAudioChoices(v, list, &count);
            EXPECT_EQ(std::vector<int>(list, list + count), audio) << "container " << c << " video " << v;
            for (int i = count; i < 9; ++i)
                EXPECT_EQ(list[i], -1);
        }
    }
    // The Part's examples.
    s.SetTargetContainerIndex(2);
    s.GetTargetVideoChoices(list, &count);
    // For TS the videos of its three rows join into one list: MPEG2, MPEG4, H264 and MJPEG. With
    // MPEG2 chosen, only the first of those rows counts, which leaves MP2, AAC and NONE.
    EXPECT_EQ(std::vector<int>(list, list + count), (std::vector<int>{1, 2, 3, 4}));
    s.GetTargetAudioChoices(1, list, &count);
    EXPECT_EQ(std::vector<int>(list, list + count), (std::vector<int>{0, 1, 8}));
    s.SetTargetContainerIndex(8);
    s.GetTargetVideoChoices(list, &count);
    EXPECT_EQ(std::find(list, list + count, 2), list + count) << "ASF target offers no MPEG4";
}

TEST(ConvertSession, AudioChoicesStoreTheVideoIndexButNotItsCode)
{
    CConvertSession s;
    s.BuildSupportTable();
    s.SetTargetContainerIndex(4);
    s.SetTargetVideoIndex(3);
    EXPECT_EQ(s.GetTargetVideoCode(), 0x100);
    int list[9], count;
    // Asks about video 2 (MPEG4, code 3) while H264 is the chosen target. The code must stay
    // 0x100, so listing audio for another video does not change the codec that a conversion would
    // be given.
    s.GetTargetAudioChoices(2, list, &count);
    EXPECT_EQ(s.GetTargetVideoCode(), 0x100);
    // Then out-of-table indexes: stored, codes kept.
    s.SetTargetAudioIndex(8);
    EXPECT_EQ(s.GetTargetAudioCode(), 0);
    // An index outside the table has no code to look up, so the code of the last valid choice
    // remains: 5 from container 4, 0x100 from video 3 and 0 from audio 8.
    s.SetTargetContainerIndex(10);
    s.SetTargetVideoIndex(-1);
    s.SetTargetAudioIndex(9);
    EXPECT_EQ(s.GetTargetContainerCode(), 5);
    EXPECT_EQ(s.GetTargetVideoCode(), 0x100);
    EXPECT_EQ(s.GetTargetAudioCode(), 0);
    s.GetTargetVideoChoices(list, &count);  // index 10 is stored: no choices
    // If the session had ignored index 10, container 4 (MP4) would still apply and three videos
    // would be offered.
    EXPECT_EQ(count, 0);
}

TEST(ConvertSession, IndexTablesGiveCodesNamesAndExtensions)
{
    // The codes do not follow the index order: 3GP is index 5 with code 33, while MOV is index 6
    // with code 32. An index can therefore never be used in place of a code. ORV and MP4 share the
    // extension .mp4.
    struct C {
        int code;
        const char* name;
        const char* ext;
    } containers[] = {{1, "ORV", ".mp4"}, {2, "PS", ".ps"}, {3, "TS", ".ts"}, {4, "RTP", ".rtp"}, {5, "MP4", ".mp4"},
                      {33, "3GP", ".3gp"}, {32, "MOV", ".mov"}, {7, "AVI", ".avi"}, {6, "ASF", ".asf"}, {34, "MKV", ".mkv"}};
    const int videos[] = {1, 2, 3, 0x100, 4, 0x811, 0x812, 0x813, 0x822};
    const int audios[] = {0x2000, 0x2001, 0x7111, 0x7110, 0x7221, 0x7231, 0x7262, 0x8011, 0};
    CConvertSession s;
    for (int i = 0; i < 10; ++i) {
        s.SetTargetContainerIndex(i);
        EXPECT_EQ(s.GetTargetContainerCode(), containers[i].code);
        EXPECT_EQ(CConvertSession::GetTargetContainerName(i), containers[i].name);
        EXPECT_EQ(CConvertSession::GetContainerExt(i), containers[i].ext);
    }
    for (int i = 0; i < 9; ++i) {
        s.SetTargetVideoIndex(i);
        s.SetTargetAudioIndex(i);
        EXPECT_EQ(s.GetTargetVideoCode(), videos[i]);
        EXPECT_EQ(s.GetTargetAudioCode(), audios[i]);
        EXPECT_EQ(CConvertSession::GetTargetVideoName(i), kVideos[i]);
        EXPECT_EQ(CConvertSession::GetTargetAudioName(i), kAudios[i]);
    }
    for (int bad : {-1, 10, 1000}) {
        EXPECT_TRUE(CConvertSession::GetContainerExt(bad).isEmpty());
        EXPECT_TRUE(CConvertSession::GetTargetContainerName(bad).isEmpty());
        // The containers end at index 9 but videos and audios at 8, so 10 is replaced by 9 to test
        // the first index past the end of these shorter tables.
        EXPECT_TRUE(CConvertSession::GetTargetVideoName(bad == 10 ? 9 : bad).isEmpty());
        EXPECT_TRUE(CConvertSession::GetTargetAudioName(bad == 10 ? 9 : bad).isEmpty());
    }
    // Before any choice or probe the codes and indexes are -1. Zero could not mark this state,
    // because 0 is the code of audio NONE and the index of ORV, ORV264 and MP2.
    CConvertSession fresh;
    EXPECT_EQ(fresh.GetTargetContainerCode(), -1);
    EXPECT_EQ(fresh.GetTargetVideoCode(), -1);
    EXPECT_EQ(fresh.GetTargetAudioCode(), -1);
    EXPECT_EQ(fresh.GetContainerIndex(), -1);
    EXPECT_EQ(fresh.GetVideoIndex(), -1);
    EXPECT_EQ(fresh.GetAudioIndex(), -1);
}

// Gives the session's source record the codes, as a probe would leave them
// (only the library fills it in the product).
void SetSource(CConvertSession& s, int sys, int video, int audio)
{
    RCL_MEDIA_INFO info{};
    info.nSystemFormat = sys;
    info.nVideoFormat = video;
    info.nAudioFormat = audio;
    // SourceInfo gives a const reference to the session's own record, so the cast writes straight
    // into the session. This is defined only while the session itself is not a const object.
    const_cast<RCL_MEDIA_INFO&>(s.SourceInfo()) = info;
    // Must follow the write, so that the names and indexes read afterwards belong to the new
    // codes.
    s.UpdateFormatNames();
}

TEST(ConvertSession, SourceCodesGiveNamesAndIndexes)
{
    // An index of -1 with a name marks a format that is recognised but cannot be converted, such
    // as WEBM. An empty name marks an unknown code, such as 0x8006, which lies in a gap between
    // two known ones.
    struct Code {
        int code;
        const char* name;
        int index;
    };
    const Code containers[] = {{1, "ORV", 0}, {2, "MPEG2_PS", 1}, {3, "MPEG2_TS", 2}, {4, "RTP", 3}, {5, "MP4", 4},
                               {6, "ASF", 8}, {7, "AVI", 7}, {32, "MOV", 6}, {33, "3GP", 5}, {34, "MKV", 9},
                               {35, "WEBM", -1}, {36, "FLV", -1}, {37, "SWF", -1}, {38, "RM", -1},
                               {0, "", -1}, {8, "", -1}, {39, "", -1}, {-1, "", -1}};
    // Code 0 is NONE here with index -1, whereas audio code 0 has index 8: a source may lack sound
    // but not pictures.
    const Code videos[] = {{0, "NONE", -1}, {1, "ORV264", 0}, {2, "MPEG2", 1}, {3, "MPEG4", 2}, {4, "MJPEG", 4},
                           {0x100, "H264", 3}, {0x801, "YV12", -1}, {0x802, "H263", -1}, {0x803, "FFH264", -1},
                           {0x811, "MS_MPEGV1", 5}, {0x812, "MS_MPEGV2", 6}, {0x813, "MS_MPEGV3", 7},
                           {0x821, "WMV1", -1}, {0x822, "WMV2", 8}, {0x823, "FLV1", -1}, {0x824, "FLASHSV", -1},
                           {0x825, "VP8", -1}, {0x826, "MXPEG", -1}, {5, "", -1}, {0x827, "", -1}};
    const Code audios[] = {{0, "NONE", 8}, {0x2000, "MP2", 0}, {0x2001, "AAC", 1}, {0x7110, "G711U", 3},
                           {0x7111, "G711A", 2}, {0x7221, "G722", 4}, {0x7231, "G723_1", 5}, {0x7262, "G726", 6},
                           {0x7290, "G729", -1}, {0x8001, "PCM", -1}, {0x8002, "MP3", -1}, {0x8003, "AMR_NB", -1},
                           {0x8004, "AMR_WB", -1}, {0x8005, "DTS", -1}, {0x8007, "VORBIS", -1},
                           {0x8008, "DVAUDIO", -1}, {0x8010, "WMAV1", -1}, {0x8011, "WMAV2", 7},
                           {0x8012, "WMAVOICE", -1}, {0x8013, "WMAPRO", -1}, {0x8014, "WMALOSSLESS", -1},
                           {0x8015, "FLAC", -1}, {0x8006, "", -1}, {1, "", -1}};
    CConvertSession s;
    for (const Code& c : containers) {
        SetSource(s, c.code, 0x100, 0x2001);
        EXPECT_EQ(s.GetContainerName(), c.name) << c.code;
        EXPECT_EQ(s.GetContainerIndex(), c.index) << c.code;
    }
    for (const Code& c : videos) {
        SetSource(s, 5, c.code, 0x2001);
        EXPECT_EQ(s.GetVideoName(), c.name) << c.code;
        EXPECT_EQ(s.GetVideoIndex(), c.index) << c.code;
    }
    for (const Code& c : audios) {
        SetSource(s, 5, 0x100, c.code);
        EXPECT_EQ(s.GetAudioName(), c.name) << c.code;
        EXPECT_EQ(s.GetAudioIndex(), c.index) << c.code;
    }
}

// No case calls BuildSupportTable, so IsSupported has to give the right answer without the caller
// having built the table first.
TEST(ConvertSession, WhichSourcesConvert)
{
    // Refusals come about in two ways. MP4 with MP2 has three valid indexes but no such row in the
    // table, while WEBM or FLAC has no index to look up at all.
    const struct {
        int sys, video, audio;
        bool ok;
    } cases[] = {
        {5, 0x100, 0x2001, true},    // MP4, H.264, AAC
        {5, 0x100, 0x2000, false},   // MP4 with MP2
        {5, 0, 0x2001, false},       // no video
        {3, 0, 0, false},
        {7, 0x822, 0x8011, true},    // AVI, WMV2, WMAV2
        {6, 3, 0x8011, true},        // ASF source with MPEG4
        {5, 0x100, 0, true},         // no audio: index 8
        {35, 0x825, 0x8007, false},  // WEBM has no index
        {34, 0x100, 0x8015, false},  // FLAC has no index
        {1, 1, 0x7231, true},
        {4, 1, 0x2000, false},       // RTP carries no ORV264
    };
    CConvertSession s;
    for (const auto& c : cases) {
        SetSource(s, c.sys, c.video, c.audio);
        EXPECT_EQ(s.IsSupported(), c.ok) << c.sys << "/" << c.video << "/" << c.audio;
    }
}

TEST(ConvertSession, CopiesExactlyTheTenFieldsOfAnAnswer)
{
    RCL_MEDIA_INFO from, to;
    // Two different patterns, neither of them zero, tell a copied byte from one left alone and
    // from one that was cleared.
    std::memset(&from, 0xAB, sizeof from);
    std::memset(&to, 0x11, sizeof to);
    CConvertSession::CopyMediaFields(from, &to);
    // Pairs of byte offset and length, 34 bytes in all. They are tied to the layout of
    // RCL_MEDIA_INFO, so moving or resizing a field means changing them. Bytes next to a short
    // field are checked too: after the two at 184, bytes 186 and 187 must keep 0x11.
    const std::map<size_t, size_t> copied = {{0, 4}, {16, 4}, {24, 4}, {28, 4}, {32, 2}, {34, 2},
                                             {176, 4}, {184, 2}, {188, 4}, {192, 4}};
    std::vector<bool> mark(sizeof to, false);
    for (const auto& f : copied)
        for (size_t i = 0; i < f.second; ++i)
            mark[f.first + i] = true;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&to);
    for (size_t i = 0; i < sizeof to; ++i)
        EXPECT_EQ(bytes[i], mark[i] ? 0xAB : 0x11) << "byte " << i;
}

TEST(ConvertSession, AFailedProbeLeavesTheCallersRecordAndZeroesItsOwn)
{
    CConvertSession s;
    RCL_MEDIA_INFO mine;
    std::memset(&mine, 0x5A, sizeof mine);
    EXPECT_FALSE(s.GetFileInfo("/nonexistent/a.mp4", &mine));  // no handle yet
    ASSERT_TRUE(s.CreateHandle());
    const RCL_HANDLE first = s.Handle();
    // A second create without a destroy in between must succeed and leave a usable handle.
    ASSERT_TRUE(s.CreateHandle());  // replaces the first
    EXPECT_NE(s.Handle(), nullptr);
    (void)first;
    EXPECT_FALSE(s.GetFileInfo("/nonexistent/a.mp4", &mine));
    for (size_t i = 0; i < sizeof mine; ++i)
        ASSERT_EQ(reinterpret_cast<const uint8_t*>(&mine)[i], 0x5A);
    RCL_MEDIA_INFO zero{};
    // The caller's record and the session's own behave differently on failure: the first keeps its
    // bytes, while the second is cleared so that no earlier description survives in it.
    EXPECT_EQ(std::memcmp(&s.SourceInfo(), &zero, sizeof zero), 0);
    EXPECT_FALSE(s.GetSourceMediaInfo(&mine));  // no stream header was given
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&mine)[0], 0x5A);
    s.DestroyHandle();
    EXPECT_EQ(s.Handle(), nullptr);
    // The handle is already null here, so a repeated destroy must do nothing.
    s.DestroyHandle();
}

}  // namespace

namespace {

// The detect path of a live stream: a fresh handle takes the stream's header,
// the session reads the description from it and releases the handle.
TEST(ConvertSession, AStreamHeaderGivesTheSourceDescription)
{
    uint8_t header[40] = {'Z', 'Q', 'W', 'B'};
    header[8] = 2;                     // PS
    // Values of two bytes are stored low byte first: 0x00, 0x01 reads as 0x100, 0x10, 0x71 as
    // 0x7110, and 0x40, 0x1F as 0x1F40, which is 8000.
    header[10] = 0x00, header[11] = 1;  // H.264 (0x100)
    header[12] = 0x10, header[13] = 0x71;  // G.711 mu-law
    header[14] = 1;
    header[15] = 16;
    header[16] = 0x40, header[17] = 0x1F;  // 8000 Hz
    CConvertSession s;
    ASSERT_TRUE(s.CreateHandle());
    // Holds a pointer to the header rather than its bytes, so the header must outlive it, and the
    // changed tag further down reaches the second attempt without filling this again.
    RCL_SESSION_INFO info{1, header, 40};
    ASSERT_TRUE(s.SetSourceSessionInfo(&info));
    RCL_MEDIA_INFO mine{};
    ASSERT_TRUE(s.GetSourceMediaInfo(&mine));
    // Released before the results are looked at: the description is already in the caller's record
    // and in the session's own, and the names are worked out from the latter.
    s.DestroyHandle();
    EXPECT_EQ(mine.nSystemFormat, 2);
    EXPECT_EQ(mine.nVideoFormat, 0x100);
    EXPECT_EQ(mine.nAudioFormat, 0x7110);
    EXPECT_EQ(mine.nSampleRate, 8000);
    s.UpdateFormatNames();
    EXPECT_EQ(s.GetContainerName(), "MPEG2_PS");
    EXPECT_EQ(s.GetVideoName(), "H264");
    EXPECT_EQ(s.GetAudioName(), "G711U");
    EXPECT_TRUE(s.IsSupported());

    header[3] = 'C';  // another tag: refused, the next header is tried
    // The first handle is gone, so the second header needs a new one. After the refusal this
    // handle has no description to give, and the query fails too.
    ASSERT_TRUE(s.CreateHandle());
    EXPECT_FALSE(s.SetSourceSessionInfo(&info));
    EXPECT_FALSE(s.GetSourceMediaInfo(&mine));
    EXPECT_EQ(mine.nSystemFormat, 2) << "the caller's record is left as it was";
}

}  // namespace
