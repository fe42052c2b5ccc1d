// A program, not a test: what the file task table adds to its conversions.
// A folder of six small recordings (2 s of 160x120, x264 with AAC in MP4 and
// with MP2 in a transport stream, made on first use under
// build/bench/recaster/) is converted to MKV twice: each file on its own
// through the file task, timed from its start to its completion, and then
// all six as one batch through the table, timed from the start to the
// table's end signal. Prints both sums and the table's cost a file.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ConvertHelpers.h"
#include "FileConvertTask.h"
#include "FileCvtTableWidget.h"
#include "LangText.h"

namespace {

constexpr int kFiles = 6;

QString BenchDir() {
  const QString bin = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  QDir dir = QFileInfo(bin).dir();  // build/tests or build/bin
  dir.cdUp();
  return dir.filePath(QStringLiteral("bench/recaster"));
}

bool MakeSources(const QString& dir, std::vector<QString>* files) {
  QDir().mkpath(dir);
  for (int i = 0; i < kFiles; ++i) {
    const bool ts = i % 2 == 1;
    const QString f = QDir(dir).filePath(QStringLiteral("small%1.%2").arg(i).arg(ts ? "ts" : "mp4"));
    files->push_back(f);
    if (QFileInfo::exists(f)) continue;
    const std::string cmd =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi -i "
        "sine=frequency=" + std::to_string(300 + 50 * i) + ":sample_rate=16000:duration=2 -c:v libx264 -preset veryfast "
        "-pix_fmt yuv420p -c:a " + std::string(ts ? "mp2 -b:a 64k" : "aac -b:a 32k") + " -ac 1 '" +
        f.toStdString() + "'";
    if (std::system(cmd.c_str()) != 0) return false;
  }
  return true;
}

ITEM_INFO Item(const QString& src, const QString& outDir) {
  ITEM_INFO item{};
  CopyFieldText(item.szSrcPath, src.toLocal8Bit().constData());
  CopyFieldText(item.szSrcName, QFileInfo(src).fileName().toLocal8Bit().constData());
  item.llFileSize = QFileInfo(src).size();
  CopyFieldText(item.szDstPath, QDir(outDir).filePath(QFileInfo(src).completeBaseName() + QStringLiteral(".mkv"))
                                    .toLocal8Bit()
                                    .constData());
  item.stDstPara = MEDIA_PARA{9, 3, 0, 0, 0, 1, 16000, 0, 32000, 0.0f};  // MKV, H.264, AAC
  return item;
}

// One file through the file task, from its start to its completion.
double ConvertAlone(CFileConvertTask& task, ITEM_INFO item, int n) {
  CopyFieldText(item.szDstPath, (StripExtension(QString::fromLocal8Bit(item.szDstPath)) +
                                 QStringLiteral("_alone%1.mkv").arg(n))
                                    .toLocal8Bit()
                                    .constData());
  const auto t0 = std::chrono::steady_clock::now();
  if (!task.Start(item)) return -1;
  float p = 0;
  while (task.GetProgress(&p) && p < 1.0f) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  task.Stop();
  return p == 1.0f ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("DISPLAY") && !getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  LoadLangTable_en(QStringLiteral(":/Recaster/LanguageXML/Language_en.xml"));
  LoadLangTable_zh(QStringLiteral(":/Recaster/LanguageXML/Language_zh_chs.xml"));
  SetTextLanguage(1);
  const QString dir = BenchDir();
  std::vector<QString> files;
  if (!MakeSources(dir + QStringLiteral("/sources"), &files)) {
    std::fprintf(stderr, "cannot make the sources with ffmpeg\n");
    return 1;
  }
  const QString out = dir + QStringLiteral("/out");
  QDir(out).removeRecursively();
  QDir().mkpath(out);

  double sum = 0;
  {
    CFileConvertTask task;
    for (int i = 0; i < kFiles; ++i) {
      const double s = ConvertAlone(task, Item(files[i], out), i);
      if (s < 0) {
        std::fprintf(stderr, "%s did not convert\n", qPrintable(files[i]));
        return 1;
      }
      std::printf("  %-12s alone %6.3f s\n", qPrintable(QFileInfo(files[i]).fileName()), s);
      sum += s;
    }
  }

  FileCvtTableWidget table;
  if (!table.Init()) return 1;
  for (const QString& f : files) {
    ITEM_INFO item = Item(f, out);
    table.AddItem(item);
  }
  QEventLoop loop;
  QObject::connect(&table, &FileCvtTableWidget::SigFileCvtFinished, &loop, &QEventLoop::quit);
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);
  QElapsedTimer timer;
  timer.start();
  table.StartConvert();
  if (table.IsRunning()) loop.exec();
  const double total = timer.nsecsElapsed() / 1e9;
  int done = 0;
  QList<ITEM_INFO> rows;
  table.GetAllItemInfo(rows);
  for (const ITEM_INFO& r : rows) done += r.nState == TASK_FINISHED;

  std::printf("six files: table %.3f s, sum of the conversions alone %.3f s, table's cost %.3f s a file (%d of %d done)\n",
              total, sum, (total - sum) / kFiles, done, kFiles);
  return done == kFiles ? 0 : 1;
}
