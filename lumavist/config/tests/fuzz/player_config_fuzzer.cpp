// Fuzz target: PlayerConfig.xml (the player's settings and its persisted play
// list, sealed stream keys included) read from a file of the input's bytes.
// The store's own files (the ".bak" of an unreadable file, the per-user key)
// stay in a folder of this process.
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "playerconfig.h"

namespace {
QString g_path;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QString dir = QDir::tempPath() + "/player_config_fuzz_" + QString::number(getpid());
    QDir().mkpath(dir);
    // libFuzzer ends by exit(): the folder, the key in it too, goes with the process.
    std::atexit([] { QDir(QFileInfo(g_path).path()).removeRecursively(); });
    setenv("XDG_CONFIG_HOME", dir.toLocal8Bit().constData(), 1);
    g_path = dir + "/PlayerConfig.xml";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (g_path.isEmpty())
        LLVMFuzzerInitialize(nullptr, nullptr);
    QFile f(g_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    f.write(reinterpret_cast<const char*>(data), qint64(size));
    f.close();
    PlayerConfigInfo info;
    PlayerConfigInfo::SetDefaults(&info, QDir::tempPath());
    CPlayerConfig config;
    config.ReadConfigFile(g_path, &info);
    QFile::remove(g_path + ".bak");
    return 0;
}
