// The face database exports against the simulated device: the black-list
// request with its pictures as search_export_vectors.py describes it, the
// replies whose pictures go into the caller's buffers, replies that announce
// more than arrived, the records' own checks, and the list of databases.
#include <cstdlib>
#include <cstring>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "ExportTestSupport.h"
#include "FlkFaceDataBase.h"
#include "FlkSearch.h"
#include "Jobs.h"
#include "SearchAnswer.h"
#include "../query/FaceSearchHits.h"

using namespace exporttest;
using simdev::Bytes;
using namespace facesearchtest;

namespace {

// Drives the exported face database functions against a simulated device and checks both
// directions of the traffic. The script of each test decides what the device replies; the recorder
// then shows the request bytes, and the caller's buffers show what came back. Expected bytes come
// from a vector file read as named cases. The fixture starts the library, then the device, then
// logs in, and undoes this in reverse. The time scale is put into the environment during static
// initialisation, ahead of main and so ahead of the first FLK_Init.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

// One case of the vector file. Values stay as text because their form depends on the key: hex
// bytes, a number, or a comma-separated list.
struct Vec {
    std::string name;
    std::map<std::string, std::string> values;
    // Two hex digits make one byte, so "0a1F" gives {0x0A, 0x1F}. An empty value gives no bytes,
    // and an odd last digit is dropped by the division. A key the case lacks throws
    // std::out_of_range from at(), which gtest reports as a failure of the running test.
    Bytes Get(const std::string& k) const
    {
        const std::string& h = values.at(k);
        Bytes out(h.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = uint8_t(std::strtoul(h.substr(2 * i, 2).c_str(), nullptr, 16));
        }
        return out;
    }
    // Base 0 lets the prefix choose the base: "0x10" is 16, "16" is 16, and "010" is 8. As in Get,
    // a missing key throws.
    uint32_t Number(const std::string& k) const { return uint32_t(std::strtoul(values.at(k).c_str(), nullptr, 0)); }
};

// Returns the cases whose name begins with the prefix, in file order; tests that pair records by
// index depend on that order. SUITE_FIXTURE_DIR has to be set in the environment.
std::vector<Vec> Load(const std::string& prefix)
{
    std::ifstream in(std::string(std::getenv("SUITE_FIXTURE_DIR")) + "/search_export.vec");
    std::vector<Vec> out;
    Vec cur;
    for (std::string line; std::getline(in, line);) {
        // The key runs to the first space and the value is the rest, so a value may hold spaces
        // itself. A line without a space, such as "end", is all key with an empty value.
        const size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp);
        const std::string val = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (key == "case") {
            // Starting a case discards the values gathered before it, so nothing leaks from one
            // case into the next.
            cur = Vec{val, {}};
        } else if (key == "end") {
            // A case is kept when its "end" line is reached; one that is cut off at the end of the
            // file is not returned. A name shorter than the prefix compares unequal.
            if (cur.name.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(cur);
            }
        } else {
            cur.values[key] = val;
        }
    }
    // This marks the test as failed but does not stop it, so callers still get the empty vector
    // back.
    EXPECT_FALSE(out.empty()) << prefix;
    return out;
}

// The full name serves as the prefix, and an exact comparison follows, because one name can begin
// another: "fdb_blpic" also loads "fdb_blpic_short". If nothing matches, the test fails and gets a
// case without values, on which the next Get throws.
Vec One(const std::string& name)
{
    for (const Vec& v : Load(name)) {
        if (v.name == name) {
            return v;
        }
    }
    ADD_FAILURE() << name;
    return Vec{};
}

