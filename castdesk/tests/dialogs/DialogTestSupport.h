// What the dialogs' tests reach inside the three new-task dialogs, seen
// through one view so that one table of cases runs on each; the main
// window's part (creation, fixed size, PrepareNewTask before each showing)
// played as the program plays it; screenshots kept as artefacts.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>

#include "DeskTopFileDlg.h"
#include "LocalFileDlg.h"
#include "StreamFileDlg.h"
#include "languageparser.h"
#include "skinbutton.h"
#include "themedcontrols.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// One dialog as the tests see it; source is null for the desktop dialog.
struct DlgView {
    CustomDialog* dlg = nullptr;
    int kind = 0;
    QLineEdit* name = nullptr;
    QLineEdit* source = nullptr;
    CSkinButton* add = nullptr;
    QComboBox* protocol = nullptr;
    QLabel* url = nullptr;
    TextLabel* nameHint = nullptr;
    TextLabel* sourceHint = nullptr;
    CSkinButton* publish = nullptr;
    CSkinButton* cancel = nullptr;
    QTimer* hintTimer = nullptr;
    QTimer* busyTimer = nullptr;
    const bool* busy = nullptr;
    const QString* tail = nullptr;
    const int* index = nullptr;
    const QString* lastDir = nullptr;
    std::function<void()> prepare;
    std::function<QString()> addFile;
    QWidget* client = nullptr;
    QLabel* title = nullptr;
    QWidget* baseButtons[3] = {};   // OK, Cancel, Apply of the bottom row
    QWidget* titleButtons[3] = {};  // minimise, maximise, close
};

class CastdeskDialogTestAccess {
public:
    static DlgView View(CLocalFileDlg* d) {
        DlgView v;
        v.dlg = d;
        v.kind = 0;
        v.name = d->m_pLiEdShubName;
        v.source = d->m_pLiEdFilePath;
        v.add = d->m_pBtnAddFile;
        v.protocol = d->m_pComboBoxProtocolType;
        v.url = d->m_pLabelUrl;
        v.nameHint = d->m_pLabelNameHint;
        v.sourceHint = d->m_pLabelPathHint;
        Common(v, d);
        v.lastDir = &d->m_strLastDir;
        v.prepare = [d] { d->PrepareNewTask(); };
        v.addFile = [d] { return d->OnAddFile(); };
        return v;
    }
    static DlgView View(CStreamFileDlg* d) {
        DlgView v;
        v.dlg = d;
        v.kind = 1;
        v.name = d->m_pLiEdName;
        v.source = d->m_pLiEdSrcUrl;
        v.protocol = d->m_pLiEdProtocolType;
        v.url = d->m_pLabelUrl;
        v.nameHint = d->m_pLabelNameHint;
        v.sourceHint = d->m_pLabelSrcUrlHint;
        Common(v, d);
        v.prepare = [d] { d->PrepareNewTask(); };
        return v;
    }
    static DlgView View(CDeskTopFileDlg* d) {
        DlgView v;
        v.dlg = d;
        v.kind = 2;
        v.name = d->m_pLiEdTaskName;
        v.protocol = d->m_pComboxProtocol;
        v.url = d->m_pLabelUrl;
        v.nameHint = d->m_pLabelNameHint;
        Common(v, d);
        v.prepare = [d] { d->PrepareNewTask(); };
        return v;
    }
    static QLabel* DesktopPicture(CDeskTopFileDlg* d) { return d->m_pLabelDesktopPic; }
    static QLabel* TipIcon(CDeskTopFileDlg* d) { return d->m_pLabelDeskTipIcon; }

private:
    template <typename D>
    static void Common(DlgView& v, D* d) {
        v.publish = d->m_pBtnPublish;
        v.cancel = d->m_pBtnCancel;
        v.hintTimer = &d->m_timerHint;
        v.busyTimer = &d->m_timerExist;
        v.busy = &d->m_bBusy;
        v.tail = &d->m_strUrlTail;
        v.index = &d->m_iTaskIndex;
        // The base's parts, reached as members of the dialog.
        v.client = d->m_pClientContainer;
        v.title = d->m_pLabelTitle;
        v.baseButtons[0] = d->m_pBtnDlgOK;
        v.baseButtons[1] = d->m_pBtnDlgCancel;
        v.baseButtons[2] = d->m_pBtnDlgApply;
        v.titleButtons[0] = d->m_pBtnMinimize;
        v.titleButtons[1] = d->m_pBtnMaximize;
        v.titleButtons[2] = d->m_pBtnClose;
    }
};

namespace dialogtest {

inline bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(10);
    }
    return true;
}

// What SigPublic carried, one request per entry.
struct Request {
    int type, protocol;
    QString name, file, tail;
};

// The three dialogs as the main window makes them: children of one window,
// built, fixed in size and hidden, each request recorded.
class Dialogs : public QObject {
public:
    explicit Dialogs(int language) {
        CLanguageParser::DeleteInstance();
        CLanguageParser* parser = CLanguageParser::GetInstance();
        ok = parser && parser->LoadStringFile(language);
        main = std::make_unique<QWidget>();
        local = new CLocalFileDlg(main.get());
        stream = new CStreamFileDlg(main.get());
        desk = new CDeskTopFileDlg(main.get());
        ok = local->Init() && stream->Init() && desk->Init() && ok;
        local->setFixedSize(500, 280);
        stream->setFixedSize(500, 280);
        desk->setFixedSize(650, 280);
        for (CustomDialog* d : {static_cast<CustomDialog*>(local), static_cast<CustomDialog*>(stream),
                                static_cast<CustomDialog*>(desk)})
            d->hide();
        auto record = [this](int type, int protocol, QString name, QString file, QString tail) {
            requests.push_back({type, protocol, name, file, tail});
        };
        connect(local, &CLocalFileDlg::SigPublic, this, record);
        connect(stream, &CStreamFileDlg::SigPublic, this, record);
        connect(desk, &CDeskTopFileDlg::SigPublic, this, record);
    }
    ~Dialogs() override {
        main.reset();
        CLanguageParser::DeleteInstance();
    }
    DlgView View(int kind) {
        return kind == 0 ? CastdeskDialogTestAccess::View(local)
                         : kind == 1 ? CastdeskDialogTestAccess::View(stream) : CastdeskDialogTestAccess::View(desk);
    }
    // PrepareNewTask, then the dialog shown (modal, without blocking the test).
    static void Show(const DlgView& v) {
        v.prepare();
        v.dlg->setWindowModality(Qt::ApplicationModal);
        v.dlg->show();
        QApplication::processEvents();
    }

    bool ok = false;
    std::unique_ptr<QWidget> main;
    CLocalFileDlg* local = nullptr;
    CStreamFileDlg* stream = nullptr;
    CDeskTopFileDlg* desk = nullptr;
    std::vector<Request> requests;
};

// A press of the left button on the widget, as the user's mouse goes down.
inline void Press(QWidget* w) { QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }
inline void Release(QWidget* w) { QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }
inline void Click(QWidget* w) {
    Press(w);
    Release(w);
}

inline QString ArtefactDir() {
    const QString dir = (QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/artefacts/castdesk-dialogs"));
    QDir().mkpath(dir);
    return dir;
}

inline QImage ScreenOf(QWidget* w) {
    QApplication::processEvents();
    return QGuiApplication::primaryScreen()->grabWindow(w->winId()).toImage();
}

}  // namespace dialogtest
