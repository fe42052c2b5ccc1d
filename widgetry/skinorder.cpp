// A program's own picture under one of the library's names wins over the
// library's (Stitcher's light input frames over the player's dark ones). Qt
// takes a resource from the first registered set that holds it, and the
// library's set is registered while the library loads, before the program's
// own; so it is registered again, behind them, once the application starts.
#include <QCoreApplication>

int qInitResources_widgetry_skins();
int qCleanupResources_widgetry_skins();

namespace {

void PutLibrarySkinsLast() {
  qCleanupResources_widgetry_skins();
  qInitResources_widgetry_skins();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(PutLibrarySkinsLast)
