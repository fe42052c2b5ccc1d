// The face and black-list replies with pictures behind them, against the vectors
// of their Python description: fields, where each pointer lands in the received
// buffer, pictures that run past the bytes received (11), heads that disagree (6),
// the request direction refused, and a bounded mutation fuzz under ASan.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/vca/FaceDbPictures.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using Bytes = std::vector<uint8_t>;

namespace {

// The API side is a bare pointer with no length, so the converter cannot check the room behind it.
// The caller must supply apiSize bytes.
struct Reply {
    const char* name;
    size_t apiSize;
    int (*conv)(WireSpan, uint8_t*, int);
};

// Each converter takes its own record type, so their pointers do not fit one table. Passing the
// function as a template argument makes a plain function of the common signature for each, with
// the cast in one place.
template <class Api, int (*F)(WireSpan, Api*, int)>
int Call(WireSpan w, uint8_t* api, int direction)
{
    return F(w, reinterpret_cast<Api*>(api), direction);
}

const Reply kReplies[] = {
    {"detectres", sizeof(FACE_DETECT_RESULT), Call<FACE_DETECT_RESULT, ConvertDetectImageResult>},
    {"modelres", sizeof(FACE_PICTURE_MODEL_RESULT), Call<FACE_PICTURE_MODEL_RESULT, ConvertPictureModelResult>},
    {"blackpara", sizeof(FACE_BLACKLIST_PARA), Call<FACE_BLACKLIST_PARA, ConvertBlackListPara>},
    {"blackpic", sizeof(FACE_BLACKLIST_PICTURE), Call<FACE_BLACKLIST_PICTURE, ConvertBlackListPicture>},
    {"matchpic", sizeof(FACE_MATCH_PIC), Call<FACE_MATCH_PIC, ConvertFaceMatchPic>},
    {"findmatch", sizeof(FACE_FIND_MATCH_RESULT), Call<FACE_FIND_MATCH_RESULT, ConvertFindMatchPicResult>},
};

// Reads comma-separated pairs of API offset and wire offset, skipping "-". The text "16:64,-"
// gives the single pair (16, 64): the pointer stored at byte 16 of the record must lead to byte 64
// of the reply.
std::vector<std::pair<size_t, size_t>> Pointers(const std::string& text)
{
    std::vector<std::pair<size_t, size_t>> out;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item != "-") {
            size_t colon = item.find(':');
            out.emplace_back(std::stoul(item.substr(0, colon)), std::stoul(item.substr(colon + 1)));
        }
    }
    return out;
}

uint8_t* PointerAt(const Bytes& api, size_t off)
{
    uint8_t* p;
    // The pointer is copied out bytewise, so the offset needs no alignment and the byte buffer is
    // never read through another type.
    std::memcpy(&p, api.data() + off, sizeof p);
    return p;
}

// The (pointer, length) pairs of a converted reply.
std::vector<std::pair<const uint8_t*, uint32_t>> Parts(const std::string& name, const uint8_t* api)
{
    std::vector<std::pair<const uint8_t*, uint32_t>> out;
    // Every descriptor holds two pictures, each with its own length, so one contributes two pairs
    // to the list.
    auto descs = [&](const FACE_PIC_DESC* d) {
        for (uint32_t i = 0; i < kFacePicDescCount; ++i) {
            out.emplace_back(d[i].pFirst, d[i].dwFirstLength);
            out.emplace_back(d[i].pSecond, d[i].dwSecondLength);
        }
    };
    if (name == "detectres") {
        for (const FACE_DETECT_ENTRY& e : reinterpret_cast<const FACE_DETECT_RESULT*>(api)->struEntry) {
            out.emplace_back(e.pPicture, e.dwPicLength);
        }
    } else if (name == "modelres") {
        auto* m = reinterpret_cast<const FACE_PICTURE_MODEL_RESULT*>(api);
        out = {{m->pModel, m->dwModelLength}, {m->pPicture, m->dwPicLength}};
    } else if (name == "blackpara") {
        descs(reinterpret_cast<const FACE_BLACKLIST_PARA*>(api)->struPic);
    } else if (name == "blackpic") {
        descs(reinterpret_cast<const FACE_BLACKLIST_PICTURE*>(api)->struPic);
    } else if (name == "matchpic") {
        auto* m = reinterpret_cast<const FACE_MATCH_PIC*>(api);
        out = {{m->pFirst, m->dwFirstLength}, {m->pSecond, m->dwSecondLength}};
    } else {
        // Any name not handled above is read as a find-match result. A reply added to the table
        // needs a branch of its own, or its bytes would be taken for the wrong record.
        auto* m = reinterpret_cast<const FACE_FIND_MATCH_RESULT*>(api);
        out = {{m->pPicture, m->dwPicLength}};
    }
    return out;
}

} // namespace

