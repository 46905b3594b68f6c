// SPDX-License-Identifier: Apache-2.0
#include "QuorvelQml.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTranslator>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

using namespace Qt::StringLiterals;

// The modules are static libraries; importing their plugins here keeps their registrations
// from being dropped by the linker.
Q_IMPORT_QML_PLUGIN(Quorvel_CorePlugin)
Q_IMPORT_QML_PLUGIN(Quorvel_StylesPlugin)
Q_IMPORT_QML_PLUGIN(Quorvel_TransfersPlugin)
Q_IMPORT_QML_PLUGIN(Quorvel_BrowserPlugin)
Q_IMPORT_QML_PLUGIN(Quorvel_AppPlugin)
Q_IMPORT_QML_PLUGIN(Quorvel_FilePanePlugin)

namespace quorvel::app {

void prepareEngine(QQmlEngine &engine) {
    // The views style every control themselves; the Basic style is the one that lets them.
    // Once per process: the style is fixed as soon as any engine has loaded a control.
    static const bool styled = [] {
        QQuickStyle::setStyle(u"Basic"_s);
        // Text drawn by the platform's rasteriser, hinted to the pixel grid as the desktop's
        // own, wherever a point is a whole number of pixels; on fractional scales the distance
        // fields, which scale smoothly. Those are also computed glyph by glyph on the render
        // thread before a window's first frame, some 10 ms of the login screen's.
        if (qGuiApp && std::floor(qGuiApp->devicePixelRatio()) == qGuiApp->devicePixelRatio())
            QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
        return true;
    }();
    Q_UNUSED(styled);
    engine.addImportPath(u"qrc:/"_s);
}

bool loadTranslations(QCoreApplication &app, const QLocale &locale) {
    // English is the source language: no catalogue to look for.
    if (locale.uiLanguages().value(0).startsWith(u"en"_s))
        return false;
    auto *translator = new QTranslator(&app);
    if (!translator->load(locale, u"quorvel"_s, u"_"_s, u":/i18n"_s)) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void readFontsAhead() {
    // The font database may be used from any thread and locks itself: whichever asks first
    // fills it, and a view that asks meanwhile waits for that.
    QThreadPool::globalInstance()->start([] { (void)QFontDatabase::families(); });
}

} // namespace quorvel::app
