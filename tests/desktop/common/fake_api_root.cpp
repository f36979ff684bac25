#include "fake_api_root.h"

void FakeApiRoot::startCore(CoreApi::OpResultDelegate result)
{
    started_.store(true);
    record(QStringLiteral("startCore"), {}, respond(result), {QVariant::fromValue(CoreApi::OpResult::Ok)});
}

void FakeApiRoot::stopCore(CoreApi::OpResultDelegate result)
{
    started_.store(false);
    record(QStringLiteral("stopCore"), {}, respond(result), {QVariant::fromValue(CoreApi::OpResult::Ok)});
}

void FakeApiRoot::destroyCore(CoreApi::OpResultDelegate result)
{
    record(QStringLiteral("destroyCore"), {}, respond(result), {QVariant::fromValue(CoreApi::OpResult::Ok)});
}

void FakeApiRoot::cleanupLocalFiles(CoreApi::ContainerWipeMode mode, CoreApi::OpResultDelegate result)
{
    record(QStringLiteral("cleanupLocalFiles"), {int(mode)}, respond(result),
           {QVariant::fromValue(CoreApi::OpResult::Ok)});
}

void FakeApiRoot::setLoggingLevels(const QList<qint8> &levels)
{
    QVariantList values;
    for (const qint8 level : levels)
        values.append(int(level));
    record(QStringLiteral("setLoggingLevels"), {values});
}

void FakeApiRoot::setAdditionalFilterRules(const QString &rules)
{
    record(QStringLiteral("setAdditionalFilterRules"), {rules});
}

void FakeApiRoot::setLogsCount(qint8 count)
{
    record(QStringLiteral("setLogsCount"), {int(count)});
}

#include "moc_fake_api_root.cpp"
