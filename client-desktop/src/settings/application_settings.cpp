/*
 * Maps each user preference to a named QSettings entry and back, and announces changes through
 * signals. The boolean, theme, count and megabyte setters pass through store(), which compares the
 * new value with the getter's present answer, writes it and then emits; placement and font size
 * make their own comparison. Ranged numbers are checked on both sides: the setter refuses a bad
 * one, and storedNumber() replaces a bad stored one with the default.
 */
#include "settings/application_settings.h"

#include "base/gui_affinity.h"

Q_LOGGING_CATEGORY(lcApplicationSettings, "app.ApplicationSettings")

namespace {

// These texts are the names in the user's store. Changing one orphans the value saved under the
// old name, and the getter goes back to its default.
const QString kTheme = QStringLiteral("theme");
const QString kStayInTray = QStringLiteral("stayInTray");
const QString kShowNotificationInTray = QStringLiteral("showNotificationInTray");
const QString kNotificationPlacement = QStringLiteral("notificationPlacement");
const QString kPlayNotificationSound = QStringLiteral("playNotificationSound");
const QString kShowNotifications = QStringLiteral("showNotifications");
const QString kShowAuthorInNotification = QStringLiteral("showAuthorInNotification");
const QString kShowPreviewInNotification = QStringLiteral("showPreviewInNotification");
const QString kNotificationCount = QStringLiteral("notificationCount");
const QString kFontSize = QStringLiteral("fontSize");
const QString kAutoDownloadImages = QStringLiteral("autoDownloadImages");
const QString kAutoDownloadFiles = QStringLiteral("autoDownloadFiles");
const QString kAutoDownloadFilesMb = QStringLiteral("autoDownloadFilesMb");

// Each default must itself pass its getter's check, because the getters return it unchecked as the
// fallback.
constexpr int kDefaultNotificationCount = 3;
constexpr int kDefaultFontSize = 16;
constexpr int kDefaultAutoDownloadFilesMb = 3;
constexpr int kSmallFontSize = 14;
constexpr int kLargeFontSize = 20;
constexpr int kMegabyteShift = 20;

} // namespace

ApplicationSettings::ApplicationSettings(QObject *parent) : QSettings(parent)
{ }

QString ApplicationSettings::defaultTheme()
{
    return QStringLiteral("light");
}

QStringList ApplicationSettings::availableThemes()
{
    return {defaultTheme(), QStringLiteral("dark")};
}

// The template is defined here and not in the header, so only code in this file can instantiate
// it. Value is deduced from both current and value, so the two must have exactly the same type.
template<typename Value, typename Signal>
void ApplicationSettings::store(const QString &key, Value current, Value value, Signal changed)
{
    GUI_THREAD_ONLY();
    if (current == value)
        return;
    // Written before the signal, so a slot that calls the getter already reads the new value.
    setValue(key, value);
    emit(this->*changed)(value);
}

int ApplicationSettings::storedNumber(const QString &key, int lowest, int highest, int fallback) const
{
    bool isNumber = false;
    // Some store formats hand numbers back as text, which toInt() converts; text that is no number
    // clears isNumber and gives the fallback. For notificationCount (1 to 5, fallback 3) a stored
    // "4" gives 4, while 9 or "abc" gives 3.
    const int stored = value(key, fallback).toInt(&isNumber);
    return isNumber && stored >= lowest && stored <= highest ? stored : fallback;
}

QString ApplicationSettings::theme() const
{
    const QString stored = value(kTheme, defaultTheme()).toString();
    return availableThemes().contains(stored) ? stored : defaultTheme();
}

void ApplicationSettings::setTheme(const QString &theme)
{
    // Compared with what theme() answers, not with the raw entry: on an empty store, setting
    // "light" neither writes nor emits.
    store(kTheme, this->theme(), theme, &ApplicationSettings::themeChanged);
}

bool ApplicationSettings::stayInTray() const
{
    return value(kStayInTray, true).toBool();
}

void ApplicationSettings::setStayInTray(bool stayInTray)
{
    store(kStayInTray, this->stayInTray(), stayInTray, &ApplicationSettings::stayInTrayChanged);
}

bool ApplicationSettings::showNotificationInTray() const
{
    return value(kShowNotificationInTray, true).toBool();
}

void ApplicationSettings::setShowNotificationInTray(bool showNotificationInTray)
{
    store(kShowNotificationInTray, this->showNotificationInTray(), showNotificationInTray,
          &ApplicationSettings::showNotificationInTrayChanged);
}

ApplicationSettings::NotificationPlacement ApplicationSettings::notificationPlacement() const
{
    // The cast relies on the enumerators running from 0 to 3 without gaps, since storedNumber()
    // checks only the two ends.
    return NotificationPlacement(storedNumber(kNotificationPlacement, TopLeft, BottomRight, TopRight));
}

void ApplicationSettings::setNotificationPlacement(NotificationPlacement placement)
{
    // This setter does not go through store(), so it needs its own thread check.
    GUI_THREAD_ONLY();
    // An enum parameter can still carry any int, for example from QML, so 4 or -1 is stopped here
    // before it reaches the store.
    if (placement < TopLeft || placement > BottomRight) {
        qCWarning(lcApplicationSettings) << "setNotificationPlacement"
                                         << "refused" << int(placement);
        return;
    }
    if (notificationPlacement() == placement)
        return;
    // Stored as a plain int, the form storedNumber() reads back.
    setValue(kNotificationPlacement, int(placement));
    emit notificationPlacementChanged(placement);
}

bool ApplicationSettings::playNotificationSound() const
{
    return value(kPlayNotificationSound, true).toBool();
}

