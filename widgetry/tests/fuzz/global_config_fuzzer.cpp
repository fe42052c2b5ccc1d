// Fuzz target: GlobalConfig.xml, the settings all programs share, read from a
// file of the input's bytes in a folder of this process.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "globalcfghelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString dir = [] {
        QString d = QDir::tempPath() + "/global_config_fuzz_" + QString::number(getpid());
        QDir().mkpath(d);
        // libFuzzer ends by exit(): the folder goes with the process.
        std::atexit([] { QDir(QDir::tempPath() + "/global_config_fuzz_" + QString::number(getpid())).removeRecursively(); });
        return d;
    }();
    const QString path = dir + "/GlobalConfig.xml";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    f.write(reinterpret_cast<const char*>(data), qint64(size));
    f.close();
    AllGlobalConfig config{2};
    GlobalCfgHelper helper;
    helper.ReadConfigFile(path, &config);
    QFile::remove(path + ".bak");
    return 0;
}