TEST(FacePictureRecords, RepliesPointAtTheirPicturesAndRefuseWhatRunsPast)
{
    for (const Reply& r : kReplies) {
        auto cases = LoadVectors("vca.vec", std::string("fpic_") + r.name + "_");
        ASSERT_GE(cases.size(), 3u) << r.name;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            Bytes wire = c.Bytes("wire");
            Bytes want = c.Bytes("api");
            // Ties the compiled structure size to the description; a layout that differs in size
            // stops the test before any offset is used.
            ASSERT_EQ(r.apiSize, want.size());
            Bytes api(r.apiSize, 0xA5);
            ASSERT_EQ(0, r.conv({wire.data(), wire.size()}, api.data(), 1));
            // Every pointer the description names, and no other: the rest of the
            // record then equals the description with its pointer slots zero.
            for (const auto& p : Pointers(c.Text("ptrs"))) {
                // The pointer must lead into the received buffer itself, not to a copy. The record
                // is therefore usable only as long as that buffer lives and is not reallocated.
                EXPECT_EQ(wire.data() + p.second, PointerAt(api, p.first)) << p.first;
                std::fill_n(api.begin() + long(p.first), sizeof(void*), uint8_t(0));
            }
            EXPECT_EQ(want, api);

            // Cut one byte into the last picture: that picture lies past the data.
            const size_t cut = std::stoul(c.Text("cut"));
            if (cut != 0) {
                Bytes shortWire(wire.begin(), wire.begin() + long(cut));
                SetLastErrorNumber(0);
                EXPECT_EQ(-1, r.conv({shortWire.data(), shortWire.size()}, api.data(), 1));
                EXPECT_EQ(11u, GetLastErrorNumber());
            }
            // A head off by one (the model result has none: a record one byte short).
            Bytes bad = wire;
            if (std::string(r.name) == "modelres") {
                bad.resize(27);
            } else {
                PutBe32(bad.data(), GetBe32(bad.data()) + 1);
            }
            SetLastErrorNumber(0);
            EXPECT_EQ(-1, r.conv({bad.data(), bad.size()}, api.data(), 1));
            EXPECT_EQ(6u, GetLastErrorNumber());
            // blackpara is left out because it does convert in the sending direction, which the
            // next test covers. The others must refuse it without setting an error.
            if (std::string(r.name) != "blackpara") {
                SetLastErrorNumber(0);
                EXPECT_EQ(-1, r.conv({wire.data(), wire.size()}, api.data(), 0));
                EXPECT_EQ(0u, GetLastErrorNumber());
            }
        }
    }
}