void ApplicationSettings::setPlayNotificationSound(bool play)
{
    store(kPlayNotificationSound, playNotificationSound(), play, &ApplicationSettings::playNotificationSoundChanged);
}

bool ApplicationSettings::showNotifications() const
{
    return value(kShowNotifications, true).toBool();
}

void ApplicationSettings::setShowNotifications(bool show)
{
    store(kShowNotifications, showNotifications(), show, &ApplicationSettings::showNotificationsChanged);
}

bool ApplicationSettings::showAuthorInNotification() const
{
    return value(kShowAuthorInNotification, true).toBool();
}

void ApplicationSettings::setShowAuthorInNotification(bool show)
{
    store(kShowAuthorInNotification, showAuthorInNotification(), show,
          &ApplicationSettings::showAuthorInNotificationChanged);
}

bool ApplicationSettings::showPreviewInNotification() const
{
    return value(kShowPreviewInNotification, true).toBool();
}

void ApplicationSettings::setShowPreviewInNotification(bool show)
{
    store(kShowPreviewInNotification, showPreviewInNotification(), show,
          &ApplicationSettings::showPreviewInNotificationChanged);
}

int ApplicationSettings::notificationCount() const
{
    return storedNumber(kNotificationCount, 1, kMaxNotificationCount, kDefaultNotificationCount);
}

void ApplicationSettings::setNotificationCount(int count)
{
    // Refused rather than clamped: 0 or 6 leaves the present count in place and emits nothing.
    if (count < 1 || count > kMaxNotificationCount) {
        qCWarning(lcApplicationSettings) << "setNotificationCount"
                                         << "refused" << count;
        return;
    }
    store(kNotificationCount, notificationCount(), count, &ApplicationSettings::notificationCountChanged);
}

int ApplicationSettings::fontSize() const
{
    // Two checks are needed because the offered sizes have gaps: a stored 15 lies within 14 to 20
    // and passes the range, then fails the list and reads as 16.
    const int stored = storedNumber(kFontSize, kSmallFontSize, kLargeFontSize, kDefaultFontSize);
    return possibleFontSizes().contains(stored) ? stored : kDefaultFontSize;
}

void ApplicationSettings::setFontSize(int size)
{
    GUI_THREAD_ONLY();
    if (!possibleFontSizes().contains(size)) {
        qCWarning(lcApplicationSettings) << "setFontSize"
                                         << "refused" << size;
        return;
    }
    // Compares with the raw entry instead of fontSize(), which hides a bad one: with 15 stored,
    // fontSize() already answers 16, yet choosing 16 must still replace the 15. An absent key
    // gives an invalid QVariant and so is written too.
    const QVariant stored = value(kFontSize);
    if (stored.isValid() && stored.toInt() == size)
        return;
    setValue(kFontSize, size);
    // The signal carries no size; listeners read fontSize() again.
    emit fontSizeChanged();
}

bool ApplicationSettings::autoDownloadImages() const
{
    return value(kAutoDownloadImages, true).toBool();
}

void ApplicationSettings::setAutoDownloadImages(bool enabled)
{
    store(kAutoDownloadImages, autoDownloadImages(), enabled, &ApplicationSettings::autoDownloadImagesChanged);
}

bool ApplicationSettings::autoDownloadFiles() const
{
    return value(kAutoDownloadFiles, true).toBool();
}

void ApplicationSettings::setAutoDownloadFiles(bool enabled)
{
    store(kAutoDownloadFiles, autoDownloadFiles(), enabled, &ApplicationSettings::autoDownloadFilesChanged);
}

int ApplicationSettings::autoDownloadFilesMb() const
{
    // Zero is a valid limit here, unlike the notification count, whose range starts at 1.
    return storedNumber(kAutoDownloadFilesMb, 0, kMaxAutoDownloadFilesMb, kDefaultAutoDownloadFilesMb);
}

void ApplicationSettings::setAutoDownloadFilesMb(int value)
{
    // The parameter hides QSettings::value() inside this method; the stored number is reached
    // through autoDownloadFilesMb().
    if (value < 0 || value > kMaxAutoDownloadFilesMb) {
        qCWarning(lcApplicationSettings) << "setAutoDownloadFilesMb"
                                         << "refused" << value;
        return;
    }
    store(kAutoDownloadFilesMb, autoDownloadFilesMb(), value, &ApplicationSettings::autoDownloadFilesMbChanged);
}

qint64 ApplicationSettings::autoDownloadFileMaxSize() const
{
    // Widened before the shift, so the arithmetic is done in 64 bits. The default 3 gives 3145728
    // bytes, and 0 gives 0.
    return qint64(autoDownloadFilesMb()) << kMegabyteShift;
}

// Also the list that fontSize() and setFontSize() check against. A size added here needs a case in
// getFontSizeName(), and must lie between the small and large sizes to pass the range check in
// fontSize().
QVariantList ApplicationSettings::possibleFontSizes()
{
    return {kSmallFontSize, kDefaultFontSize, kLargeFontSize};
}

QString ApplicationSettings::getFontSizeName(int size)
{
    switch (size) {
    case kSmallFontSize:
        return tr("Small");
    case kDefaultFontSize:
        return tr("Medium");
    case kLargeFontSize:
        return tr("Large");
    default:
        return tr("Invalid");
    }
}

void ApplicationSettings::reset()
{
    GUI_THREAD_ONLY();
    clear();
    // Writes the removal out now instead of leaving it to QSettings' own delayed write.
    sync();
    // Asked after the clear, so the signal carries the theme now in force; it is emitted even if
    // that theme was already showing.
    emit themeChanged(theme());
}

#include "moc_application_settings.cpp"
