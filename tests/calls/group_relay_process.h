#pragma once

#include "core/network/call_records.h"
#include "json_lines_process.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>

// Keys and texts of the relay's commands.
inline QLatin1String operator""_l1(const char *text, size_t size)
{
    return QLatin1String(text, int(size));
}

// The test group relay (tests/peer/group_relay.py) in stepped mode: it mixes only when a test
// says "tick". Member numbers come from its "login" events.
// Test thread only.
class GroupRelayProcess : public zorbel::test::JsonLinesProcess
{
public:
    explicit GroupRelayProcess(QObject *parent = nullptr) : JsonLinesProcess(QStringLiteral("group relay"), parent) { }

    bool start()
    {
        listening_ = startScript(QStringLiteral("group_relay.py"), {QStringLiteral("--stepped")}, 15000);
        return !listening_.isEmpty();
    }
    quint16 tcpPort() const { return quint16(listening_.value(QStringLiteral("tcp_port")).toInt()); }
    quint16 udpPort() const { return quint16(listening_.value(QStringLiteral("udp_port")).toInt()); }

    // The relay's settings back to their defaults, with these on top.
    bool configure(QJsonObject settings = {})
    {
        QJsonObject command {{"op"_l1, "config"_l1},  {"ignore_udp_tests"_l1, false},
                             {"confirm_after"_l1, 1}, {"login_answer"_l1, "full"_l1},
                             {"login_result"_l1, 0},  {"split"_l1, 0},
                             {"drop"_l1, 0.0},        {"seed"_l1, 0},
                             {"reorder"_l1, false},   {"delay_ticks"_l1, 0},
                             {"silent"_l1, false},    {"report_voice"_l1, false},
                             {"first_frame"_l1, 0}};
        for (auto it = settings.begin(); it != settings.end(); ++it)
            command.insert(it.key(), it.value());
        discardEvents();
        return !this->command(command).isEmpty();
    }

    // A new call with its own login key and key block, as the server hands them out.
    GroupCallServerKeysParams registerCall(quint64 groupCallId)
    {
        GroupCallServerKeysParams params;
        params.groupCallId = groupCallId;
        params.loginKey = 0x5100000000000000ULL + groupCallId;
        for (int i = 0; i < 64; ++i)
            params.relayKeys.append(char((groupCallId * 31 + quint64(i) * 7) & 0xFF));
        params.relayHost = QStringLiteral("127.0.0.1");
        params.relayPort = tcpPort();
        command({{"op"_l1, "register"_l1},
                 {"login_key"_l1, QString::number(params.loginKey)},
                 {"keys"_l1, QString::fromLatin1(params.relayKeys.toHex())}});
        return params;
    }

    // The member number of the next login, 0 when none comes.
    int takeLogin() { return takeEvent(QStringLiteral("login")).value(QStringLiteral("member")).toInt(); }

    QJsonArray members() { return command({{"op"_l1, "members"_l1}}).value(QStringLiteral("members")).toArray(); }
    // Every login so far, whether the member is still there or not.
    int memberCount() { return int(members().size()); }
    QJsonObject memberState(int member)
    {
        const QJsonArray all = members();
        for (const auto &value : all) {
            if (value.toObject().value(QStringLiteral("member")).toInt() == member)
                return value.toObject();
        }
        return {};
    }
    int udpTests(int member) { return memberState(member).value(QStringLiteral("udp_tests")).toInt(-1); }

    bool send(int member, const QJsonArray &records, const QJsonArray &pieces = {})
    {
        return !command({{"op"_l1, "send"_l1}, {"member"_l1, member}, {"records"_l1, records}, {"pieces"_l1, pieces}})
                    .isEmpty();
    }
    // Bytes in clear before the records.
    bool sendRaw(int member, const QByteArray &bytes, const QJsonArray &records, const QJsonArray &pieces)
    {
        return !command({{"op"_l1, "send"_l1},
                         {"member"_l1, member},
                         {"raw"_l1, QString::fromLatin1(bytes.toHex())},
                         {"records"_l1, records},
                         {"pieces"_l1, pieces}})
                    .isEmpty();
    }
    bool sendUdp(int member, const QByteArray &datagram, bool foreign = false)
    {
        return !command({{"op"_l1, "send_udp"_l1},
                         {"member"_l1, member},
                         {"hex"_l1, QString::fromLatin1(datagram.toHex())},
                         {"foreign"_l1, foreign}})
                    .isEmpty();
    }
    bool confirm(int member) { return !command({{"op"_l1, "confirm"_l1}, {"member"_l1, member}}).isEmpty(); }

    static QJsonObject record(quint16 type, const QByteArray &body)
    {
        return {{"type"_l1, int(type)}, {"body"_l1, QString::fromLatin1(body.toHex())}};
    }

private:
    QJsonObject listening_;
};

// A loopback port that refuses every connection.
inline quint16 refusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}
