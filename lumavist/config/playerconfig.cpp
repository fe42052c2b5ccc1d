#include "playerconfig.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextCodec>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tinyxml.h>

#include <QDebug>
#include "keyprotect.h"
#include "../../platform/xmlparse/XmlParsePadded.h"

namespace {

// Element order of the hot keys in the file, as record slots.
const int kHotKeyFileOrder[HOTKEY_COUNT] = {
    HOTKEY_OPENFILES,    HOTKEY_OPENFOLDER,    HOTKEY_OPENURL,   HOTKEY_PLAYORPAUSE,      HOTKEY_STOP,
    HOTKEY_FRAMEFORWARD, HOTKEY_FRAMEBACKWARD, HOTKEY_FAST,      HOTKEY_SLOW,             HOTKEY_RESTORESPEED,
    HOTKEY_VOLUMEUP,     HOTKEY_VOLUMEDOWN,    HOTKEY_FISHEYEEXPANSION, HOTKEY_GOTOBEGIN, HOTKEY_GOTOEND,
    HOTKEY_CAPPIC,       HOTKEY_FULLSCREEN,    HOTKEY_REPEATAB,  HOTKEY_EXIT};

// Files are UTF-8; files of older writers hold their texts in GB18030.
QString DecodeText(const char* text) {
  if (!text) return QString();
  const int n = static_cast<int>(std::strlen(text));
  QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
  QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
  const QString s = utf8->toUnicode(text, n, &state);
  if (state.invalidChars == 0 && state.remainingChars == 0) return s;
  if (QTextCodec* gb = QTextCodec::codecForName("GB18030")) return gb->toUnicode(text, n);
  return s;
}

bool ReadInt(TiXmlElement* e, int* out) {
  const char* text = e->GetText();
  if (!text) return false;  // an empty element leaves the field as it was
  *out = std::atoi(text);
  return true;
}

bool ReadFlag(TiXmlElement* e, bool* out) {
  int v = 0;
  if (!ReadInt(e, &v)) return false;
  *out = v != 0;
  return true;
}

QString ReadKey(TiXmlElement* e) {
  const char* text = e->GetText();
  const char* prot = e->Attribute("Protected");
  if (prot && std::atoi(prot) == 1) {
    QByteArray plain;
    if (!text || !keyprotect::Unprotect(QByteArray::fromBase64(QByteArray(text)), &plain)) {
      qDebug().noquote() << (QStringLiteral("CPlayerConfig::ReadPlaylistFiles() a stream key cannot be unprotected"));
      return QString();
    }
    return QString::fromUtf8(plain);
  }
  return DecodeText(text);
}

// TinyXML condenses runs of blanks by default; paths must come back whole.
class KeepWhiteSpace {
 public:
  KeepWhiteSpace() : m_bOld(TiXmlBase::IsWhiteSpaceCondensed()) { TiXmlBase::SetCondenseWhiteSpace(false); }
  ~KeepWhiteSpace() { TiXmlBase::SetCondenseWhiteSpace(m_bOld); }

 private:
  bool m_bOld;
};

void KeepBackup(const QString& path, const char* refused) {
  const QString backup = path + QStringLiteral(".bak");
  QFile::remove(backup);
  const bool kept = QFile::copy(path, backup);
  const QString why = refused ? QStringLiteral(" (%1)").arg(QString::fromLatin1(refused)) : QString();
  qDebug().noquote() << (QStringLiteral("CPlayerConfig::ReadConfigFile() cannot parse %1%2, %3")
                          .arg(path, why, kept ? QStringLiteral("kept as ") + backup : QStringLiteral("backup failed")));
}

}  // namespace

void PlayerConfigInfo::SetDefaults(PlayerConfigInfo* info, const QString& programFolder) {
  if (!info) return;
  *info = PlayerConfigInfo();
  std::memcpy(info->nHotKeys, kDefaultHotKeys, sizeof(kDefaultHotKeys));
  info->strCapPicFolder = QDir::toNativeSeparators(programFolder + QStringLiteral("/Screenshot/"));
}

CPlayerConfig::CPlayerConfig() = default;
CPlayerConfig::~CPlayerConfig() = default;

const char* CPlayerConfig::HotKeyName(int slot) {
  return slot >= 0 && slot < HOTKEY_COUNT ? kHotKeySlotNames[slot] : nullptr;
}

