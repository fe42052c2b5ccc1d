// The three new-task dialogs on the real objects under X, as the main window
// uses them: the requests they send, their checks and hints, the busy state,
// the preview address, the default names and the file picker.
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "DialogTestSupport.h"
#include "PublishSettings.h"

using namespace dialogtest;

namespace {

const char* const kDefaultName[3] = {"Local Castdesking-", "Network Castdesking-", "Desktop Castdesking-"};
const char* const kRtspPath[3] = {"/vod/", "/live/", "/live/"};
const char* const kKind[3] = {"local", "stream", "desktop"};

class NewTaskDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Before the first look-up, which the process keeps.
        qputenv("CASTDESK_LOCAL_IP", "192.0.2.7");
        CPublishSettings::GetInstance()->SetRtspPort(8123);
        CPublishSettings::GetInstance()->SetHlsPort(10456);
    }
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
        dlgs = std::make_unique<Dialogs>(2);
        ASSERT_TRUE(dlgs->ok);
    }
    void TearDown() override { dlgs.reset(); }

    // Fills what the dialog asks for and presses its publish button.
    void Publish(const DlgView& v, const QString& name, const QString& source) {
        v.name->setText(name);
        if (v.source) v.source->setText(source);
        Press(v.publish);
        Release(v.publish);
    }
    // The busy state ends with the next timeout of its timer.
    static bool WaitIdle(const DlgView& v) { return WaitFor([&] { return !*v.busy; }, 10000); }

    std::unique_ptr<Dialogs> dlgs;
};

TEST_F(NewTaskDialogs, AreBuiltAsTheMainWindowUsesThem) {
    struct Case {
        const char* title;
        QSize size;
        const char* nameEdit;
        const char* comboName;
        QSize editSize;
    } cases[3] = {
        {"Create Castdesking Task - Local", {500, 280}, "m_pLiEdShubName", "m_pComboBoxProtocolType", {250, 24}},
        {"Create Castdesking Task - Network", {500, 280}, "m_pLiEdName", "m_pLiEdProtocolType", {250, 24}},
        {"Create Castdesking Task - Desktop", {650, 280}, "m_pLiEdTaskName", "m_pComboxProtocol", {250, 22}},
    };
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(kKind[k]);
        const DlgView v = dlgs->View(k);
        const Case& c = cases[k];
        EXPECT_TRUE(v.dlg->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(v.dlg->parentWidget(), dlgs->main.get());
        EXPECT_FALSE(v.dlg->isVisible());
        EXPECT_EQ(v.title->text(), c.title);
        EXPECT_EQ(v.name->objectName(), c.nameEdit);
        EXPECT_EQ(v.name->size(), c.editSize);
        EXPECT_EQ(v.name->contextMenuPolicy(), Qt::NoContextMenu);
        EXPECT_EQ(v.name->styleSheet(), QStringLiteral("#%1{\nbackground-color: rgb(255, 255, 255);\n}").arg(c.nameEdit));
        EXPECT_EQ(v.protocol->objectName(), c.comboName);
        EXPECT_EQ(v.protocol->count(), 2);
        EXPECT_EQ(v.protocol->itemText(0), "RTSP");
        EXPECT_EQ(v.protocol->itemText(1), "HLS");
        EXPECT_FALSE(v.protocol->itemData(0).isValid());
        QWidget* client = v.client;
        EXPECT_EQ(client->objectName(), "m_pClientContainer");
        EXPECT_EQ(client->styleSheet(), "#m_pClientContainer{\nbackground-color: rgb(255, 255, 255);\n}");
        if (v.source) {
            EXPECT_EQ(v.source->size(), QSize(250, 24));
            EXPECT_EQ(v.source->contextMenuPolicy(), Qt::NoContextMenu);
        }
        EXPECT_FALSE(v.hintTimer->isActive());
        EXPECT_FALSE(v.busyTimer->isActive());
        EXPECT_FALSE(*v.busy);
        EXPECT_EQ(*v.index, 1);
        EXPECT_TRUE(v.tail->isEmpty());

        Dialogs::Show(v);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(v.dlg));
        EXPECT_EQ(v.dlg->size(), c.size);
        // The base's own buttons are hidden; the dialog's two sit in its bottom row.
        for (int n = 0; n < 3; ++n) EXPECT_FALSE(v.baseButtons[n]->isVisible()) << n;
        EXPECT_FALSE(v.titleButtons[0]->isVisible());
        EXPECT_FALSE(v.titleButtons[1]->isVisible());
        EXPECT_TRUE(v.titleButtons[2]->isVisible());
        EXPECT_TRUE(v.publish->isVisible());
        EXPECT_TRUE(v.cancel->isVisible());
        EXPECT_EQ(v.publish->size(), QSize(60, 24));
        EXPECT_EQ(v.publish->parentWidget(), v.baseButtons[0]->parentWidget());
        EXPECT_LT(v.publish->x(), v.cancel->x());
        v.cancel->click();
    }
}

