// The single-instance guard with real processes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include "instancehelper.h"

namespace {

QString Name() {
  return QStringLiteral("widgetry-test-%1").arg(QCoreApplication::applicationPid());
}

QByteArray RunOnce() {
  QProcess p;
  p.start(QString::fromUtf8(WIDGETRY_INSTANCE_PROBE), {Name(), QStringLiteral("once")});
  EXPECT_TRUE(p.waitForFinished(15000));
  EXPECT_EQ(p.exitCode(), 0);
  return p.readAllStandardOutput().trimmed();
}

}  // namespace

TEST(CInstanceHelper, InitRefusesEmptyNames) {
  CInstanceHelper h;
  EXPECT_FALSE(h.Init(QStringLiteral("a"), QStringLiteral("QWidget"), QString()));
  EXPECT_FALSE(h.Init(QString(), QStringLiteral("QWidget"), QStringLiteral("t")));
  EXPECT_TRUE(h.Init(QStringLiteral("a/../../b"), QStringLiteral("QWidget"), QStringLiteral("t")));
}

TEST(CInstanceHelper, SecondCopyRaisesTheFirstThenTheMarkIsFreed) {
  QProcess first;
  first.start(QString::fromUtf8(WIDGETRY_INSTANCE_PROBE), {Name(), QStringLiteral("hold")});
  ASSERT_TRUE(first.waitForStarted(10000));
  while (!first.canReadLine()) ASSERT_TRUE(first.waitForReadyRead(15000));
  ASSERT_EQ(first.readLine().trimmed(), QByteArray("first"));

  EXPECT_EQ(RunOnce(), QByteArray("running"));

  // The first copy's minimised window was restored and it says so.
  ASSERT_TRUE(first.waitForFinished(15000));
  EXPECT_EQ(first.readAllStandardOutput().trimmed(), QByteArray("raised"));
  EXPECT_EQ(first.exitCode(), 0);

  // With the first copy gone the next one is first again.
  EXPECT_EQ(RunOnce(), QByteArray("first"));
}
