// Where component libraries are loaded from: a set path (written with
// backslashes), Farlink's own folder, the system's search order, or nowhere.
// This program lives in a folder of its own with tiny probe libraries beside
// it (see CMakeLists.txt), so its folder stands for Farlink's.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "base/globalcontrol/GlobalCtrl.h"
#include "LogCapture.h"
#include "base/sdklog/LogModule.h"

namespace {

std::string OwnFolder()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    std::string s(path);
    return s.substr(0, s.rfind('/') + 1);
}

std::string Where(void* handle)
{
    if (handle == nullptr) {
        return "(not loaded)";
    }
    auto fn = reinterpret_cast<const char* (*)()>(dlsym(handle, "component_probe_where"));
    return fn != nullptr ? fn() : "(no probe)";
}

}  // namespace

TEST(ComponentLoading, SetPathThenOwnFolderThenSearchOrder)
{
    GlobalCtrl* g = GetGlobalCtrl();
    const std::string own = OwnFolder();
    flktest::LogCapture log;

    // A set path, written the Windows way: backslashes become slashes and it wins
    // over the copy in Farlink's folder.
    std::string set = own + "set/libRemuxlib.so";
    for (char& c : set) {
        if (c == '/') {
            c = '\\';
        }
    }
    ASSERT_EQ(0, g->SetRemuxlibPath(set.c_str()));
    EXPECT_EQ(own + "set/libRemuxlib.so", g->GetRemuxlibPath());
    void* h = g->LoadComponentLib(COMPONENT_REMUXLIB);
    EXPECT_EQ("set path", Where(h));
    if (h != nullptr) {
        dlclose(h);
    }

    // A path without a folder: Farlink's own folder first.
    ASSERT_EQ(0, g->SetRemuxlibPath("libRemuxlib.so"));
    h = g->LoadComponentLib(COMPONENT_REMUXLIB);
    EXPECT_EQ("own folder", Where(h));
    if (h != nullptr) {
        dlclose(h);
    }
    h = g->LoadComponentLib(COMPONENT_FLOWGUARD);
    EXPECT_EQ("own folder", Where(h));
    if (h != nullptr) {
        dlclose(h);
    }

    // A set path that leads nowhere gives null; nothing else is tried.
    ASSERT_EQ(0, g->SetRemuxlibPath((own + "nowhere/libRemuxlib.so").c_str()));
    EXPECT_EQ(nullptr, g->LoadComponentLib(COMPONENT_REMUXLIB));
    g->SetRemuxlibPath("libRemuxlib.so");

    // Missing everywhere: null, with a system error and the loader's words for the caller's log.
    errno = 0;
    EXPECT_EQ(nullptr, g->LoadComponentLib(COMPONENT_BOXLINK));
    EXPECT_NE(0, errno);
    const char* why = dlerror();
    ASSERT_NE(nullptr, why);
    EXPECT_NE(nullptr, std::strstr(why, "libBoxlink.so")) << why;
    // Intervox sits only in a folder that the system search does not know here.
    EXPECT_EQ(nullptr, g->LoadComponentLib(COMPONENT_INTERVOX));

    std::string lines = log.Finish();
    EXPECT_NE(std::string::npos,
              lines.find("GlobalCtrl need to load [libRemuxlib.so] by the set path [" + own + "set/libRemuxlib.so]"))
        << lines;
    EXPECT_NE(std::string::npos, lines.find("GlobalCtrl load [libFlowguard.so] with sdk path success and get handle[0x"));
    EXPECT_NE(std::string::npos, lines.find("GlobalCtrl load [libBoxlink.so] with sdk path failed and get handle[0]"));
}

TEST(ComponentLoading, BareNameThroughTheSystemSearchPath)
{
    if (std::getenv("FLK_COMPONENT_CHILD") == nullptr) {
        // LD_LIBRARY_PATH is read when a process starts: run this case again in a child.
        pid_t pid = fork();
        if (pid == 0) {
            setenv("LD_LIBRARY_PATH", (OwnFolder() + "searchpath").c_str(), 1);
            setenv("FLK_COMPONENT_CHILD", "1", 1);
            execl("/proc/self/exe", "child", "--gtest_filter=ComponentLoading.BareNameThroughTheSystemSearchPath",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
        return;
    }
    GlobalCtrl* g = GetGlobalCtrl();
    void* h = g->LoadComponentLib(COMPONENT_INTERVOX);
    EXPECT_EQ("search path", Where(h));
    if (h != nullptr) {
        dlclose(h);
    }
    // The copy in Farlink's folder still comes before the search path.
    h = g->LoadComponentLib(COMPONENT_FLOWGUARD);
    EXPECT_EQ("own folder", Where(h));
    if (h != nullptr) {
        dlclose(h);
    }
}
