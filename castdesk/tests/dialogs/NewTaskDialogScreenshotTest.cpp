// The three new-task dialogs under Xvfb in English and in Chinese, fresh and
// with each red hint showing, kept as artefacts (tests/artefacts/
// castdesk-dialogs/); every text shown is checked to have its glyphs and to
// fit its label, and the desktop dialog's pictures to be there.
#include <QFontMetrics>
#include <QGlyphRun>
#include <QTextLayout>

#include "DialogTestSupport.h"
#include "PublishSettings.h"

using namespace dialogtest;

namespace {

const char* const kKind[3] = {"local", "stream", "desktop"};

// The glyphs that draw the text in the font, fallbacks included; index 0 is
// the missing-glyph box.
int MissingGlyphs(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int missing = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 g : run.glyphIndexes())
            if (g == 0) ++missing;
    return missing;
}

// Every label shown: drawn with all its glyphs and not cut.
void ExpectLooksFinished(QWidget* dlg) {
    for (QLabel* label : dlg->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        const QString text = label->text();
        SCOPED_TRACE(text.toStdString());
        label->ensurePolished();
        EXPECT_EQ(MissingGlyphs(text, label->font()), 0);
        const QRect room = label->contentsRect();
        const QFontMetrics metrics(label->font());
        EXPECT_LE(metrics.horizontalAdvance(text), room.width()) << "label " << label->width() << " px wide";
        EXPECT_LE(metrics.height(), room.height()) << "label " << label->height() << " px high";
        // Nothing else shown lies under it.
        const QRect area(label->mapTo(dlg, QPoint(0, 0)), label->size());
        for (QWidget* other : dlg->findChildren<QWidget*>()) {
            if (other == label || !other->isVisible() || other->isAncestorOf(label) || label->isAncestorOf(other))
                continue;
            if (!qobject_cast<QLabel*>(other) && !qobject_cast<QLineEdit*>(other) && !qobject_cast<QComboBox*>(other) &&
                !qobject_cast<QPushButton*>(other))
                continue;
            const QRect o(other->mapTo(dlg, QPoint(0, 0)), other->size());
            EXPECT_FALSE(area.intersects(o)) << "overlaps " << other->metaObject()->className() << " "
                                             << other->objectName().toStdString();
        }
    }
}

// Pixels of the hint's red in the part of the screen the hint covers.
int RedPixels(QWidget* dlg, QWidget* hint) {
    const QImage shown = ScreenOf(dlg);
    const QRect area(hint->mapTo(dlg, QPoint(0, 0)), hint->size());
    int red = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = shown.pixel(x, y);
            if (qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90) ++red;
        }
    return red;
}

void ExpectButtonCaptionFits(const QString& caption) {
    const QFont font(CLanguageParser::CurrentLanguageTypeStr(), 10);
    EXPECT_EQ(MissingGlyphs(caption, font), 0) << caption.toStdString();
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(caption), 60) << caption.toStdString();
}

}  // namespace

class NewTaskDialogScreens : public ::testing::TestWithParam<int> {};

TEST_P(NewTaskDialogScreens, FreshAndWithEachHint) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
    const int language = GetParam();
    const QString lang = language == 1 ? QStringLiteral("zh") : QStringLiteral("en");
    qputenv("CASTDESK_LOCAL_IP", "192.168.1.20");
    CPublishSettings::GetInstance()->SetRtspPort(9554);
    CPublishSettings::GetInstance()->SetHlsPort(10080);
    Dialogs dlgs(language);
    ASSERT_TRUE(dlgs.ok);
    const bool zh = language == 1;
    for (const char* caption : {zh ? "创建" : "Create", zh ? "取消" : "Cancel", zh ? "添加" : "Add"})
        ExpectButtonCaptionFits(QString::fromUtf8(caption));

    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(kKind[k]);
        const DlgView v = dlgs.View(k);
        auto shot = [&](const char* state) {
            QTest::qWait(50);
            const QString name = QStringLiteral("%1-%2-%3.png").arg(lang, QLatin1String(kKind[k]), QLatin1String(state));
            EXPECT_TRUE(ScreenOf(v.dlg).save(ArtefactDir() + QLatin1Char('/') + name)) << name.toStdString();
            ExpectLooksFinished(v.dlg);
        };
        Dialogs::Show(v);
        // Away from where the other tests put their windows: the pictures are
        // taken from the screen.
        v.dlg->move(1100, 200);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(v.dlg));
        shot("fresh");
        EXPECT_EQ(RedPixels(v.dlg, v.nameHint), 0);

        v.name->clear();
        Press(v.publish);
        ASSERT_FALSE(v.nameHint->text().isEmpty());
        shot("hint-name");
        EXPECT_GT(RedPixels(v.dlg, v.nameHint), 30);

        if (v.source) {
            ASSERT_TRUE(WaitFor([&] { return !*v.busy; }, 10000));
            v.nameHint->clear();
            v.name->setText(zh ? QStringLiteral("任务") : QStringLiteral("Task"));
            v.source->clear();
            Press(v.publish);
            ASSERT_FALSE(v.sourceHint->text().isEmpty());
            shot("hint-source");
        EXPECT_GT(RedPixels(v.dlg, v.sourceHint), 30);
        }
        if (k == 2) {
#ifdef CASTDESK_DIALOG_TEST_PICTURES
            EXPECT_FALSE(CastdeskDialogTestAccess::DesktopPicture(dlgs.desk)->pixmap(Qt::ReturnByValue).isNull());
            EXPECT_FALSE(CastdeskDialogTestAccess::TipIcon(dlgs.desk)->pixmap(Qt::ReturnByValue).isNull());
#endif
        }
        Press(v.cancel);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, NewTaskDialogScreens, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param == 1 ? "Chinese" : "English"; });
