#pragma once

#include <QByteArray>
#include <QHash>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>

class Design;

Q_DECLARE_LOGGING_CATEGORY(lcAccessManager)

// The network access manager of every QML engine. Beside the ordinary schemes it serves "icon":
// icon:///<resource path>[?theme=<theme>&K=N...] answers the SVG resource ":<path>" drawn in the
// current theme's colours. Each theme colour n becomes a single-stop gradient with the id "n" inside
// the file's svg element, so shapes filled with "url(#n)" take that colour; the colour texts that
// keys.json names are turned into such references first. An item K=N draws colour K ("1" to "25")
// in the colour of key N; the item "theme" only makes the URLs of two themes differ. A name that is
// missing falls back to its "_light.svg" form, the one form themed icons are stored in. Without a
// Design files are served as stored. The thread it was made on (the GUI thread, or the image
// reader's).
class AppAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    static const QString keysPath;

    explicit AppAccessManager(Design *design, QObject *parent = nullptr);
    ~AppAccessManager() override;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData = nullptr) override;

private slots:
    // The default colour definitions of the current theme.
    void updateSvgStylingSnippet();

private:
    QNetworkReply *createIconRequest(const QNetworkRequest &request);
    // Once, on the first readable file: follow the theme, read the keys, build the snippet.
    void ensureInitialized();
    void loadColorKeys();
    // The definitions with the request's substitutions (colour number to colour key) applied.
    QString getThemeSvgInclude(const QHash<int, QString> &substitutions) const;

    QString svgStylingSnippet_;
    QHash<QByteArray, QByteArray> colorKeys_;
    QPointer<Design> design_;
    bool initialized_ = false;
};
