// SPDX-License-Identifier: Apache-2.0
#include "QuorvelQml.h"

#include <QCoreApplication>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTranslator>
#include <QtQml/qqmlextensionplugin.h>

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

} // namespace quorvel::app
