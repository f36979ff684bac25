#pragma once

namespace zorbel {

// Keeps Qt's own bearer management (the NetworkManager, ConnMan and generic engines behind
// QNetworkConfigurationManager) out of the process. The core follows the machine's network itself
// (NetworkManager), and every QNetworkAccessManager would otherwise load and poll the three engine
// plugins, and could refuse requests ("network access disabled") on its own judgement of the link.
//
// Qt picks its engines once, when the process's first configuration manager is made, from the
// "bearer" folder of each library path. This makes that first manager with no library paths, so it
// finds no engine, and puts the paths back; later managers share the first one's empty set. Call it
// on the application's thread before any QNetworkAccessManager exists and before other threads load
// plugins; calls after the first do nothing.
void leaveQtBearerEnginesUnloaded();

} // namespace zorbel
