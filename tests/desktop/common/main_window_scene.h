#pragma once

#include "links/app_link_service.h"
#include "settings/application_settings.h"
#include "settings/client_features.h"
#include "settings/client_properties.h"

#include <QPoint>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <memory>

class UiService_QML;

// The main window as the QML service shows it once the account is ready: the QML service started
// over root objects of its own and sent to the main window, driven through QTest on its window.
// The chat list's repository (and the models' chat service) must be there before it is made, as
// its list models look for them when QML makes them. When the current test has failed by the time
// it goes, a frame of the window is kept in the temporary folder. Test thread.
class MainWindowScene
{
public:
    MainWindowScene();
    // The window of a build with these feature switches in place of the program's.
    explicit MainWindowScene(ClientFeatures *features);
    ~MainWindowScene();

    MainWindowScene(const MainWindowScene &) = delete;
    MainWindowScene &operator=(const MainWindowScene &) = delete;

    bool exposed() const { return exposed_; }
    QQuickWindow *window() const;
    // The item of that objectName among the window's declared items or in its visual tree, or null.
    QQuickItem *item(const QString &objectName) const;
    QQuickItem *view() const;
    // A left click at the item's centre; false when it is not visible.
    bool click(QQuickItem *target) const;
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;
    // Presses at the item's centre, moves by offset in two steps and releases there.
    void drag(QQuickItem *target, QPoint offset) const;
    // The id of the chat the workspace shows, 0 for none.
    qint64 currentChatId() const;
    // Saves the window's current frame.
    bool shot(const QString &path) const;
    // The account's live states the window shows.
    ClientProperties &properties() { return properties_; }
    // The preferences the window follows (its theme among them).
    ApplicationSettings &settings() { return settings_; }
    // The link service whose navigation signals the window answers.
    AppLinkService &links() { return links_; }

private:
    bool exposed_ = false;
    ApplicationSettings settings_;
    ClientFeatures features_;
    ClientProperties properties_;
    AppLinkService links_;
    std::unique_ptr<UiService_QML> service_;
};
