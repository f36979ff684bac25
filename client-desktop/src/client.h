#pragma once

#include <QObject>

// The root of the desktop application; its services, the QML service and the registry entries
// join it as they are built. GUI thread.
class Client : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Before the application object: registers the compiled resource sets, in this order,
    // client_desktop_controls, client_desktop, theme, fonts, design, images, sounds, common_images,
    // common_icons and custom_texts. The translations are registered when the program is loaded.
    static void initResources();
};
