#include "core/api/calls/relay_tunnel_reader.h"

#include <QDataStream>

RelayTunnelReader::Fed RelayTunnelReader::feed(CallContextCrypto &crypto, const QByteArray &chunk,
                                               const Dispatch &dispatch)
{
    if (reader_.pendingBytes() == 0 && chunk.startsWith(QByteArray(kRelayRecordHeader, '\0')))
        return Fed::DroppedZeros;
    if (reader_.feed(crypto, chunk, dispatch) == RelayStreamReader::Result::DecryptFailed) {
        reader_.reset();
        return Fed::DecryptFailed;
    }
    return Fed::Read;
}

std::optional<RelayTunnelReader::LoginAnswer> RelayTunnelReader::readLoginAnswer(const QByteArray &body)
{
    QDataStream stream(body);
    stream.setVersion(QDataStream::Qt_5_4);
    stream.setByteOrder(QDataStream::BigEndian);
    LoginAnswer answer;
    stream >> answer.result;
    if (stream.status() != QDataStream::Ok)
        return std::nullopt;
    if (answer.result != 0)
        return answer;
    quint16 port = 0;
    stream >> port >> answer.peerKey;
    if (stream.status() == QDataStream::Ok)
        answer.udpPort = port;
    else
        answer.peerKey = 0;
    return answer;
}
