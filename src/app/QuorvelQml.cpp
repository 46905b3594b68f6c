#include "QuorvelQml.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

using namespace Qt::StringLiterals;

// The modules are static libraries; importing their plugins here keeps their registrations
// from being dropped by the linker.
Q_IMPORT_QML_PLUGIN(Quorvel_CorePlugin)
Q_IMPORT_QML_PLUGIN(Quorvel_StylesPlugin)
Q_IMPORT_QML_PLUGIN(Quorvel_TransfersPlugin)
Q_IMPORT_QML_PLUGIN(Quorvel_BrowserPlugin)
Q_IMPORT_QML_PLUGIN(Quorvel_AppPlugin)
#ifdef QUORVEL_HAS_FILE_PANE
Q_IMPORT_QML_PLUGIN(Quorvel_FilePanePlugin)
#endif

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

} // namespace quorvel::app
