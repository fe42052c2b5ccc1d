/*
 * Keeps one number, the Type attribute of a Language element under a GlobalConfig root, in a small
 * XML file. Reading and the check before a write share ParseFile, which loads the whole file and
 * reports any trouble as false. StartLanguage builds on the reader and tries two folders before it
 * asks the system.
 */
#include "globalcfghelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <tinyxml.h>

#include "SysLang.h"
#include "debuglog.h"
#include "playhelper.h"
#include "../platform/xmlparse/XmlParsePadded.h"

namespace {

// The guarded parser returns a reason when it refuses the bytes and null otherwise; TinyXML's own
// errors are checked separately at the end.
bool ParseFile(const QString& path, TiXmlDocument& doc) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  if (const char* refused = ParseXmlGuarded(doc, bytes.constData(), size_t(bytes.size()), TIXML_ENCODING_UTF8)) {
    widgetry::DebugLine(QStringLiteral("GlobalCfgHelper: %1 not read: %2").arg(path, QString::fromLatin1(refused)));
    return false;
  }
  return !doc.Error();
}

}  // namespace

GlobalCfgHelper::GlobalCfgHelper() = default;
GlobalCfgHelper::~GlobalCfgHelper() = default;

bool GlobalCfgHelper::ReadConfigFile(QString path, AllGlobalConfig* config) {
  if (!config || path.isEmpty()) return false;
  TiXmlDocument doc;
  if (!ParseFile(path, doc)) return false;
  TiXmlElement* root = doc.RootElement();
  if (!root || root->ValueStr() != "GlobalConfig") return false;
  TiXmlElement* lang = root->FirstChildElement("Language");
  // Read into a local first, so a missing or non-numeric attribute leaves the caller's record
  // alone.
  int type = 0;
  if (!lang || lang->QueryIntAttribute("Type", &type) != TIXML_SUCCESS) return false;
  config->nLanguageType = type;
  return true;
}

bool GlobalCfgHelper::WriteConfigFile(QString path, AllGlobalConfig* config) {
  if (!config || path.isEmpty()) return false;

  if (QFile::exists(path)) {
    TiXmlDocument old;
    if (!ParseFile(path, old)) {
      const QString backup = path + QStringLiteral(".bak");
      // QFile::copy refuses to overwrite, so an older backup has to go first.
      QFile::remove(backup);
      const bool kept = QFile::copy(path, backup);
      widgetry::DebugLine(QStringLiteral("GlobalCfgHelper::WriteConfigFile() unreadable %1, %2")
                              .arg(path, kept ? QStringLiteral("kept as ") + backup
                                              : QStringLiteral("backup failed")));
    }
  }

  TiXmlDocument doc;
  // LinkEndChild takes ownership, so the document frees these nodes. The tree is built from
  // nothing: other content of the old file is not carried over.
  doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
  auto* root = new TiXmlElement("GlobalConfig");
  doc.LinkEndChild(root);
  auto* lang = new TiXmlElement("Language");
  lang->SetAttribute("Type", config->nLanguageType);
  root->LinkEndChild(lang);
  TiXmlPrinter printer;
  printer.SetIndent("  ");
  doc.Accept(&printer);

  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) {
    widgetry::DebugLine(QStringLiteral("GlobalCfgHelper::WriteConfigFile() cannot write %1").arg(path));
    return false;
  }
  const QByteArray text(printer.CStr(), static_cast<int>(printer.Size()));
  if (out.write(text) != text.size()) {
    // Drops the temporary file, so the old settings survive a short write.
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

QString GlobalCfgHelper::SuiteConfigFolder() {
  QString base = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
  // The XDG rules call for an absolute path, so a relative value counts as unset.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/Lumavist");
}

LANGUAGETYPE GlobalCfgHelper::StartLanguage() {
  const QString name = QStringLiteral("GlobalConfig.xml");
  AllGlobalConfig config{2};
  GlobalCfgHelper helper;
  // The || stops at the first file that reads well, so the program's own folder wins over the
  // suite's.
  if (helper.ReadConfigFile(CPlayHelper::LinkFolderAndFileName(QCoreApplication::applicationDirPath(), name),
                            &config) ||
      helper.ReadConfigFile(CPlayHelper::LinkFolderAndFileName(SuiteConfigFolder(), name), &config))
    return config.nLanguageType;
  return Suite_GetSystemDefaultLangID() == 2052 ? 1 : 2;
}
