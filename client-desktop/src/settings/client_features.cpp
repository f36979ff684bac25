#include "settings/client_features.h"

namespace {

constexpr unsigned bit(ClientFeatures::Feature feature)
{
    return 1U << unsigned(feature);
}

constexpr unsigned kEnabled = bit(ClientFeatures::Registration) | bit(ClientFeatures::ThreeWayRegistration)
    | bit(ClientFeatures::TwoFactorAuth) | bit(ClientFeatures::CanEditProfile) | bit(ClientFeatures::TextEntitiesLinks)
    | bit(ClientFeatures::UpdatesChecker) | bit(ClientFeatures::AppUrlScheme) | bit(ClientFeatures::ThemePicker);

constexpr int kSwitchCount = 16;

} // namespace

ClientFeatures::ClientFeatures(QObject *parent) : QObject(parent)
{ }

bool ClientFeatures::contains(Feature feature) const
{
    // QML hands over any int; shifting by a negative count or past the width is undefined.
    const int value = int(feature);
    return value >= 0 && value < kSwitchCount && (kEnabled & (1U << unsigned(value))) != 0;
}

#include "moc_client_features.cpp"
