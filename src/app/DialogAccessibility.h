// SPDX-License-Identifier: Apache-2.0
#pragma once

class QObject;

namespace quorvel::app {

// Qt 6.4 draws its own file dialog with controls that tell a screen reader nothing: they carry
// no accessible name and no role, the "Save" button included, and its "up" button and name field
// have no text to read at all. This names every control of such a dialog's popup that lacks a
// name, from its text or from what it does, and gives it its role. Controls the dialog makes
// later (the path's segments, for another folder) need another pass.
void nameDialogControls(QObject *popup);

} // namespace quorvel::app
