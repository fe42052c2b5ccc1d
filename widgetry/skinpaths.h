// Where the skin images come from: the library's own resources, or the
// converter's when these sources are compiled into it.
#pragma once
#include <QString>

namespace widgetry {

#ifdef WIDGETRY_RECASTER_BUILD
inline QString CloseButtonImage() { return QStringLiteral(":/Recaster/Resources/head/head_close.png"); }
inline QString PromptIconImage() { return QStringLiteral(":/Recaster/Resources/realadd/tips.png"); }
inline QString OkButtonImage() { return QStringLiteral(":/Recaster/Resources/realadd/btns_1.png"); }
inline QString CancelButtonImage() { return QStringLiteral(":/Recaster/Resources/realadd/btns_2.png"); }
#else
inline QString CloseButtonImage() { return QStringLiteral(":/Resources/top_close.png"); }
inline QString PromptIconImage() { return QStringLiteral(":/Resources/tips.png"); }
inline QString OkButtonImage() { return QStringLiteral(":/Resources/btns_1.png"); }
inline QString CancelButtonImage() { return QStringLiteral(":/Resources/btns_2.png"); }
#endif
inline QString MinimizeButtonImage() { return QStringLiteral(":/Resources/top_minimize.png"); }
inline QString MaximizeButtonImage() { return QStringLiteral(":/Resources/top_max.png"); }

}  // namespace widgetry