bool CPlayerConfig::ReadConfigFile(QString path, PlayerConfigInfo* info) {
  if (path.isEmpty() || !info) return false;
  path = QDir::toNativeSeparators(path);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  file.close();
  if (bytes.isEmpty()) return false;

  TiXmlDocument doc;
  const char* refused;
  {
    KeepWhiteSpace keep;
    // Bytes as they stand: the texts are decoded here, not by TinyXML.
    refused = ParseXmlGuarded(doc, bytes.constData(), size_t(bytes.size()), TIXML_ENCODING_LEGACY);
  }
  TiXmlElement* root = doc.Error() ? nullptr : doc.FirstChildElement();
  if (!root) {
    KeepBackup(path, refused);
    return false;
  }
  for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (e->ValueStr() == "PlayerSetting")
      ReadPlayerSetting(e, info);
    else if (e->ValueStr() == "PlaylistFiles")
      ReadPlaylistFiles(e, info);
  }
  return true;
}

bool CPlayerConfig::ReadPlayerSetting(TiXmlElement* setting, PlayerConfigInfo* info) {
  if (!setting || !info) return false;
  for (TiXmlElement* sec = setting->FirstChildElement(); sec; sec = sec->NextSiblingElement()) {
    const std::string& section = sec->ValueStr();
    for (TiXmlElement* e = sec->FirstChildElement(); e; e = e->NextSiblingElement()) {
      const std::string& n = e->ValueStr();
      if (section == "Common") {
        if (n == "Language") ReadInt(e, &info->nLanguage);
        else if (n == "PlayLocateMode") ReadInt(e, &info->nPlayLocateMode);
        else if (n == "ExitKeepPlaylistFiles") ReadFlag(e, &info->bExitKeepPlaylistFiles);
        else if (n == "KeepPlayProgress") ReadFlag(e, &info->bKeepPlayProgress);
        else if (n == "AutoAddSimilarFileName") ReadFlag(e, &info->bAutoAddSimilarFileName);
      } else if (section == "HotKeys") {
        for (int slot = 0; slot < HOTKEY_COUNT; ++slot)
          if (n == kHotKeySlotNames[slot]) ReadInt(e, &info->nHotKeys[slot]);
      } else if (section == "CapPic") {
        if (n == "CapPicFolder") info->strCapPicFolder = DecodeText(e->GetText());
        else if (n == "CapPicSaveType") ReadInt(e, &info->nCapPicSaveType);
        else if (n == "ConCapPicMode") ReadInt(e, &info->nConCapPicMode);
        else if (n == "ConCapPicGap") ReadInt(e, &info->nConCapPicGap);
        else if (n == "MaxConCapPicNum") ReadInt(e, &info->nMaxConCapPicNum);
      }
    }
  }
  return true;
}

bool CPlayerConfig::ReadPlaylistFiles(TiXmlElement* files, PlayerConfigInfo* info) {
  if (!files || !info) return false;
  for (TiXmlElement* item = files->FirstChildElement(); item; item = item->NextSiblingElement()) {
    if (item->ValueStr() != "Item") continue;
    PlaylistFileItem entry;
    for (TiXmlElement* e = item->FirstChildElement(); e; e = e->NextSiblingElement()) {
      const std::string& n = e->ValueStr();
      if (n == "MediaType") ReadInt(e, &entry.nMediaType);
      else if (n == "FilePath") entry.strFilePath = DecodeText(e->GetText());
      else if (n == "IsEncrypt") ReadFlag(e, &entry.bIsEncrypt);
      else if (n == "DecryptKey") entry.strDecryptKey = ReadKey(e);
      else if (n == "TransmitMode") ReadInt(e, &entry.nTransmitMode);
      else if (n == "Port") ReadInt(e, &entry.nPort);
      else if (n == "FilePlayProgress") ReadInt(e, &entry.nFilePlayProgress);
    }
    if (!entry.strFilePath.isEmpty()) info->listPlaylistFiles.append(entry);
  }
  return true;
}

TiXmlElement* CPlayerConfig::NewTextElement(const char* name, const QString& text) {
  if (!name || !*name) return nullptr;
  auto* e = new TiXmlElement(name);
  if (!text.isEmpty()) {
    const QByteArray bytes = text.toUtf8();
    auto* t = new TiXmlText(bytes.constData());
    // The printer passes "&#x" through unescaped, which would read back as a
    // character reference; such texts go out as CDATA.
    if (bytes.contains("&#x") && !bytes.contains("]]>")) t->SetCDATA(true);
    e->LinkEndChild(t);
  }
  return e;
}

TiXmlElement* CPlayerConfig::NewIntElement(const char* name, int value) {
  if (!name || !*name) return nullptr;
  auto* e = new TiXmlElement(name);
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%d", value);
  e->LinkEndChild(new TiXmlText(buf));
  return e;
}

