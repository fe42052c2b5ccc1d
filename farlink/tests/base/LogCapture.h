// The SDK log lines of a block of work, read back from a file target in a
// folder of its own.
#pragma once

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>

#include "base/sdklog/LogModule.h"

namespace flktest {

class LogCapture {
public:
    LogCapture()
    {
        char tmpl[] = "/tmp/flklogcapXXXXXX";
        m_dir = mkdtemp(tmpl);
        GetLogModule()->InitLogModule();
        GetLogModule()->SetLogLevel(3);
        GetLogModule()->OpenLogTarget(CLogModule::kFile, m_dir.c_str(), 0, 1);
    }
    ~LogCapture() { std::system(("rm -rf '" + m_dir + "'").c_str()); }

    // Closes the file target (the last one: the queue is drained) and reads it.
    std::string Finish()
    {
        GetLogModule()->CloseLogTarget(CLogModule::kFile);
        std::string all;
        if (DIR* d = opendir(m_dir.c_str())) {
            while (dirent* e = readdir(d)) {
                if (e->d_name[0] != '.') {
                    std::ifstream in(m_dir + "/" + e->d_name);
                    std::stringstream s;
                    s << in.rdbuf();
                    all += s.str();
                }
            }
            closedir(d);
        }
        return all;
    }

private:
    std::string m_dir;
};

}  // namespace flktest
