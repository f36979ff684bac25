#include "client.h"

void Client::initResources()
{
    Q_INIT_RESOURCE(client_desktop_controls);
    Q_INIT_RESOURCE(client_desktop);
    Q_INIT_RESOURCE(theme);
    Q_INIT_RESOURCE(fonts);
    Q_INIT_RESOURCE(design);
    Q_INIT_RESOURCE(images);
    Q_INIT_RESOURCE(sounds);
    Q_INIT_RESOURCE(common_images);
    Q_INIT_RESOURCE(common_icons);
    Q_INIT_RESOURCE(custom_texts);
}