class FaceDataBaseExport : public Started {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        Started::SetUp();
        simdev::DeviceOptions o = ProfileOptions("challenge");
        o.maxConnections = 1024;
        m_device.reset(new simdev::Device(o));
        m_user = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
    }
    void TearDown() override
    {
        // The logout comes while the device still exists and the library is still started, since
        // Started::TearDown expects no user to be logged in before it cleans up. After a failed
        // login m_user is negative and there is nothing to log out.
        if (m_user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
        }
        m_device.reset();
        Started::TearDown();
    }
    // Builds a rule as text and adds it to the device's script: command 0x115009 with body {0, 0,
    // 0, 12} becomes "cmd=0x115009 status=1 body=0000000c". An empty body leaves the body word
    // out. Rules add up, so a test that wants another reply for the same command clears the script
    // first.
    void Answer(uint32_t command, const Bytes& body)
    {
        std::ostringstream r;
        r << "cmd=0x" << std::hex << command << " status=1";
        if (!body.empty()) {
            r << " body=" << Hex(body.data(), body.size());
        }
        m_device->GetScript().Add(MakeRule(r.str()));
    }
    // Counts the recorded requests of a command. Comparing the count around a refused call shows
    // whether the refusal came before anything was sent.
    size_t Requests(uint32_t command) { return RequestsFor(*m_device, command).size(); }

    std::unique_ptr<simdev::Device> m_device;
    // Negative until a login succeeds, which is how TearDown knows whether to log out.
    int32_t m_user = -1;
};

}  // namespace

