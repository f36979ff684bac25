#pragma once

// The desktop benchmark's signed-in profile: an account a headless client signed up against the
// test service, with one single chat that another headless user opened with it, and then that
// chat grown to a large number of stored messages written straight into the profile's container
// through the real messages storage (the core is not running on the profile then). Main thread.

#include "headless_processes.h"

#include <QString>

struct BenchProfile
{
    // The profile folder, for zorbel-desktop --profile.
    QString path;
    // The chat's local id in the profile.
    qint64 chatId = 0;
    // The text of the chat's newest message.
    QString newestText;
};

// Signs "benchuser" up in `path` and has "benchpeer" (its profile beside it) open a chat with it
// and send one text, which benchuser reads; both clients have quit when it returns. Empty path on
// failure, `error` says why.
BenchProfile signedUpProfile(const QString &path, const QString &peerPath, quint16 servicePort, QString &error);

// Adds `count` incoming messages of the peer, all read, after the chat's one message: server ids and
// times go up from it (a millisecond apart), the newest last (a text). One in ten is a received
// picture, document or voice message whose file is in the container (desktop_bench_media.h), the
// rest are texts. False on failure, `error` says why.
bool growChat(BenchProfile &profile, int count, QString &error);
