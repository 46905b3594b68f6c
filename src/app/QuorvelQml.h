#pragma once

class QQmlEngine;

namespace quorvel::app {

// Makes the application's QML modules (Quorvel.Core, .Styles, .Transfers, .Browser, .App)
// importable in `engine` and picks the controls style the views are drawn for. Every engine
// that shows a Quorvel view goes through here: the application's and each view test's.
void prepareEngine(QQmlEngine &engine);

// The window file of the application module.
inline constexpr char16_t kMainWindowUrl[] = u"qrc:/Quorvel/App/Main.qml";

} // namespace quorvel::app
