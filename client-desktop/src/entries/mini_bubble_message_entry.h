#pragma once

#include "entries/text_message_entry.h"

#include <QByteArray>
#include <QUrl>

// An invitation to a chat or channel: the message's text is the chat's short link, and the card
// shows the chat's name and avatar and offers the internal link that joins it. The fields start
// empty (the card then shows the short link) and fill in when the message repository applies the
// chat's data, from its cache or from the core's answer. Never editable. GUI thread.
class MiniBubbleMessageEntry : public TextMessageEntry
{
public:
    explicit MiniBubbleMessageEntry(qint64 id);

    // The message's raw text.
    QString chatShortUrl() const { return textOriginal_; }
    QString chatDisplayName() const { return chatDisplayName_; }
    QString internalUrl() const { return internalUrl_; }
    QByteArray avatar() const { return avatar_; }
    QByteArray thumbnail() const override { return avatar_; }
    QUrl avatarUrl() const { return avatarUrl_; }
    bool isEditable() const override { return false; }
    QVariantMap getContent() override;

    void setChatDisplayName(const QString &name) { chatDisplayName_ = name; }
    void setInternalUrl(const QString &url) { internalUrl_ = url; }
    void setAvatarData(const QByteArray &avatar) { avatar_ = avatar; }
    void setAvatarUrl(const QUrl &url) { avatarUrl_ = url; }

private:
    QString chatDisplayName_;
    QString internalUrl_;
    QByteArray avatar_;
    QUrl avatarUrl_;
};