bool CPlayerConfig::WritePlayerSetting(TiXmlElement* setting, PlayerConfigInfo* info) {
  if (!setting || !info) return false;
  auto add = [](TiXmlElement* parent, TiXmlElement* child) {
    if (!child) return false;
    parent->LinkEndChild(child);
    return true;
  };
  auto* common = new TiXmlElement("Common");
  setting->LinkEndChild(common);
  if (!add(common, NewIntElement("Language", info->nLanguage)) ||
      !add(common, NewIntElement("PlayLocateMode", info->nPlayLocateMode)) ||
      !add(common, NewIntElement("ExitKeepPlaylistFiles", info->bExitKeepPlaylistFiles ? 1 : 0)) ||
      !add(common, NewIntElement("KeepPlayProgress", info->bKeepPlayProgress ? 1 : 0)) ||
      !add(common, NewIntElement("AutoAddSimilarFileName", info->bAutoAddSimilarFileName ? 1 : 0)))
    return false;
  auto* keys = new TiXmlElement("HotKeys");
  setting->LinkEndChild(keys);
  for (int slot : kHotKeyFileOrder)
    if (!add(keys, NewIntElement(kHotKeySlotNames[slot], info->nHotKeys[slot]))) return false;
  auto* cap = new TiXmlElement("CapPic");
  setting->LinkEndChild(cap);
  return add(cap, NewTextElement("CapPicFolder", info->strCapPicFolder)) &&
         add(cap, NewIntElement("CapPicSaveType", info->nCapPicSaveType)) &&
         add(cap, NewIntElement("ConCapPicMode", info->nConCapPicMode)) &&
         add(cap, NewIntElement("ConCapPicGap", info->nConCapPicGap)) &&
         add(cap, NewIntElement("MaxConCapPicNum", info->nMaxConCapPicNum));
}

bool CPlayerConfig::WritePlaylistFiles(TiXmlElement* files, PlayerConfigInfo* info) {
  if (!files || !info) return false;
  for (const PlaylistFileItem& entry : info->listPlaylistFiles) {
    auto* item = new TiXmlElement("Item");
    files->LinkEndChild(item);
    TiXmlElement* key = NewTextElement("DecryptKey", QString());
    if (!key) return false;
    if (!entry.strDecryptKey.isEmpty()) {
      const QByteArray blob = keyprotect::Protect(entry.strDecryptKey.toUtf8());
      if (blob.isEmpty()) {
        // Never in the clear: without protection the key is not kept.
        qDebug().noquote() << (QStringLiteral("CPlayerConfig::WritePlaylistFiles() a stream key cannot be protected"));
      } else {
        key->LinkEndChild(new TiXmlText(blob.toBase64().constData()));
        key->SetAttribute("Protected", 1);
      }
    }
    TiXmlElement* parts[] = {NewIntElement("MediaType", entry.nMediaType),
                             NewTextElement("FilePath", entry.strFilePath),
                             NewIntElement("IsEncrypt", entry.bIsEncrypt ? 1 : 0),
                             key,
                             NewIntElement("TransmitMode", entry.nTransmitMode),
                             NewIntElement("Port", entry.nPort),
                             NewIntElement("FilePlayProgress", entry.nFilePlayProgress)};
    for (TiXmlElement* p : parts) {
      if (!p) return false;
      item->LinkEndChild(p);
    }
  }
  return true;
}

bool CPlayerConfig::WriteConfigFile(QString path, PlayerConfigInfo* info) {
  if (path.isEmpty() || !info) return false;
  path = QDir::toNativeSeparators(path);

  TiXmlDocument doc;
  doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
  auto* root = new TiXmlElement("Config");
  doc.LinkEndChild(root);
  auto* setting = new TiXmlElement("PlayerSetting");
  root->LinkEndChild(setting);
  if (!WritePlayerSetting(setting, info)) return false;
  auto* files = new TiXmlElement("PlaylistFiles");
  root->LinkEndChild(files);
  if (!WritePlaylistFiles(files, info)) return false;

  TiXmlPrinter printer;
  printer.SetIndent("    ");
  doc.Accept(&printer);
  const QByteArray text(printer.CStr(), static_cast<int>(printer.Size()));

  // A temporary file renamed over the old one: a failed write keeps it.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) {
    qDebug().noquote() << (QStringLiteral("CPlayerConfig::WriteConfigFile() cannot write %1").arg(path));
    return false;
  }
  if (out.write(text) != text.size()) {
    out.cancelWriting();
    return false;
  }
  return out.commit();
}
