// Continuous-capture queue and writer thread.
#include "concapthread.h"

#include <QDebug>
#include <chrono>
#include <QFile>

CConCapList::~CConCapList() {
  for (ConCapNode* n : m_list) delete n;
  m_list.clear();
}

bool CConCapList::AddNode(ConCapNode* node) {
  if (!node) return false;
  std::unique_lock<std::mutex> lock(m_mutex);
  m_list.push_back(node);
  return true;
}

bool CConCapList::TakeFirstNode(ConCapNode** node) {
  if (!node) return false;
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_list.empty()) return false;
  *node = m_list.front();
  m_list.pop_front();
  return true;
}

bool CConCapList::DelNode(ConCapNode* node) {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (auto it = m_list.begin(); it != m_list.end(); ++it) {
    if (*it == node) {
      m_list.erase(it);
      return true;
    }
  }
  return false;
}

bool CConCapList::DelNodeByWndIndex(int index) {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (auto it = m_list.begin(); it != m_list.end();) {
    if ((*it)->nWndIndex == index) {
      qDebug() << "CConCapList::DelNodeByWndIndex nWndIndex=" << index;
      delete *it;
      it = m_list.erase(it);
    } else {
      ++it;
    }
  }
  return true;
}

int CConCapList::GetNodeCount() {
  std::unique_lock<std::mutex> lock(m_mutex);
  return static_cast<int>(m_list.size());
}

void CConCapList::SetCurrent(ConCapNode* node) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_pCurrent = node;
  if (!node) m_currentDone.notify_all();
}

namespace {
bool Overlaps(const ConCapNode* n, const char* data, int length) {
  if (!n || !n->stFrame.pBuf || n->stFrame.nBufLen <= 0) return false;
  const char* b = n->stFrame.pBuf;
  return b < data + length && data < b + n->stFrame.nBufLen;
}
}  // namespace

bool CConCapList::IsDataInUse(const char* data, int length) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (Overlaps(m_pCurrent, data, length)) return true;
  for (const ConCapNode* n : m_list)
    if (Overlaps(n, data, length)) return true;
  return false;
}

void CConCapList::WaitCurrentNotOf(int index) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_currentDone.wait(lock, [&] { return !m_pCurrent || m_pCurrent->nWndIndex != index; });
}

// ---------------------------------------------------------------- worker

CConCapThread::CConCapThread() : QThread(nullptr) {}

CConCapThread::~CConCapThread() {
  Stop();
  wait();
}

bool CConCapThread::AddConCapData(VCX_DISPLAY_INFO* frame, QString path, int saveType, int wndIndex) {
  if (!frame) return false;
  ConCapNode* node = new (std::nothrow) ConCapNode{*frame, path, saveType, wndIndex};
  if (!node) return false;
  return m_list.AddNode(node);
}

bool CConCapThread::Stop() {
  std::unique_lock<std::mutex> lock(m_napMutex);
  m_bStop = true;
  m_napWake.notify_all();
  return true;
}

bool CConCapThread::DelNodeByWndIndex(int index) {
  return m_list.DelNodeByWndIndex(index);
}

bool CConCapThread::DropWndJobs(int index) {
  m_list.DelNodeByWndIndex(index);
  m_list.WaitCurrentNotOf(index);
  return true;
}

void CConCapThread::Nap(int ms) {
  std::unique_lock<std::mutex> lock(m_napMutex);
  m_napWake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_bStop.load(); });
}

void CConCapThread::run() {
  qDebug() << "CConCapThread Start";
  for (;;) {
    if (m_bStop) {
      qDebug() << "CConCapThread break";
      break;
    }
    Nap(50);
    ConCapNode* node = nullptr;
    // Taking the job and marking it current is one step for the windows'
    // look into the queue.
    if (!m_list.TakeFirstNode(&node)) {
      Nap(1000);
      continue;
    }
    m_list.SetCurrent(node);
    const VCX_DISPLAY_INFO& f = node->stFrame;
    const bool valid = f.pBuf && f.nBufLen > 0 && f.nWidth > 0 && f.nHeight > 0 && f.nType == 3 &&
                       f.nWidth * f.nHeight * 3 / 2 == f.nBufLen && !node->strFilePath.isEmpty() &&
                       (node->nSaveType == 0 || node->nSaveType == 1);
    if (valid) {
      const QByteArray path = QFile::encodeName(node->strFilePath);
      int ok;
      if (node->nSaveType == 0) {
        ok = Vcx_ConvertToBmpFile(f.pBuf, f.nBufLen, f.nWidth, f.nHeight, f.nType, path.constData());
        if (!ok) qDebug() << "CConCapThread Vcx_ConvertToBmpFile fail";
      } else {
        ok = Vcx_ConvertToJpegFile(f.pBuf, f.nBufLen, f.nWidth, f.nHeight, f.nType, path.constData());
      }
      if (!ok) emit Sig_ConCapPicFail(node->nWndIndex);
    }
    m_list.SetCurrent(nullptr);
    delete node;
  }
  qDebug() << "CConCapThread stop";
}
