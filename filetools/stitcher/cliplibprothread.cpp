/*
 * One run converts the output path to 8 bits and merges the list already filled in the shared
 * control; a failure before the merge is also reported, as false.
 */
#include "cliplibprothread.h"

#include "cliplibctrl.h"
#include "playhelper.h"

namespace {
// The 8-bit output path's buffer, also the conversion's limit.
constexpr int kOutputPathBytes = 1040;
} // namespace

CCliplibProThread::CCliplibProThread() : QThread(nullptr) {}

CCliplibProThread::~CCliplibProThread() { wait(); }

// Set the path before start(): the worker reads it without a lock.
void CCliplibProThread::SetOutputPath(QString strPath) { m_strOutputPath = strPath; }

void CCliplibProThread::run() { DoMerge(); }

void CCliplibProThread::DoMerge()
{
    CCliplibCtrl* ctrl = CCliplibCtrl::GetInstance();
    if (!ctrl) {
        emit SigMergeFinish(false);
        return;
    }
    char path[kOutputPathBytes] = {};
    // A path that cannot be converted ends the run before Cliplib is called.
    if (!CPlayHelper::UnicodeToAscii(const_cast<unsigned short*>(m_strOutputPath.utf16()), path,
                                     kOutputPathBytes)) {
        emit SigMergeFinish(false);
        return;
    }
    emit SigMergeFinish(ctrl->MergeFileInList(path));
}
