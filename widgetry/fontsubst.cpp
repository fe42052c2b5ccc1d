/*
 * Extends QFont's process-wide substitution table under a once flag, so threads arriving together
 * wait for a single registration.
 */
#include "fontsubst.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <mutex>

namespace widgetry {

void EnsureFontSubstitutes() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Order is preference: the Chinese families try WenQuanYi Zen Hei first, Arial tries DejaVu
    // Sans first.
    const QStringList cjk{QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("DejaVu Sans")};
    const QStringList latin{QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Zen Hei")};
    QFont::insertSubstitutions(QString::fromUtf8("宋体"), cjk);
    QFont::insertSubstitutions(QString::fromUtf8("微软雅黑"), cjk);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), cjk);
    QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"), cjk);
    QFont::insertSubstitutions(QStringLiteral("Arial"), latin);
  });
}

}  // namespace widgetry
