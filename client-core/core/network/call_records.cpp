#include "core/network/call_records.h"

#include "core/network/answer_fields.h"

namespace {

quint16 portFromWire(qint16 wire)
{
    return quint16(wire);
}

} // namespace

CallDefinitionParams CallDefinitionParams::failure(quint64 opaque, quint64 resultCode)
{
    CallDefinitionParams params;
    params.opaque = opaque;
    params.resultCode = resultCode;
    return params;
}

CallDefinitionParams CallDefinitionParams::read(QDataStream &payload)
{
    CallDefinitionParams params;
    qint16 port = 0;
    AnswerFields(payload) >> params.opaque >> params.resultCode >> params.callId >> params.loginKey >> params.relayKey
        >> params.sendIv >> params.receiveIv >> params.relayHost >> port;
    params.relayPort = portFromWire(port);
    return params;
}

bool CallDefinitionParams::operator==(const CallDefinitionParams &other) const
{
    return opaque == other.opaque && resultCode == other.resultCode && callId == other.callId
        && loginKey == other.loginKey && relayKey == other.relayKey && sendIv == other.sendIv
        && receiveIv == other.receiveIv && relayHost == other.relayHost && relayPort == other.relayPort;
}

ServerCallParams ServerCallParams::read(QDataStream &payload)
{
    ServerCallParams params;
    AnswerFields(payload) >> params.callId >> params.field2 >> params.field3 >> params.field4 >> params.field5
        >> params.field6 >> params.field7 >> params.field8 >> params.field9 >> params.field10 >> params.field11
        >> params.oldCallId >> params.field13 >> params.field14;
    return params;
}

void ServerCallParams::write(QDataStream &stream) const
{
    stream << callId << field2 << field3 << field4 << field5 << field6 << field7 << field8 << field9 << field10
           << field11 << oldCallId << field13 << field14;
}

bool ServerCallParams::operator==(const ServerCallParams &other) const
{
    return callId == other.callId && field2 == other.field2 && field3 == other.field3 && field4 == other.field4
        && field5 == other.field5 && field6 == other.field6 && field7 == other.field7 && field8 == other.field8
        && field9 == other.field9 && field10 == other.field10 && field11 == other.field11
        && oldCallId == other.oldCallId && field13 == other.field13 && field14 == other.field14;
}

ClientCallResultParams ClientCallResultParams::read(QDataStream &payload)
{
    ClientCallResultParams params;
    AnswerFields(payload) >> params.field1 >> params.field2 >> params.field3 >> params.field4 >> params.field5
        >> params.field6 >> params.field7 >> params.field8 >> params.field9;
    return params;
}

void ClientCallResultParams::write(QDataStream &stream) const
{
    stream << field1 << field2 << field3 << field4 << field5 << field6 << field7 << field8 << field9;
}

bool ClientCallResultParams::operator==(const ClientCallResultParams &other) const
{
    return field1 == other.field1 && field2 == other.field2 && field3 == other.field3 && field4 == other.field4
        && field5 == other.field5 && field6 == other.field6 && field7 == other.field7 && field8 == other.field8
        && field9 == other.field9;
}

GroupCallServerKeysParams GroupCallServerKeysParams::failure(quint64 groupCallId, quint64 resultCode)
{
    GroupCallServerKeysParams params;
    params.groupCallId = groupCallId;
    params.resultCode = resultCode;
    return params;
}

GroupCallServerKeysParams GroupCallServerKeysParams::read(QDataStream &payload)
{
    GroupCallServerKeysParams params;
    qint16 port = 0;
    AnswerFields(payload) >> params.resultCode >> params.groupCallId >> params.loginKey >> params.relayKeys
        >> params.relayHost >> port;
    params.relayPort = portFromWire(port);
    return params;
}

bool GroupCallServerKeysParams::operator==(const GroupCallServerKeysParams &other) const
{
    return resultCode == other.resultCode && groupCallId == other.groupCallId && loginKey == other.loginKey
        && relayKeys == other.relayKeys && relayHost == other.relayHost && relayPort == other.relayPort;
}
