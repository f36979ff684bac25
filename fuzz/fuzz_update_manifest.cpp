// Arbitrary bytes as the update manifest's body: its JSON read and the checker's reading of the
// top-level object. Whatever the manifest says, a version is announced only when it is newer than
// the running build and names its addresses on the manifest's own scheme and host. The manifest
// comes from a scheme that no network backend serves, so the change-log request fails at once.
#include "application/update_manifest.h"
#include "application/updates_checker.h"
#include "identity/app_info.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QUrl>

#include <cstdlib>

namespace {

const QUrl kManifestUrl(QStringLiteral("fuzz://manifest.invalid/manifest.json"));

void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{ }

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool onOrigin(const QString &address)
{
    return address.isEmpty() || update_manifest::sameOrigin(QUrl(address), kManifestUrl);
}

UpdatesChecker *checker()
{
    static UpdatesChecker *made = new UpdatesChecker;
    return made;
}

} // namespace

// Qt 5.15's JSON parser leaks the earlier value of a repeated key when that value holds objects
// ('{"a":[{}],"a":1}' is enough). The fast unwinder stops inside Qt, so the suppression names the
// library.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt5Core.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quiet);
    static QCoreApplication application(*argc, *argv);
    checker();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), int(size));
    update_manifest::changelogText(body);

    QJsonObject manifest;
    QString error;
    if (update_manifest::parseBody(body, &manifest, &error) != update_manifest::Body::Object)
        return 0;

    update_manifest::Entry entry;
    if (update_manifest::read(manifest, AppInfo::buildVersion(), kManifestUrl, &entry)
        == update_manifest::Reading::NewVersion) {
        check(entry.buildVersion > AppInfo::buildVersion());
        check(onOrigin(entry.downloadUrl) && onOrigin(entry.changelogUrl));
    }

    checker()->processCheckUpdatesReply(manifest, kManifestUrl);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (checker()->hasNewVersion()) {
        check(checker()->buildVersion() > AppInfo::buildVersion());
        check(onOrigin(checker()->downloadUrl()) && onOrigin(checker()->changelogUrl()));
    }
    return 0;
}