// Default names end in 1, then 2 once a request went out; cancelling uses no
// number, and each dialog counts for itself.
TEST_F(NewTaskDialogs, DefaultNamesCountRequestsPerDialog) {
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(kKind[k]);
        const DlgView v = dlgs->View(k);
        const QString first = QString::fromUtf8(kDefaultName[k]) + "1";
        Dialogs::Show(v);
        EXPECT_EQ(v.name->text(), first);
        Press(v.cancel);
        EXPECT_FALSE(v.dlg->isVisible());
        Release(v.cancel);
        Dialogs::Show(v);
        EXPECT_EQ(v.name->text(), first);
        // Nor does closing by the title bar.
        Click(v.titleButtons[2]);
        EXPECT_FALSE(v.dlg->isVisible());
        Dialogs::Show(v);
        EXPECT_EQ(v.name->text(), first);
        Publish(v, v.name->text(), "/data/a.mpg");
        ASSERT_EQ(dlgs->requests.size(), static_cast<size_t>(k + 1));
        EXPECT_EQ(dlgs->requests.back().name, first);
        EXPECT_FALSE(v.dlg->isVisible());
        Dialogs::Show(v);
        EXPECT_EQ(v.name->text(), QString::fromUtf8(kDefaultName[k]) + "2");
        EXPECT_TRUE(v.source == nullptr || v.source->text().isEmpty());
        v.cancel->click();
    }
    EXPECT_EQ(dlgs->requests.size(), 3u);
}

// What each dialog sends: its kind, the protocol code of the selection, the
// texts as they stand (spaces pass the check) and the tail it showed.
TEST_F(NewTaskDialogs, SendTheirTextsAsTheyStand) {
    struct Case {
        int kind, index, code;
        const char* name;
        const char* source;
        const char* file;
    } cases[] = {
        {0, 0, 2, "   ", "/tmp/x y.mp4", "/tmp/x y.mp4"},
        {0, 1, 0, "名字", " ", " "},
        {1, 0, 2, " ", "rtsp://127.0.0.1:8554/test", "rtsp://127.0.0.1:8554/test"},
        {1, 1, 0, "net", "not a url", "not a url"},
        {2, 0, 2, "  ", nullptr, "Desktop"},
        {2, 1, 0, "desk", nullptr, "Desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << kKind[c.kind] << " " << c.index);
        const DlgView v = dlgs->View(c.kind);
        ASSERT_TRUE(WaitIdle(v));
        Dialogs::Show(v);
        v.protocol->setCurrentIndex(c.index);
        const QString tail = *v.tail;
        const size_t before = dlgs->requests.size();
        Publish(v, QString::fromUtf8(c.name), QString::fromUtf8(c.source ? c.source : ""));
        ASSERT_EQ(dlgs->requests.size(), before + 1);
        const Request& r = dlgs->requests.back();
        EXPECT_EQ(r.type, c.kind);
        EXPECT_EQ(r.protocol, c.code);
        EXPECT_EQ(r.name, QString::fromUtf8(c.name));
        EXPECT_EQ(r.file, QString::fromUtf8(c.file));
        EXPECT_EQ(r.tail, tail);
        EXPECT_FALSE(v.dlg->isVisible());
    }
}

// An empty name is refused first, then an empty source; the hint goes with
// its timer, and presses while busy are ignored whatever the last one did.
TEST_F(NewTaskDialogs, CheckTheNameThenTheSourceAndIgnorePressesWhileBusy) {
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(kKind[k]);
        const DlgView v = dlgs->View(k);
        Dialogs::Show(v);
        Publish(v, "", "");
        EXPECT_EQ(v.nameHint->text(), "The taskname cannot be empty.");
        if (v.sourceHint) EXPECT_EQ(v.sourceHint->text(), "");
        EXPECT_TRUE(v.dlg->isVisible());
        EXPECT_TRUE(dlgs->requests.empty());
        EXPECT_TRUE(*v.busy);
        EXPECT_TRUE(v.busyTimer->isActive());
        EXPECT_EQ(v.busyTimer->interval(), 1000);
        v.nameHint->ensurePolished();
        EXPECT_EQ(v.nameHint->font().pixelSize(), 12);
        EXPECT_FALSE(v.nameHint->font().bold());
        // A new showing leaves the hint to its timer.
        v.prepare();
        EXPECT_EQ(v.nameHint->text(), "The taskname cannot be empty.");
        EXPECT_TRUE(v.hintTimer->isActive());
        EXPECT_EQ(v.hintTimer->interval(), 3000);
        EXPECT_FALSE(v.busyTimer->isSingleShot());
        EXPECT_FALSE(v.hintTimer->isSingleShot());

        // A valid second press at once is ignored, fields and all.
        Publish(v, "named", "src");
        EXPECT_TRUE(dlgs->requests.empty());
        EXPECT_TRUE(v.dlg->isVisible());
        EXPECT_EQ(v.name->text(), "named");

        // The hint goes with its timer; the timers run on.
        EXPECT_TRUE(WaitFor([&] { return v.nameHint->text().isEmpty(); }, 10000));
        EXPECT_FALSE(*v.busy);
        EXPECT_TRUE(v.hintTimer->isActive());
        EXPECT_TRUE(v.busyTimer->isActive());

        if (v.source) {
            Publish(v, "named", "");
            EXPECT_EQ(v.nameHint->text(), "");
            EXPECT_EQ(v.sourceHint->text(), "The path cannot be empty.");
            EXPECT_TRUE(dlgs->requests.empty());
            EXPECT_TRUE(WaitFor([&] { return v.sourceHint->text().isEmpty(); }, 10000));
            ASSERT_TRUE(WaitIdle(v));
        }
        // After the busy timeout a press is checked again and sent.
        Publish(v, "named", "src");
        ASSERT_EQ(dlgs->requests.size(), 1u);
        EXPECT_FALSE(v.dlg->isVisible());
        dlgs->requests.clear();
    }
}

