// SPDX-License-Identifier: Apache-2.0
#pragma once

class QCoreApplication;
class QLocale;
class QQmlEngine;

namespace quorvel::app {

// Makes the application's QML modules (Quorvel.Core, .Styles, .Transfers, .Browser, .App)
// importable in `engine` and picks the controls style the views are drawn for. Every engine
// that shows a Quorvel view goes through here: the application's and each view test's.
void prepareEngine(QQmlEngine &engine);

// Installs the catalogue of `locale`'s languages (LANGUAGE=de, LANG=de_DE.UTF-8) into `app`;
// false when none is shipped, and the texts stay in English. Call before any view is built.
bool loadTranslations(QCoreApplication &app, const QLocale &locale);

// Reads the system's fonts into Qt's font database on a pool thread: the first text of a view
// would read them on the GUI thread (fontconfig's files, an entry for every font), which
// meanwhile loads the QML modules and brings up OpenGL. Once the application object exists.
void readFontsAhead();

// The window file of the application module.
inline constexpr char16_t kMainWindowUrl[] = u"qrc:/Quorvel/App/Main.qml";

} // namespace quorvel::app