TEST_F(FaceDataBaseExport, TheBlackListRequestCarriesItsPicturesInOrder)
{
    const Vec v = One("fdb_addbl");
    Bytes pic1 = v.Get("pic1"), pic2 = v.Get("pic2");
    FLK_BLACKLIST_PARA para;
    const Bytes api = v.Get("api");
    // The size has to match before the copy, or the memcpy would read past the vector's bytes or
    // fill the record partly.
    ASSERT_EQ(sizeof para, api.size());
    std::memcpy(&para, api.data(), sizeof para);
    // The vector holds an image of the record, but addresses cannot come from a file, so the
    // pointers are set here to buffers that live as long as the test.
    para.struPic[0].pFirst = pic1.data();
    para.struPic[0].pSecond = pic2.data();
    Answer(0x115006, {});
    Answer(0x115007, {});
    EXPECT_EQ(TRUE, FLK_AddBlackList(m_user, int32_t(v.Number("id")), &para)) << FLK_GetLastError();
    EXPECT_EQ(TRUE, FLK_UpdateBlackList(m_user, int32_t(v.Number("id")), &para)) << FLK_GetLastError();
    // Add and update differ in the command alone: both must send the same body, byte for byte.
    for (uint32_t command : {0x115006u, 0x115007u}) {
        const auto sent = RequestsFor(*m_device, command);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(2508u, sent[0].body.size());
        EXPECT_EQ(v.Get("request"), sent[0].body);
    }

    // Lengths whose sum passes the request head's 32 bits: 17, nothing sent.
    FLK_BLACKLIST_PARA huge = para;
    // Two such lengths already make 0x1FFFFFFFE, past 0xFFFFFFFF. The pointer is set so that a
    // missing first picture cannot be the reason for the refusal, and as the buffer is far shorter
    // than the length, the refusal has to come before a picture is read.
    for (FLK_FACE_PIC_ENTRY& e : huge.struPic) {
        e.dwFirstLength = 0xFFFFFFFFu;
        e.pFirst = pic1.data();
    }
    EXPECT_EQ(FALSE, FLK_AddBlackList(m_user, 1, &huge));
    EXPECT_EQ(17u, FLK_GetLastError());
    // A length without its picture, a record of another size, no record.
    FLK_BLACKLIST_PARA noPicture = para;
    noPicture.struPic[3].dwSecondLength = 10;
    EXPECT_EQ(FALSE, FLK_AddBlackList(m_user, 1, &noPicture));
    EXPECT_EQ(17u, FLK_GetLastError());
    // Each refused record is a copy of the accepted one with one thing changed, so the error can
    // be put down to that change.
    FLK_BLACKLIST_PARA badSize = para;
    badSize.dwSize = 584;
    EXPECT_EQ(FALSE, FLK_AddBlackList(m_user, 1, &badSize));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_AddBlackList(m_user, 1, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    // The one request is the accepted call from the start of the test; none of the refused calls
    // added another.
    EXPECT_EQ(1u, Requests(0x115006));
}

TEST_F(FaceDataBaseExport, ReplyPicturesGoIntoTheCallersBuffers)
{
    // The black list's pictures: ten entries of two, copied where pointer and length are set.
    {
        const Vec v = One("fdb_blpic");
        Answer(0x115005, v.Get("reply"));
        std::vector<uint32_t> lengths;
        std::stringstream in(v.values.at("lengths"));
        // The lengths alternate between the first and second picture of an entry, the order in
        // which the pictures follow one another in the reply.
        for (std::string n; std::getline(in, n, ',');) {
            lengths.push_back(uint32_t(std::stoul(n)));
        }
        ASSERT_EQ(20u, lengths.size());
        std::vector<Bytes> buffers(20);
        FLK_BLACKLIST_PICTURE pic;
        std::memset(&pic, 0, sizeof pic);
        for (size_t i = 0; i < 20; ++i) {
            // Each buffer has eight spare bytes of 0xCC behind the picture to show a copy that
            // runs too far. Even indexes are first pictures and odd ones second: index 5 is
            // pSecond of entry 2.
            buffers[i].assign(lengths[i] + 8, 0xCC);
            (i % 2 == 0 ? pic.struPic[i / 2].pFirst : pic.struPic[i / 2].pSecond) = buffers[i].data();
        }
        ASSERT_EQ(TRUE, FLK_GetBlackListPicture(m_user, 0x01020304, &pic)) << FLK_GetLastError();
        const auto sent = RequestsFor(*m_device, 0x115005);
        ASSERT_EQ(1u, sent.size());
        // The list number travels as four bytes, highest first.
        EXPECT_EQ((Bytes{1, 2, 3, 4}), sent[0].body);
        EXPECT_EQ(v.Get("head"), Bytes(reinterpret_cast<uint8_t*>(&pic), reinterpret_cast<uint8_t*>(&pic) + 32));
        Bytes pics;
        for (size_t i = 0; i < 20; ++i) {
            const FLK_FACE_PIC_ENTRY& e = pic.struPic[i / 2];
            EXPECT_EQ(lengths[i], i % 2 == 0 ? e.dwFirstLength : e.dwSecondLength);
            // Joining the pictures in index order rebuilds the reply's picture section, so a
            // picture copied into the wrong buffer would show up in the comparison below.
            pics.insert(pics.end(), buffers[i].begin(), buffers[i].begin() + lengths[i]);
            EXPECT_EQ(Bytes(8, 0xCC), Bytes(buffers[i].begin() + lengths[i], buffers[i].end())) << "past picture " << i;
        }
        EXPECT_EQ(v.Get("pics"), pics);
        EXPECT_EQ(sizeof pic, pic.dwSize);

        // Two bytes short of the last picture: 6, and nothing is copied.
        m_device->GetScript().Clear();
        Answer(0x115005, One("fdb_blpic_short").Get("reply"));
        FLK_BLACKLIST_PICTURE again;
        std::memset(&again, 0, sizeof again);
        Bytes untouched(600, 0xAB);
        // All entries share one buffer, so a copy made for any of them before the lengths were
        // checked would disturb the 0xAB pattern.
        for (FLK_FACE_PIC_ENTRY& e : again.struPic) {
            e.pFirst = untouched.data();
            e.pSecond = untouched.data();
        }
        EXPECT_EQ(FALSE, FLK_GetBlackListPicture(m_user, 1, &again));
        EXPECT_EQ(6u, FLK_GetLastError());
        EXPECT_EQ(Bytes(600, 0xAB), untouched);
        // Still the zero from the memset: on failure the size is not filled in either, whereas the
        // successful call set it.
        EXPECT_EQ(0u, again.dwSize);
    }
    // The match pictures and the found picture.
    {
        const Vec v = One("fdb_matchpic");
        Answer(0x11500D, v.Get("reply"));
        // The first byte is the low byte of a little-endian size word, which makes it 36, the size
        // of the condition. Changing it to 35 below is enough to have the call refused with 17 and
        // no second request.
        uint8_t cond[36] = {36};
        Bytes first(20, 0), second(30, 0);
        FLK_FACE_MATCH_PIC match;
        std::memset(&match, 0, sizeof match);
        match.pFirst = first.data();
        match.pSecond = second.data();
        ASSERT_EQ(TRUE, FLK_GetFaceMatchPic(m_user, cond, &match)) << FLK_GetLastError();
        EXPECT_EQ(20u, match.dwFirstLength);
        EXPECT_EQ(30u, match.dwSecondLength);
        Bytes both = first;
        both.insert(both.end(), second.begin(), second.end());
        EXPECT_EQ(v.Get("pics"), both);
        cond[0] = 35;
        EXPECT_EQ(FALSE, FLK_GetFaceMatchPic(m_user, cond, &match));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(1u, Requests(0x11500D));
    }
    {
        const Vec v = One("fdb_findmatch");
        Answer(0x115025, v.Get("reply"));
        // This condition stays all zero and is still accepted; no size word is needed here.
        uint8_t cond[80] = {};
        Bytes picture(50, 0);
        FLK_FIND_MATCH_RESULT result;
        std::memset(&result, 0, sizeof result);
        result.pPicture = picture.data();
        ASSERT_EQ(TRUE, FLK_FindMatchPicture(m_user, cond, &result)) << FLK_GetLastError();
        EXPECT_EQ(50u, result.dwPicLength);
        EXPECT_EQ(v.Get("pics"), picture);
    }
}

TEST_F(FaceDataBaseExport, TheBackgroundPictureIsTheAnnouncedLength)
{
    // Four bytes of length, highest first, then the picture 0xA0 to 0xAB. With the three extra
    // bytes the body is 19 long, of which offsets 4 to 15 are the picture.
    Bytes reply = {0, 0, 0, 12};
    for (int i = 0; i < 12; ++i) {
        reply.push_back(uint8_t(0xA0 + i));
    }
    reply.insert(reply.end(), {9, 9, 9});   // bytes after the picture are not the picture's
    Answer(0x115009, reply);
    Bytes buffer(40, 0x55);
    uint32_t length = 0;
    ASSERT_EQ(TRUE, FLK_FindBackgroundPic(m_user, 3, reinterpret_cast<char*>(buffer.data()), &length))
        << FLK_GetLastError();
    EXPECT_EQ(12u, length);
    EXPECT_EQ(Bytes(reply.begin() + 4, reply.begin() + 16), Bytes(buffer.begin(), buffer.begin() + 12));
    // The other 28 of the 40 bytes keep their fill, so neither the trailing 9s nor a terminator
    // was written.
    EXPECT_EQ(Bytes(28, 0x55), Bytes(buffer.begin() + 12, buffer.end()));
    const auto sent = RequestsFor(*m_device, 0x115009);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((Bytes{0, 0, 0, 3}), sent[0].body);

    // A length past what arrived: 6 and nothing written; null pointers: 17.
    m_device->GetScript().Clear();
    // Announces 0x1000, that is 4096 bytes, with three behind it.
    Answer(0x115009, {0, 0, 0x10, 0, 1, 2, 3});
    buffer.assign(40, 0x55);
    // A value no reply here contains, so that a write to the length on failure would be noticed.
    length = 77;
    EXPECT_EQ(FALSE, FLK_FindBackgroundPic(m_user, 3, reinterpret_cast<char*>(buffer.data()), &length));
    EXPECT_EQ(6u, FLK_GetLastError());
    EXPECT_EQ(Bytes(40, 0x55), buffer);
    EXPECT_EQ(77u, length);
    EXPECT_EQ(FALSE, FLK_FindBackgroundPic(m_user, 3, reinterpret_cast<char*>(buffer.data()), nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_FindBackgroundPic(m_user, 3, nullptr, &length));
    EXPECT_EQ(17u, FLK_GetLastError());
    // One request for the good reply and one for the short one; the calls with null pointers sent
    // nothing.
    EXPECT_EQ(2u, Requests(0x115009));
}

TEST_F(FaceDataBaseExport, RecordCommandsConvertTheirRecordsAndRefuseBadOnes)
{
    // The database record: size word 128, two words and the texts.
    Bytes db(128, 0);
    const uint32_t words[3] = {128, 0x01020304, 0x0A0B0C0D};
    // The caller's record holds its words in host order, while the expected body below has them
    // highest byte first, the size word included. The text at offset 12 is the same in both.
    std::memcpy(db.data(), words, sizeof words);
    std::memcpy(db.data() + 12, "faces-A", 7);
    Bytes wire(128, 0);
    simdev::PutBe32(wire.data(), 128);
    simdev::PutBe32(wire.data() + 4, 0x01020304);
    simdev::PutBe32(wire.data() + 8, 0x0A0B0C0D);
    std::memcpy(wire.data() + 12, "faces-A", 7);
    Answer(0x11501E, {});
    Answer(0x115008, {});
    EXPECT_EQ(TRUE, FLK_AddDataBase(m_user, db.data())) << FLK_GetLastError();
    // Has to stop the test on failure, since the next line indexes the first request.
    ASSERT_EQ(1u, Requests(0x11501E));
    EXPECT_EQ(wire, RequestsFor(*m_device, 0x11501E)[0].body);
    EXPECT_EQ(TRUE, FLK_DelBlackList(m_user, 7, 0x10203));
    // Both arguments go out as four-byte words, highest byte first: 7 and then 0x00010203.
    EXPECT_EQ((Bytes{0, 0, 0, 7, 0, 1, 2, 3}), RequestsFor(*m_device, 0x115008).at(0).body);

    // A size word other than the record's, or no record: 17 before anything is sent.
    db[0] = 127;
    Bytes face(288, 0);
    // Low byte first, 0x1F and 0x01 make 0x011F, one less than the 288 bytes of the record.
    face[0] = 0x1F;   // 287
    face[1] = 0x01;
    struct Row {
        const char* what;
        std::function<int32_t()> call;
        uint32_t command;
    } rows[] = {
        {"database record size", [&] { return FLK_AddDataBase(m_user, db.data()); }, 0x11501E},
        {"face record size", [&] { return FLK_AddFaceDBRecord(m_user, 1, face.data()); }, 0x115016},
        {"no database key", [&] { return FLK_DeleteDataBase(m_user, nullptr); }, 0x115021},
        {"no face record", [&] { return FLK_UpdateFaceDBRecord(m_user, 1, nullptr); }, 0x115019},
        {"no delete record", [&] { return FLK_DeleteSnapDBRecord(m_user, 1, nullptr); }, 0x115023},
        {"no black-list picture record", [&] { return FLK_GetBlackListPicture(m_user, 1, nullptr); }, 0x115005},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A difference is compared rather than zero because the accepted FLK_AddDataBase above
        // already left one request for its command.
        const size_t before = Requests(r.command);
        EXPECT_EQ(FALSE, r.call());
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(before, Requests(r.command));
    }
}

TEST_F(FaceDataBaseExport, TheDatabaseListHandsOutItsRecords)
{
    const Vec req = One("fdb_dbreq");
    const std::vector<Vec> recs = Load("logrec_11501F_");
    std::vector<Bytes> wire;
    for (const Vec& r : recs) {
        wire.push_back(r.Get("wire"));
    }
    // The device first says it is busy, then sends all records in one message, then reports the
    // end, so the loop below has to cope with a search that has no result yet.
    m_device->GetScript().Add(simdev::SearchRule(
        0x11501F, req.Get("request"),
        {simdev::SearchStatusMessage(simdev::kSearchBusy), simdev::SearchRecordsMessage(wire),
         simdev::SearchStatusMessage(simdev::kSearchDone)}));
    Bytes cond = req.Get("cond");
    // Functions that return a handle report failure as -1, not FALSE, because 0 can be a valid
    // handle.
    EXPECT_EQ(-1, FLK_FindDataBase(m_user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    const int32_t h = FLK_FindDataBase(m_user, cond.data());
    ASSERT_GE(h, 0) << FLK_GetLastError();
    std::vector<Bytes> got;
    int32_t s = 0;
    // A bounded poll: a record is kept, "searching" asks again, and anything else ends the loop.
    // If the search never finished, the loop would still end and the check for FLK_FIND_NOMORE
    // would fail instead of the test hanging.
    for (int i = 0; i < 4000; ++i) {
        // A fresh fill for each call, so bytes the library left unwritten would differ from the
        // expected 128.
        Bytes rec(128, 0xEE);
        s = FLK_FindNextDataBase(h, rec.data());
        if (s == FLK_FIND_SUCCESS) {
            got.push_back(rec);
        } else if (s != FLK_FIND_SEARCHING) {
            break;
        }
    }
    EXPECT_EQ(FLK_FIND_NOMORE, s);
    ASSERT_EQ(recs.size(), got.size());
    for (size_t i = 0; i < recs.size(); ++i) {
        EXPECT_EQ(recs[i].Get("api128"), got[i]) << recs[i].name;
    }
    // Made while the handle is still open, so the error comes from the null buffer; after the
    // close below, the same handle fails even with a good buffer.
    EXPECT_EQ(-1, FLK_FindNextDataBase(h, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_FindDataBaseClose(h));
    EXPECT_EQ(-1, FLK_FindNextDataBase(h, got[0].data()));
}

TEST_F(FaceDataBaseExport, DatabaseSearchesHandTheirHitsToTheCallbackAndReportProgress)
{
    using simdev::JobStatusMessage;
    using simdev::Step;
    // The face database: two hits, a status-160 value between them, then complete.
    {
        const Vec req = One("fs1_req");
        const std::vector<Vec> hits = Load("fs1_hit_");
        Bytes bad = hits[0].Get("wire");
        bad.resize(bad.size() - 1);   // its data one byte short: not reported
        // The order matters: the status-160 value 9 comes after the first hit and before the
        // second, so it must appear with the second alone. The shortened hit in between must be
        // skipped without ending the search.
        m_device->GetScript().Add(simdev::JobRule(
            0x115018, req.Get("request"),
            {Step(0, JobStatusMessage(2, {37})), Step(0, HitMessage(hits[0].Get("wire"))),
             Step(0, JobStatusMessage(160, {9})), Step(0, HitMessage(bad)), Step(0, HitMessage(hits[1].Get("wire"))),
             Step(0, JobStatusMessage(1))}));
        Hits got;
        Bytes cond = req.Get("cond");
        const int32_t h = FLK_InquireFaceDBRecord(m_user, cond.data(), &Hits::Report, &got);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        EXPECT_EQ(0u, FLK_GetLastError());
        uint32_t progress = 0;
        // The final status carries no number, yet progress must become 100. It is the last step of
        // the script, so the hits are collected once this wait is over.
        EXPECT_TRUE(WaitUntil([&] { return FLK_GetInquireFaceDBProgress(h, &progress) == TRUE && progress == 100; }))
            << progress;
        const auto all = got.All();
        ASSERT_EQ(2u, all.size());
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(h, all[i].handle);
            EXPECT_EQ(0u, all[i].type);
            EXPECT_EQ(i == 0 ? 0u : 9u, all[i].value);
            Bytes record = all[i].record;
            ASSERT_EQ(hits[i].Get("api").size(), record.size());
            uint8_t* data = nullptr;
            // The eight bytes at offset 304 are a pointer to the hit's data, which lies directly
            // behind the 312-byte record in the callback's memory. The record here is a copy, so
            // the expected address is worked out from where the original was, all[i].at plus 312.
            // A hit without data must have a null pointer.
            std::memcpy(&data, record.data() + 304, sizeof data);
            const uint8_t* expectAt = hits[i].Number("datalen") != 0 ? static_cast<const uint8_t*>(all[i].at) + 312 : nullptr;
            EXPECT_EQ(expectAt, data) << "the data pointer points behind the record";
            // The address differs from run to run, so it is blanked before the comparison with the
            // vector.
            std::memset(record.data() + 304, 0, 8);
            EXPECT_EQ(hits[i].Get("api"), record);
        }
        EXPECT_EQ(TRUE, FLK_StopSearchDB(h));
        EXPECT_EQ(FALSE, FLK_GetInquireFaceDBProgress(h, &progress));
    }
    // The snapshot database: the value ahead of the key; a device that only reports progress.
    {
        const Vec req = One("fs3_req");
        const Vec hit = One("fs3_hit");
        m_device->GetScript().Add(simdev::JobRule(
            0x115022, req.Get("request"),
            {Step(0, HitMessage(hit.Get("wire"))), Step(0, JobStatusMessage(2, {42}))}));
        Hits got;
        Bytes cond = req.Get("cond");
        const int32_t h = FLK_InquireSnapDBRecord(m_user, int32_t(req.Number("value")), cond.data(), &Hits::Report, &got);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        uint32_t progress = 0;
        EXPECT_TRUE(WaitUntil([&] { return FLK_GetInquireSnapDBProgress(h, &progress) == TRUE && progress == 42; }))
            << progress;
        const auto all = got.All();
        ASSERT_EQ(1u, all.size());
        Bytes record = all[0].record;
        // The data pointer sits at offset 216 in this record and is blanked for the same reason as
        // above.
        std::memset(record.data() + 216, 0, 8);
        EXPECT_EQ(hit.Get("api"), record);
        EXPECT_EQ(TRUE, FLK_StopSearchDB(h));
    }
    // A logout closes the user's running search.
    {
        const Vec req = One("fs3_req");
        m_device->GetScript().Clear();
        m_device->GetScript().Add(simdev::JobRule(0x115022, req.Get("request"), {Step(0, JobStatusMessage(2, {7}))}));
        Hits none;
        // A second login, so that logging out ends this search while m_user stays valid for the
        // calls below and for TearDown.
        const int32_t second = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(second, 0);
        Bytes cond = req.Get("cond");
        const int32_t h = FLK_InquireSnapDBRecord(second, int32_t(req.Number("value")), cond.data(), &Hits::Report,
                                                  &none);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        uint32_t progress = 0;
        // Seeing 7 proves the search was running before the logout, so the failure afterwards
        // comes from the logout and not from a search that never started.
        EXPECT_TRUE(WaitUntil([&] { return FLK_GetInquireSnapDBProgress(h, &progress) == TRUE && progress == 7; }));
        EXPECT_EQ(TRUE, FLK_Logout_V30(second));
        EXPECT_EQ(FALSE, FLK_GetInquireSnapDBProgress(h, &progress));
        EXPECT_TRUE(none.All().empty());
    }
    // The argument rules: a null progress pointer before the engine, a null condition.
    uint32_t progress = 5;
    EXPECT_EQ(FALSE, FLK_GetSearchFaceDBProgress(0, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(-1, FLK_SearchFaceDB(m_user, nullptr, &Hits::Report, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_GetSearchSnapDBProgress(511, &progress));
    // A failed progress query leaves the caller's value alone.
    EXPECT_EQ(5u, progress);
}
