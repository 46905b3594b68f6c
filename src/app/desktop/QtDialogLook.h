// SPDX-License-Identifier: Apache-2.0
#pragma once

class QObject;

namespace quorvel::app {

// Gives the parts of Qt's own file and folder dialogs that ignore the palette the palette's
// colours: the path bar of Qt 6.4's Basic style draws on a plain white rectangle, a white bar in
// the dark look with the folder names in light text on it. `popup` is the dialog's shown popup
// (DialogModality::popupOf); the bar follows later palette changes, as on a switch of look.
void fitQtDialogToPalette(QObject *popup);

} // namespace quorvel::app
