// Settings files damaged in the two ways that once made the programs die at
// every start: elements nested 40,000 deep, and a file of 50 MB. Both are
// well-formed and name a language (1) before the damage, so a program that
// comes up with its defaults did not take anything from the file.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

enum class SettingsDamage { Deep, Huge };

inline const char* SettingsDamageName(SettingsDamage d) { return d == SettingsDamage::Deep ? "40,000 deep" : "50 MB"; }

// The line a program logs when it refuses such a file names one of these.
inline bool LogNamesTheRefusal(const QString& log, SettingsDamage d) {
  return log.contains(d == SettingsDamage::Deep ? QStringLiteral("nest deeper than 256 levels")
                                                : QStringLiteral("larger than 16 MiB"));
}

inline bool WriteDamagedSettings(const QString& path, const QByteArray& head, const QByteArray& tail,
                                 SettingsDamage d) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  bool ok = f.write(head) == head.size();
  if (d == SettingsDamage::Deep) {
    ok = ok && f.write(QByteArray("<a>").repeated(40000)) == 120000 &&
         f.write(QByteArray("</a>").repeated(40000)) == 160000;
  } else {
    const QByteArray chunk(1 << 20, 'x');
    ok = ok && f.write("<Pad>") == 5;
    for (int i = 0; ok && i < 50; ++i) ok = f.write(chunk) == chunk.size();
    ok = ok && f.write("</Pad>") == 6;
  }
  return ok && f.write(tail) == tail.size() && f.flush();
}

inline bool WriteDamagedGlobalConfig(const QString& path, SettingsDamage d) {
  return WriteDamagedSettings(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalConfig>\n  <Language Type=\"1\" />\n",
                              "</GlobalConfig>\n", d);
}

inline bool WriteDamagedPlayerConfig(const QString& path, SettingsDamage d) {
  return WriteDamagedSettings(path,
                              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Config>\n<PlayerSetting><Common>"
                              "<Language>1</Language></Common></PlayerSetting>\n",
                              "</Config>\n", d);
}