// The buttons act when the mouse goes down.
TEST_F(NewTaskDialogs, ButtonsActOnPress) {
    const DlgView v = dlgs->View(1);
    Dialogs::Show(v);
    v.source->setText("rtsp://127.0.0.1/x");
    Press(v.publish);
    EXPECT_EQ(dlgs->requests.size(), 1u);
    EXPECT_FALSE(v.dlg->isVisible());
    Release(v.publish);
    EXPECT_EQ(dlgs->requests.size(), 1u);
}

TEST_F(NewTaskDialogs, ThePreviewFollowsTheProtocolAndTheTail) {
    const QRegularExpression tailForm(QStringLiteral("^[0-9a-z]{5,19}$"));
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(kKind[k]);
        const DlgView v = dlgs->View(k);
        Dialogs::Show(v);
        const QString t1 = *v.tail;
        EXPECT_TRUE(tailForm.match(t1).hasMatch()) << t1.toStdString();
        const QString rtsp = QStringLiteral("rtsp://192.0.2.7:8123") + kRtspPath[k] + t1;
        const QString hls = QStringLiteral("http://192.0.2.7:10456/") + t1 + ".m3u8";
        EXPECT_EQ(v.url->text(), rtsp);
        v.protocol->setCurrentIndex(1);
        EXPECT_EQ(v.url->text(), hls);
        v.protocol->setCurrentIndex(0);
        EXPECT_EQ(v.url->text(), rtsp);
        v.protocol->setCurrentIndex(1);
        Press(v.cancel);

        // A new tail at each showing, shown at once; the desktop dialog starts
        // on RTSP again, the others keep the last protocol.
        Dialogs::Show(v);
        const QString t2 = *v.tail;
        EXPECT_NE(t2, t1);
        EXPECT_TRUE(tailForm.match(t2).hasMatch());
        if (k == 2) {
            EXPECT_EQ(v.protocol->currentIndex(), 0);
            EXPECT_EQ(v.url->text(), QStringLiteral("rtsp://192.0.2.7:8123/live/") + t2);
        } else {
            EXPECT_EQ(v.protocol->currentIndex(), 1);
            EXPECT_EQ(v.url->text(), QStringLiteral("http://192.0.2.7:10456/") + t2 + ".m3u8");
        }
        Press(v.cancel);
    }
}

