#pragma once

// What a desktop test needs: the fake core, the QML scene and the objectNames of the items on the
// user's roads. Every item a test drives has an objectName "<view>.<item>" and is listed here, so a
// renamed item fails to build the tests that reach it rather than to find it at run time.

#include "fake_core_kit.h"
#include "quick_scene.h"

namespace road {

inline const QString applicationWindow = QStringLiteral("application.window");

} // namespace road
