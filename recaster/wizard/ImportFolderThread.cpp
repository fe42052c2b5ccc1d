/*
 * Runs one folder walk on a worker thread: run() resets the results, creates the session and
 * player if needed, and lets ImportFolder hand each file to ProbeFile, which decides whether it is
 * kept. The folder and limit must be set before StartImport. The counters and stop flag are
 * atomic, so they can be used during a walk; the item list has no lock and belongs to the worker
 * until the walk ends.
 */
#include "ImportFolderThread.h"

#include <QDir>
#include <QDirIterator>
#include <cstring>
#include <new>

#include "ConvertHelpers.h"
#include "ConvertSession.h"
#include "FileConvertTask.h"
#include "SourceProbe.h"

ImportFolderThread::ImportFolderThread() : QThread(nullptr) {}

ImportFolderThread::~ImportFolderThread() {
  // The worker must have ended before the session and player it uses are deleted.
  StopImport();
  delete m_pSession;
  delete m_pPlayer;
}

void ImportFolderThread::SetImportParam(const QString& folder, int32_t nMaxItemNum) {
  m_strFolder = folder;
  m_nMaxItemNum = nMaxItemNum;
}

void ImportFolderThread::StartImport() {
  m_bStop = false;
  if (!isRunning()) start(QThread::InheritPriority);
}

// wait() also returns true at once when no walk was started.
bool ImportFolderThread::StopImport() {
  m_bStop = true;
  return wait();
}

void ImportFolderThread::GetFileNum(int32_t* pValid, int32_t* pTotal) const {
  if (pValid) *pValid = m_nValid;
  if (pTotal) *pTotal = m_nTotal;
}

void ImportFolderThread::GetItemList(std::vector<ITEM_INFO>* pItems) const {
  if (pItems) *pItems = m_vecItems;
}

void ImportFolderThread::run() {
  m_vecItems.clear();
  m_nValid = 0;
  m_nTotal = 0;
  // Created on the worker by the first walk and kept for later ones; if either allocation fails,
  // the walk is skipped.
  if (!m_pSession) m_pSession = new (std::nothrow) CConvertSession;
  if (m_pSession && !m_pPlayer) m_pPlayer = new (std::nothrow) CFileConvertTask;
  bool full = true;
  // Every walk the page did not stop ends with the signal, so that the page
  // always stops its poll and gives the source button back.
  if (m_pSession && m_pPlayer && !ImportFolder(QString(m_strFolder), &full)) return;
  if (m_bStop) return;
  emit SigImportFinished(full);
}

bool ImportFolderThread::ImportFolder(const QString& folder, bool* pFull) {
  *pFull = true;
  if (!QDir(folder).exists()) return true;  // an empty walk
  QDirIterator it(folder, QStringList{QStringLiteral("*.*")},
                  QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  bool limitReached = false;
  while (it.hasNext()) {
    it.next();
    if (m_bStop) return false;
    if (limitReached) {
      // A further file follows the last one taken: the list is full.
      *pFull = false;
      break;
    }
    ++m_nTotal;
    ITEM_INFO item;
    if (!ProbeFile(it.fileInfo().absoluteFilePath(), &item)) continue;
    ++m_nValid;
    m_vecItems.push_back(item);
    // The unsigned comparison turns a limit of -1 into 4294967295, in effect no limit.
    if (static_cast<uint32_t>(m_nValid.load()) >= static_cast<uint32_t>(m_nMaxItemNum)) limitReached = true;
  }
  return true;
}

bool ImportFolderThread::ProbeFile(const QString& path, ITEM_INFO* pItem) {
  std::memset(pItem, 0, sizeof *pItem);
  CopyFieldText(pItem->szSrcPath, QDir::toNativeSeparators(path).toLocal8Bit().constData());
  CopyFieldText(pItem->szSrcName, GetFileNameOfPath(QString::fromLocal8Bit(pItem->szSrcPath)).toLocal8Bit().constData());
  return ProbeSourceFile(*m_pSession, *m_pPlayer, pItem);
}
