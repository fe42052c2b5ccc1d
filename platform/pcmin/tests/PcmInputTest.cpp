// The capture layer's null device and file source: bytes, order and pace.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "PcmInput.h"

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        const char* old = std::getenv(name);
        if (old) m_old = old, m_had = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

std::string WriteTemp(const std::vector<uint8_t>& bytes) {
    char path[] = "/tmp/pcminXXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    return path;
}

const PCM_FORMAT kFormat{8000, 1, 16};  // 16000 bytes a second

TEST(PcmInput, FileSourceYieldsItsBytesThenSilenceAtRealTimePace) {
    std::vector<uint8_t> file(1000);
    for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 7 + 1);
    const std::string path = WriteTemp(file);
    ScopedEnv source("SUITE_SOUND_SOURCE", path);

    auto start = std::chrono::steady_clock::now();
    auto in = CPcmInput::Open(kFormat);
    ASSERT_TRUE(in);
    EXPECT_TRUE(in->IsNullDevice());
    std::vector<uint8_t> got;
    std::vector<uint8_t> block(320);  // 20 ms
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(in->Read(block.data(), block.size()));
        got.insert(got.end(), block.begin(), block.end());
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(100));  // 1600 bytes, never early
    ASSERT_EQ(got.size(), 1600u);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), got.begin()));
    for (size_t i = file.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
    std::remove(path.c_str());
}

TEST(PcmInput, NullDeviceYieldsSilence) {
    ScopedEnv device("SUITE_SOUND_DEVICE", "null");
    for (uint16_t bits : {uint16_t(8), uint16_t(16)}) {
        auto in = CPcmInput::Open(PCM_FORMAT{8000, 1, bits});
        ASSERT_TRUE(in);
        EXPECT_TRUE(in->IsNullDevice());
        std::vector<uint8_t> block(160, 0x55);
        ASSERT_TRUE(in->Read(block.data(), block.size()));
        for (uint8_t b : block) ASSERT_EQ(b, bits == 8 ? 0x80 : 0x00);
    }
}

TEST(PcmInput, RefusesWhatCannotBeOpened) {
    EXPECT_FALSE(CPcmInput::Open(PCM_FORMAT{0, 1, 16}));
    EXPECT_FALSE(CPcmInput::Open(PCM_FORMAT{8000, 0, 16}));
    EXPECT_FALSE(CPcmInput::Open(PCM_FORMAT{8000, 1, 24}));
    ScopedEnv source("SUITE_SOUND_SOURCE", "/nonexistent/dir/source.pcm");
    EXPECT_FALSE(CPcmInput::Open(kFormat));
}

TEST(PcmInput, AbortEndsAWaitingReadAndEveryLaterOne) {
    ScopedEnv device("SUITE_SOUND_DEVICE", "null");
    auto in = CPcmInput::Open(kFormat);
    ASSERT_TRUE(in);
    std::vector<uint8_t> block(16000 * 60);  // a minute: only an abort ends it
    std::thread reader([&] { EXPECT_FALSE(in->Read(block.data(), block.size())); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    in->Abort();
    reader.join();
    EXPECT_FALSE(in->Read(block.data(), 2));
}

}  // namespace
