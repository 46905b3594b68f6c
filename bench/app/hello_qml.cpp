// SPDX-License-Identifier: Apache-2.0
// What the start-up figure is measured against: a QML window of one rectangle, the size of the
// login screen, started the same way as the application (a QApplication, a QML engine) and
// printing "first frame" once it has drawn, then quitting. With "--stay WIDTH HEIGHT" it takes
// that size and stays open, for the resident-memory figure to be set against.
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const bool stay = arguments.size() == 4 && arguments[1] == QLatin1String("--stay");
    const QByteArray width = stay ? arguments[2].toLatin1() : QByteArray("440");
    const QByteArray height = stay ? arguments[3].toLatin1() : QByteArray("560");
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\n"
                    "Window { width: " +
                    width + "; height: " + height +
                    "; visible: true; color: \"#1b2a44\"\n"
                    "    Rectangle { anchors.fill: parent; anchors.margins: 40; radius: 20;\n"
                    "                color: \"#2d3f5f\" } }\n");
    auto *window = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window) {
        std::fputs("hello_qml: the window did not load\n", stderr);
        return 1;
    }
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &application,
        [stay] {
            std::fputs("first frame\n", stdout);
            std::fflush(stdout);
            if (!stay)
                QCoreApplication::exit(0);
        },
        Qt::SingleShotConnection);
    return application.exec();
}
