#pragma once

#include <QObject>

// The build's feature switches, fixed when it is built: QML and a few services ask them before they
// offer a feature. GUI thread.
class ClientFeatures : public QObject
{
    Q_OBJECT

public:
    enum Feature : int {
        Registration = 0,
        ThreeWayRegistration = 1,
        ExternalWebAuth = 2,
        TwoFactorAuth = 3,
        Channels = 4,
        CanEditProfile = 5,
        UnencryptedChats = 6,
        InstantView = 7,
        MessageComments = 8,
        TechSupport = 9,
        TextEntitiesLinks = 10,
        Cheats = 12,
        UpdatesChecker = 13,
        AppUrlScheme = 14,
        ThemePicker = 15,
    };
    Q_ENUM(Feature)

    explicit ClientFeatures(QObject *parent = nullptr);

    // Whether this build has the feature; values without a switch (11, negatives, past 15) answer no.
    Q_INVOKABLE bool contains(ClientFeatures::Feature feature) const;
};
