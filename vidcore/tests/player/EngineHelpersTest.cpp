#include "player/EngineHelpers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

namespace {
const std::string kEngineHere = std::string(SUITE_TEST_BIN_DIR) + "/libvidcore.so";
}

TEST(SiblingLibrary, LoadsFromTheEngineFolderOnce)
{
    void* holder = nullptr;
    ASSERT_EQ(LoadSiblingLibraryAt(&holder, "libSiblingProbe.so", kEngineHere.c_str()), 1) << dlerror();
    ASSERT_NE(holder, nullptr);
    auto answer = reinterpret_cast<int (*)()>(dlsym(holder, "SiblingProbe_Answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);

    void* first = holder;
    EXPECT_EQ(LoadSiblingLibraryAt(&holder, "libSiblingProbe.so", "/nowhere/libvidcore.so"), 1)
        << "a filled holder is kept";
    EXPECT_EQ(holder, first);
    EXPECT_EQ(FreeSiblingLibrary(holder), 1);
    EXPECT_EQ(FreeSiblingLibrary(nullptr), 1);
}

TEST(SiblingLibrary, FailsCleanly)
{
    const std::string dir = SUITE_TEST_BIN_DIR;
    const struct { const char* name; std::string engine; } cases[] = {
        {"libNoSuchSibling.so", kEngineHere},                       // missing library
        {"libSiblingProbe.so", dir + "/libvidcore_renamed.so"},     // engine renamed on disk
        {"libSiblingProbe.so", dir + "/libvidcore.so.d/other.so"},  // name only in a folder
        {"libSiblingProbe.so", "libvidcorex.so"},
        {"../tests/libSiblingProbe.so", kEngineHere},               // names stay in the folder
        {"", kEngineHere},
        {"libSiblingProbe.so", dir + "/" + std::string(5000, 'd') + "/libvidcore.so"},  // too long
    };
    for (const auto& c : cases) {
        void* holder = nullptr;
        EXPECT_EQ(LoadSiblingLibraryAt(&holder, c.name, c.engine.c_str()), 0) << c.name << " " << c.engine;
        EXPECT_EQ(holder, nullptr);
    }
    void* holder = nullptr;
    EXPECT_EQ(LoadSiblingLibraryAt(&holder, nullptr, kEngineHere.c_str()), 0);
    EXPECT_EQ(LoadSiblingLibraryAt(nullptr, "libSiblingProbe.so", kEngineHere.c_str()), 0);
}

TEST(SiblingLibrary, FromOwnPathOutsideTheEngineLibrary)
{
    // Linked into this test program, the code's own file is not the engine's.
    void* holder = nullptr;
    EXPECT_EQ(LoadSiblingLibrary(&holder, "libSiblingProbe.so"), 0);
    EXPECT_EQ(holder, nullptr);
}

TEST(DebugTraceHook, AcceptsFormatsSilently)
{
    testing::internal::CaptureStderr();
    DebugTrace("SYC_SHOULD_PLAY [%d]\n", 3);
    DebugTrace("lLastFTDeta > 17000");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
