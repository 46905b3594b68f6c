// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QQmlEngine;

namespace quorvel::tray {

// A system symbol of the application's one symbol table (Quorvel.Styles' Symbols), drawn from
// its bundled icon font into an icon for places outside Qt Quick, such as the tray. Null when
// the table or the font cannot be loaded in `engine`.
QIcon symbolIcon(QQmlEngine &engine, const QString &name, const QColor &color);

} // namespace quorvel::tray
