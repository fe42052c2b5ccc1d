#include "languageparser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstring>
#include <mutex>
#include <new>
#include <tinyxml.h>

#include "debuglog.h"
#include "../platform/xmlparse/XmlParsePadded.h"

std::atomic<CLanguageParser*> CLanguageParser::m_pInstance{nullptr};

namespace {

std::mutex& InstanceMutex() {
  static std::mutex m;
  return m;
}

// The instance exists from the moment the library is loaded, so no render
// thread ever races the GUI thread into creating it.
struct EagerInstance {
  EagerInstance() { CLanguageParser::GetInstance(); }
} g_eagerInstance;

}  // namespace

CLanguageParser::CLanguageParser() : m_nLanguageType(0), m_pDoc(nullptr) {}

CLanguageParser::~CLanguageParser() { delete m_pDoc; }

CLanguageParser* CLanguageParser::GetInstance() {
  CLanguageParser* p = m_pInstance.load(std::memory_order_acquire);
  if (p) return p;
  std::lock_guard<std::mutex> lock(InstanceMutex());
  p = m_pInstance.load(std::memory_order_relaxed);
  if (!p) {
    p = new (std::nothrow) CLanguageParser();
    m_pInstance.store(p, std::memory_order_release);
  }
  return p;
}

bool CLanguageParser::DeleteInstance() {
  std::lock_guard<std::mutex> lock(InstanceMutex());
  delete m_pInstance.exchange(nullptr, std::memory_order_acq_rel);
  return true;
}

bool CLanguageParser::LoadStringFile(int type) {
  if (type == m_nLanguageType.load()) return true;

  const QString name = type == 1 ? QStringLiteral("Language_zh_chs.xml")
                                 : QStringLiteral("Language_en.xml");
  QString source = QStringLiteral(":/LanguageXML/") + name;
  if (!QFile::exists(source)) {
    source = QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) +
             QDir::separator() + QStringLiteral("languages") + QDir::separator() + name;
  }

  delete m_pDoc;
  m_pDoc = new (std::nothrow) TiXmlDocument();
  if (!m_pDoc) {
    m_nLanguageType.store(0);
    return false;
  }

  QByteArray bytes;
  QFile file(source);
  bool ok = file.open(QIODevice::ReadOnly);
  if (ok) {
    bytes = file.readAll();
    ok = SaveXMLToTempPath(source, bytes.data(), static_cast<unsigned long>(bytes.size()));
  }
  if (ok) {
    if (const char* refused =
            ParseXmlGuarded(*m_pDoc, bytes.constData(), size_t(bytes.size()), TIXML_DEFAULT_ENCODING)) {
      widgetry::DebugLine(QStringLiteral("CLanguageParser::LoadStringFile() %1 not read: %2")
                              .arg(source, QString::fromLatin1(refused)));
    }
    ok = !m_pDoc->Error();
  }
  if (!ok) {
    widgetry::DebugLine(QStringLiteral("CLanguageParser::LoadStringFile() LoadFile fail"));
    delete m_pDoc;
    m_pDoc = nullptr;
    m_nLanguageType.store(0);
    return false;
  }
  m_nLanguageType.store(type);
  return true;
}

bool CLanguageParser::FindString(const char* key, QString& out, QString defaultText) {
  CLanguageParser* p = GetInstance();
  if (!p) return false;
  return p->FindSingleString(key, out, defaultText);
}

bool CLanguageParser::FindSingleString(const char* key, QString& out, QString defaultText) {
  if (!key || !m_pDoc) {
    out = defaultText;
    return false;
  }
  TiXmlElement* root = m_pDoc->FirstChildElement();
  if (!root) {
    out = defaultText;
    widgetry::DebugLine(
        QStringLiteral("CLanguageParser::FindString() return false 2 doc.RootElement() Fail"));
    return false;
  }
  for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (e->ValueStr() != "String") continue;
    const char* k = e->Attribute("Key");
    if (!k || std::strcmp(k, key) != 0) continue;
    const char* text = e->GetText();
    out = text ? QString::fromUtf8(text) : QString();
    return true;
  }
  out = defaultText;
  widgetry::DebugLine(QStringLiteral("CLanguageParser::FindString() return false 3"));
  return false;
}

int CLanguageParser::CurrentLanguageType() {
  CLanguageParser* p = m_pInstance.load(std::memory_order_acquire);
  return p ? p->m_nLanguageType.load() : 0;
}

QString CLanguageParser::CurrentLanguageTypeStr() {
  return CurrentLanguageType() == 1 ? QStringLiteral("WenQuanYi Zen Hei")
                                    : QStringLiteral("DejaVu Sans");
}

bool CLanguageParser::SaveXMLToTempPath(QString path, void* data, unsigned long length) {
  return !path.isEmpty() && data != nullptr && length != 0;
}