TEST(FacePictureRecords, BlackListParaGoesOutWithItsLengthsAndComesBack)
{
    auto cases = LoadVectors("vca.vec", "fpic_blackparaset_");
    ASSERT_EQ(3u, cases.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes api = c.Bytes("api");
        FACE_BLACKLIST_PARA rec;
        std::memcpy(&rec, api.data(), sizeof rec);
        Bytes wire(kBlackListParaWire, 0xA5);
        ASSERT_EQ(0, ConvertBlackListPara({wire.data(), wire.size()}, &rec, 0));
        EXPECT_EQ(c.Bytes("wire"), wire);
        // Back: every carried field returns; the pictures are not behind this wire.
        FACE_BLACKLIST_PARA back;
        Bytes lengthsOnly = wire;
        for (uint32_t i = 0; i < kFacePicDescCount; ++i) {
            // Clears the first eight bytes of each 28-byte descriptor, at 184, 212 and so on. The
            // way back would otherwise look for pictures of those lengths behind a wire that ends
            // with the record.
            std::memset(lengthsOnly.data() + 184 + 28 * i, 0, 8);
        }
        ASSERT_EQ(0, ConvertBlackListPara({lengthsOnly.data(), lengthsOnly.size()}, &back, 1));
        // The ranges compared are bytes 4-13, 16-67, 72-103 and 124-155. Bytes outside them are
        // not checked here, so a change there would have to be caught by the vectors.
        EXPECT_EQ(0, std::memcmp(back.struInfo + 4, rec.struInfo + 4, 10));     // bytes 14, 15 not carried
        EXPECT_EQ(0, std::memcmp(back.struInfo + 16, rec.struInfo + 16, 52));     // picture info 52-55 neither
        EXPECT_EQ(0, std::memcmp(back.struInfo + 72, rec.struInfo + 72, 32));
        EXPECT_EQ(0, std::memcmp(back.struInfo + 124, rec.struInfo + 124, 32));
        EXPECT_EQ(rec.dwValue180, back.dwValue180);
        // The size word is spoiled only after the field comparisons, which still need the record.
        // One byte too many is enough for a refusal with 17.
        rec.dwSize = sizeof rec + 1;
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, ConvertBlackListPara({wire.data(), wire.size()}, &rec, 0));
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
}

TEST(FacePictureRecords, PictureConditionKeepsTheCallersBuffers)
{
    auto c = LoadVectors("vca.vec", "fpic_blackpiccond").at(0);
    FACE_BLACKLIST_PICTURE local, caller;
    // The temporary vector lives until the end of the statement, so its data may be copied here
    // but no pointer to it may be kept.
    std::memcpy(&local, c.Bytes("api").data(), sizeof local);
    std::memcpy(&caller, c.Bytes("caller").data(), sizeof caller);
    ASSERT_EQ(0, ConvertBlackListPictureCond(&local, &caller));
    Bytes got(sizeof caller);
    // The record is compared as raw bytes, so the caller's pointers and lengths count as well as
    // the converted values.
    std::memcpy(got.data(), &caller, sizeof caller);
    EXPECT_EQ(c.Bytes("after"), got);
}

TEST(FacePictureRecords, MutationFuzzStaysInsideTheSpans)
{
    std::mt19937 rng(22205);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (const Reply& r : kReplies) {
        const Bytes seed = LoadVectors("vca.vec", std::string("fpic_") + r.name + "_1").at(0).Bytes("wire");
        Bytes api(r.apiSize);
        for (int i = 0; i < 400 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            for (int f = 1 + int(rng() % 6); f > 0; --f) {
                // About a quarter of the changes write 0xFF, which turns length fields into very
                // large numbers. That tests whether adding a length to an offset can wrap round
                // and slip past the bounds check.
                w[rng() % w.size()] = uint8_t(rng() % 4 == 0 ? 0xFF : rng());
            }
            if (rng() % 3 == 0) {
                w.resize(rng() % (w.size() + 1));
            }
            Bytes exact(w);
            SetLastErrorNumber(0);
            const int rc = r.conv({exact.data(), exact.size()}, api.data(), 1);
            if (rc != 0) {
                const uint32_t e = GetLastErrorNumber();
                // Damaged input may fail only as a bad head or a picture out of range. 17 is
                // accepted solely when the reply was cut to nothing and its buffer is null.
                ASSERT_TRUE(e == 6 || e == 11 || (exact.data() == nullptr && e == 17)) << e;
                // The record buffer is reused between rounds, so after a failure it may still hold
                // pointers into a reply that no longer exists. Its parts must not be read then.
                continue;
            }
            // Every picture a pointer names is read whole, inside what was given (ASan).
            uint64_t sum = 0;
            for (const auto& part : Parts(r.name, api.data())) {
                // A null pointer is skipped whatever length stands beside it. The reads happen
                // while the reply is still alive, as the pointers lead into it.
                for (uint32_t k = 0; part.first != nullptr && k < part.second; ++k) {
                    sum += part.first[k];
                }
            }
            // The volatile store makes the sum count as used; without it the compiler could drop
            // the reads, and ASan would have nothing to check.
            volatile uint64_t sink = sum;
            (void)sink;
        }
    }
}