// The keyboard closes a dialog as it closes the base dialog: Escape ends
// the modal run with 0, sends nothing and uses no number, as Cancel does. A
// request ends the run with 1 after it went out. (The main window is the one
// that Escape does not close.)
TEST_F(NewTaskDialogs, EscapeAndCancelEndTheModalRunWithoutARequest) {
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(kKind[k]);
        const DlgView v = dlgs->View(k);
        ASSERT_TRUE(WaitIdle(v));
        for (bool escape : {true, false}) {
            v.prepare();
            const QString name = v.name->text();
            QTimer::singleShot(0, [&] {
                QTest::qWaitForWindowExposed(v.dlg);
                if (v.source) v.source->setText("src");
                if (escape)
                    QTest::keyClick(v.name, Qt::Key_Escape);
                else
                    Press(v.cancel);
            });
            // A run the key or the button did not end ends with 7 and fails.
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, [&] { v.dlg->done(7); });
            guard.start(10000);
            EXPECT_EQ(v.dlg->exec(), 0) << escape;
            EXPECT_FALSE(v.dlg->isVisible());
            EXPECT_TRUE(dlgs->requests.empty());
            v.prepare();
            EXPECT_EQ(v.name->text(), name);
        }

        v.prepare();
        size_t sentBeforeEnd = 0;
        QTimer::singleShot(0, [&] {
            QTest::qWaitForWindowExposed(v.dlg);
            if (v.source) v.source->setText("src");
            Press(v.publish);
            sentBeforeEnd = dlgs->requests.size();
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] { v.dlg->done(7); });
        guard.start(10000);
        EXPECT_EQ(v.dlg->exec(), 1);
        EXPECT_EQ(sentBeforeEnd, 1u);
        EXPECT_FALSE(v.dlg->isVisible());
        dlgs->requests.clear();
    }
}

// The picker takes only the first file chosen; cancelling keeps the path; it
// opens in the current directory first, later in the last file's folder.
TEST_F(NewTaskDialogs, TheFilePickerTakesTheFirstFileOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString start = dir.filePath("start"), picked = dir.filePath("picked");
    ASSERT_TRUE(QDir().mkpath(start) && QDir().mkpath(picked));
    for (const char* name : {"b.mpg", "a.mpg"}) {
        QFile f(picked + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(start);

    const DlgView v = dlgs->View(0);
    Dialogs::Show(v);
    QString caption, folder;
    auto answer = [&](std::function<void(QFileDialog*)> act) {
        QTimer::singleShot(0, [&, act] {
            WaitFor([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; }, 10000);
            auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(fd, nullptr);
            caption = fd->windowTitle();
            folder = fd->directory().absolutePath();
            act(fd);
        });
    };
    // Two files chosen: the first of the dialog's list is taken. Which one
    // Qt lists first depends on whether its folder model has loaded when the
    // names are typed (and the list changes when it loads later), so the
    // names are typed once the folder is loaded and the list read then.
    QStringList chosen;
    answer([&](QFileDialog* fd) {
        fd->setDirectory(picked);
        auto* model = fd->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(WaitFor([&] { return model->rowCount(model->index(picked)) == 2; }, 10000));
        auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText("\"b.mpg\" \"a.mpg\"");
        chosen = fd->selectedFiles();
        QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
    });
    Press(v.add);
    Release(v.add);
    EXPECT_TRUE(WaitFor([&] { return !v.source->text().isEmpty(); }, 10000));
    EXPECT_EQ(caption, "Open File");
    EXPECT_EQ(folder, QDir(start).absolutePath());
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(v.source->text(), QDir(picked).absoluteFilePath(QFileInfo(chosen.first()).fileName()));
    const QString first = v.source->text();
    EXPECT_EQ(QDir(*v.lastDir).absolutePath(), QDir(picked).absolutePath());

    // Cancelled: nothing returned, the path stays; it opened in the last folder.
    answer([](QFileDialog* fd) { QMetaObject::invokeMethod(fd, "reject", Qt::QueuedConnection); });
    EXPECT_EQ(v.addFile(), QString());
    EXPECT_EQ(folder, QDir(picked).absolutePath());
    EXPECT_EQ(v.source->text(), first);

    // A typed path is taken as it is.
    v.source->setText("typed/by hand.mpg");
    Press(v.publish);
    ASSERT_EQ(dlgs->requests.size(), 1u);
    EXPECT_EQ(dlgs->requests[0].file, "typed/by hand.mpg");
    QDir::setCurrent(oldCwd);
}

}  // namespace
