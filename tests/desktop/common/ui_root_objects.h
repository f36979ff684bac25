#pragma once

#include "links/app_link_service.h"
#include "qmlhost/ui_service_qml.h"
#include "settings/application_settings.h"
#include "settings/client_features.h"
#include "settings/client_properties.h"

// The objects the application root owns and hands the QML host, over the preferences store the
// test has made.
struct UiRootObjects
{
    ApplicationSettings settings;
    ClientFeatures features;
    ClientProperties properties;
    AppLinkService links;

    UiService_QML::RootObjects objects() { return {&settings, &features, &properties, &links}; }
};
