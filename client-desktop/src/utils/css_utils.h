#pragma once

#include <QObject>
#include <QString>

// The style sheet of web content shown inside the interface, composed once from a template and the
// QML side's style values, with the regular face of the application font embedded as base64. Until
// the style values are given it is empty; so it stays while the template is missing. One per QML
// engine. GUI thread.
class CssUtils : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString css READ css NOTIFY cssChanged)

public:
    // The template and the folder of the embedded face; process-wide, and a test may point them at
    // files of its own.
    static QString cssPath_;
    static QString fontsDir_;
    static const QString defaultFontExtension_;

    explicit CssUtils(QObject *parent = nullptr);

    Q_INVOKABLE QString css();
    // Takes the style values from the object's properties once; later calls and null are ignored.
    Q_INVOKABLE void setupProperties(QObject *style);

signals:
    void cssChanged();

private:
    void composeCss();
    QString fontSource() const;

    bool configured_ = false;
    QString css_;
    QString viewVerticalPadding_;
    QString viewHorizontalPadding_;
    QString viewMaxWidth_;
    QString mainTextColor_;
    QString mainBackgroundColor_;
    QString selectionTextColor_;
    QString selectionBackgroundColor_;
    QString scrollbarColor_;
    QString scrollbarHoveredColor_;
    QString smallRadius_;
    QString largePadding_;
    QString h1FontSize_;
    // No style value fills the paragraph size: the placeholder is removed.
    QString pFontSize_;
    QString font_;
    QString fontExtension_;
};
