// What the upgrade tests share: a simulated device with a logged-in user, a
// folder of files, the packages the Python writer made with their manifest,
// the SHA-256 of byte ranges, and the upgrade links the device saw.
#pragma once

#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "LinkTestSupport.h"
#include "Upgrade.h"
#include "UserTableTestSupport.h"

namespace upgradetest {

// Gives a test a fresh simulated device, a logged-in user and a temporary folder, and lets it
// compare what was sent with what arrived. Manifest says which packages exist and what reading
// them should yield, ReadAll and RandomBytes supply contents, and Write puts these into the
// folder. Link and WaitBytes poll the device's list of upgrade results, since the transfer runs
// alongside the test. The SHA-256 helpers turn byte ranges into hex text for comparison.
inline std::string Sha256(const uint8_t* p, size_t n)
{
    sha256_ctx c;
    sha256_init(&c);
    sha256_update(&c, n, p);
    uint8_t d[SHA256_DIGEST_SIZE];
    sha256_digest(&c, sizeof d, d);
    return simdev::ToHex(d, sizeof d);
}
inline std::string Sha256(const simdev::Bytes& b) { return Sha256(b.data(), b.size()); }

inline simdev::Bytes ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return simdev::Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline simdev::Bytes RandomBytes(size_t n, uint32_t seed)
{
    // The C++ standard fixes the output of mt19937, so a seed gives the same bytes on all
    // platforms and a failure can be repeated.
    std::mt19937 g(seed);
    simdev::Bytes b(n);
    for (auto& x : b) {
        x = uint8_t(g());
    }
    return b;
}

// One line of the writer's manifest.
struct PackageFile {
    std::string kind;  // ok, bad, single
    std::vector<std::pair<uint32_t, uint32_t>> parts;
    std::string log;
};

inline std::string PackageDir()
{
    // A non-empty environment variable wins over the macro of the same name, which is fixed at
    // build time.
    const char* env = std::getenv("SUITE_FIXTURE_DIR");
    return std::string(env != nullptr && *env ? env : SUITE_FIXTURE_DIR) + "/upgrade_packages";
}

inline std::map<std::string, PackageFile> Manifest()
{
    std::map<std::string, PackageFile> m;
    std::ifstream f(PackageDir() + "/manifest.txt");
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string name, kind, rest;
        s >> name >> kind;
        // Skipping the blanks first makes rest begin at its text. For "a ok 0:10,10:20" rest is
        // "0:10,10:20", which gives the pairs (0, 10) and (10, 20). For other kinds the whole
        // rest, blanks included, is the log text.
        std::getline(s >> std::ws, rest);
        PackageFile p;
        p.kind = kind;
        if (kind == "ok") {
            std::istringstream parts(rest);
            std::string one;
            while (std::getline(parts, one, ',')) {
                const size_t colon = one.find(':');
                p.parts.emplace_back(uint32_t(std::stoul(one.substr(0, colon))),
                                     uint32_t(std::stoul(one.substr(colon + 1))));
            }
        } else {
            p.log = rest;
        }
        // A name that occurs twice keeps its last line. If the manifest cannot be opened the loop
        // never runs and the map is empty.
        m[name] = p;
    }
    return m;
}

class UpgradeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dev = std::make_unique<simdev::Device>(Options());
        m_user = usertest::LoginUser("127.0.0.2", m_dev->TcpPort());
        ASSERT_GE(m_user, 0);
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/flk-upgrade-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override
    {
        // The network environment is global and would otherwise carry over into the next test.
        GetGlobalCtrl()->SetNetworkEnvironment(0);
        // The user is removed while the device still exists, because m_dev is destroyed only after
        // TearDown.
        GetUserCtrl()->DelUser(m_user);
        std::string cmd = "rm -rf '" + m_dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static simdev::DeviceOptions Options()
    {
        simdev::DeviceOptions o = logintest::Options("base old\n" + std::string(usertest::kAccount));
        o.maxConnections = 4096;
        return o;
    }
    std::string Write(const char* name, const simdev::Bytes& b)
    {
        const std::string path = m_dir + "/" + name;
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        return path;
    }
    // The upgrade link the device saw, once it began (index in order of links).
    simdev::UpgradeReceiver::Result Link(size_t i = 0)
    {
        simdev::UpgradeReceiver::Result r;
        EXPECT_TRUE(usertest::WaitUntil([&] { return m_dev->Upgrades().size() > i; }, 20000));
        // One copy of the list serves both the size check and the access. When the wait has
        // failed, the default result is returned, as the expectation above does not stop the
        // function.
        std::vector<simdev::UpgradeReceiver::Result> all = m_dev->Upgrades();
        return all.size() > i ? all[i] : r;
    }
    bool WaitBytes(uint64_t n, size_t i = 0, int ms = 20000)
    {
        return usertest::WaitUntil(
            [&] {
                std::vector<simdev::UpgradeReceiver::Result> all = m_dev->Upgrades();
                // The 4 prefix bytes count towards n once they were seen: 996 firmware bytes with
                // the prefix satisfy a wait for 1000.
                return all.size() > i && all[i].firmwareBytes + (all[i].prefixSeen ? 4 : 0) >= n;
            },
            ms);
    }
    simdev::Bytes LastBody(uint32_t command)
    {
        simdev::Bytes body;
        for (const simdev::Request& r : m_dev->GetRecorder().Requests()) {
            if (r.head.command == command) {
                // Later matches overwrite earlier ones, so the last body remains. It is empty if
                // the command was never seen.
                body = r.body;
            }
        }
        return body;
    }
    size_t CountRequests(uint32_t command)
    {
        size_t n = 0;
        for (const simdev::Request& r : m_dev->GetRecorder().Requests()) {
            n += r.head.command == command;
        }
        return n;
    }

    std::unique_ptr<simdev::Device> m_dev;
    int32_t m_user = -1;
    std::string m_dir;
};

}  // namespace upgradetest
