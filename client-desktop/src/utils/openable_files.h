#pragma once

#include <QString>

// Whether a file may be handed to the desktop's application for its type. A received file is
// anyone's bytes under anyone's name: only documents, pictures, sound and video are opened, judged
// by the name and by the content alike, so a program, a script or a desktop entry named like a
// document is saved by the user, never started by a click. Types that are not known are not opened
// either. Any thread (the type database is Qt's, shared and read-only).
namespace OpenableFiles {

// The file at the local path: its type by name must be one of those kinds, and its type by content
// that kind too, or a type the name's type is made of (a zip for an office document); bytes of no
// known type are not opened, an empty file is.
bool mayOpen(const QString &systemFilePath);

} // namespace OpenableFiles
