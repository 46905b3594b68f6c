// SPDX-License-Identifier: Apache-2.0
// What the start-up figure is measured against: a QML window of one rectangle, the size of the
// login screen, started the same way as the application (a QApplication, a QML engine) and
// printing "first frame" once it has drawn, then quitting.
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\n"
                    "Window { width: 440; height: 560; visible: true; color: \"#1b2a44\"\n"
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
        [] {
            std::fputs("first frame\n", stdout);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        },
        Qt::SingleShotConnection);
    return application.exec();
}
