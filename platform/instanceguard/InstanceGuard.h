// The mark of a program's running copy, and a channel to it from later copies.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;

class SuiteInstanceGuard : public QObject {
  Q_OBJECT
 public:
  explicit SuiteInstanceGuard(QObject* parent = nullptr);
  ~SuiteInstanceGuard() override;

  // Takes the mark for `name` (per user). True when this process now holds
  // it. False when another process holds it (`heldElsewhere` set) or when
  // the mark cannot be made at all (`heldElsewhere` cleared).
  bool Acquire(const QString& name, bool* heldElsewhere);
  bool IsHeld() const { return m_nLockFd >= 0; }

  // Hands `message` to the process holding the mark for `name`; false when
  // none answers within `timeoutMs`.
  static bool Send(const QString& name, const QByteArray& message, int timeoutMs);

 signals:
  void MessageReceived(QByteArray message);

 private:
  void OnNewConnection();

  int m_nLockFd = -1;
  QLocalServer* m_pServer = nullptr;
};
