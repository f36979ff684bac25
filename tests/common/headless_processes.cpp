/*
 * Reads the test root certificate from its PEM file and sends it to the service as hex of its DER
 * form; also names the client executable set at build time.
 */
#include "headless_processes.h"

#include <QFile>
#include <QSslCertificate>

namespace zorbel::test {

bool E2eService::handOverRootCertificate()
{
    QFile file(QStringLiteral(ZORBEL_TEST_ROOT_CA_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray der = QSslCertificate(file.readAll(), QSsl::Pem).toDer();
    // An unreadable PEM text gives a null certificate, whose DER is empty.
    if (der.isEmpty())
        return false;
    return !command(op("login", {{QStringLiteral("root_certificate"), QString::fromLatin1(der.toHex())}})).isEmpty();
}

QString headlessClientProgram()
{
    return QStringLiteral(ZORBEL_E2E_CLIENT);
}

} // namespace zorbel::test

#include "moc_headless_processes.cpp"
