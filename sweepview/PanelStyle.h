// Style sheets shared by the panels and the dialog.
#pragma once
#include <QString>

// A push button drawn from images under ":/images/": base + "_nor.png",
// "_hov.png", "_click.png" and, with disabled, "_dis.png".
QString ButtonStyle(const QString& base, bool disabled);
// A chosen option: its "_click.png" image in every state.
QString SelectedStyle(const QString& base);
// The panels' thin slider with its image handle.
QString SliderStyle(int grooveHeight);
