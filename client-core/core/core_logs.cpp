#include "core/core_logs.h"

#include "core/utils/debug/debug_tools.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

const QString kLogsCountKey = QStringLiteral("logsCount");

QString levelKey(const QString &area)
{
    return QStringLiteral("category_") + area;
}

} // namespace

const QStringList &CoreLogs::loggingCategories()
{
    static const QStringList areas {
        QStringLiteral("front"), QStringLiteral("smapi"), QStringLiteral("audio"), QStringLiteral("utils"),
        QStringLiteral("accnt"), QStringLiteral("calls"), QStringLiteral("chats"), QStringLiteral("cntcs"),
        QStringLiteral("devcs"), QStringLiteral("files"), QStringLiteral("srinf"), QStringLiteral("stngs"),
        QStringLiteral("state"), QStringLiteral("ucnts"), QStringLiteral("mesgs"), QStringLiteral("other"),
    };
    return areas;
}

QString CoreLogs::getFilter(const QString &area, bool enabled)
{
    return QStringLiteral("c.") + area + (enabled ? QStringLiteral(".*=true\n") : QStringLiteral(".*=false\n"));
}

void CoreLogs::initLogs(const QString &logFilePath)
{
    logFilePath_ = logFilePath;
    const QString iniPath = QFileInfo(logFilePath).absolutePath() + QStringLiteral("/logs.ini");
    logsSettings_ = std::make_shared<QSettings>(iniPath, QSettings::IniFormat);
    logsCount_ = logsSettings_->value(kLogsCountKey, 0).toInt();

    // From the oldest down, so that each move lands on a number already vacated. Failed moves and
    // deletions are left alone: a stale old log is no reason to stop the start.
    for (int n = kMaxLogFiles; n >= 1; --n) {
        const QString target = logFileName(n);
        if (n < logsCount_) {
            const QString source = logFileName(n - 1);
            if (QFile::exists(source)) {
                QFile::remove(target);
                QFile::rename(source, target);
            }
        } else {
            QFile::remove(target);
        }
    }

    filterRules_.clear();
    additionalFilterRules_.clear();
    for (const QString &area : loggingCategories())
        filterRules_ += getFilter(area, logsSettings_->value(levelKey(area), 0).toInt() > 0);
    applyFilterRules();

    if (logsCount_ <= 0)
        QFile::remove(logFilePath_);
    else
        CDebugTools::logToFile.store(true);
}

void CoreLogs::setLoggingLevels(const QList<qint8> &levels)
{
    if (!logsSettings_)
        return;
    filterRules_.clear();
    const QStringList &areas = loggingCategories();
    for (int index = 0; index < areas.size(); ++index) {
        bool enabled = false;
        if (index < levels.size()) {
            const int level = levels.at(index);
            logsSettings_->setValue(levelKey(areas.at(index)), level);
            enabled = level > 0;
        }
        filterRules_ += getFilter(areas.at(index), enabled);
    }
    applyFilterRules();
    logsSettings_->sync();
}

QList<qint8> CoreLogs::getLoggingLevels() const
{
    QList<qint8> levels;
    for (const QString &area : loggingCategories()) {
        const int level = logsSettings_ ? logsSettings_->value(levelKey(area), 0).toInt() : 0;
        levels.append(static_cast<qint8>(level & 0xff));
    }
    return levels;
}

QStringList CoreLogs::getLoggingCategories() const
{
    return loggingCategories();
}

void CoreLogs::setAdditionalFilterRules(const QString &rules)
{
    additionalFilterRules_ = rules;
    applyFilterRules();
}

void CoreLogs::setLogsCount(qint8 count)
{
    logsCount_ = qMin<int>(count, kMaxLogFiles);
    if (!logsSettings_)
        return;
    logsSettings_->setValue(kLogsCountKey, logsCount_);
    logsSettings_->sync();
}

QString CoreLogs::getLog(qint8 index, qint64 maxSize) const
{
    // The index comes from the application; one outside the kept files must not reach another file
    // next to the log, such as "debug.log-1".
    if (index < 0 || index > kMaxLogFiles || logFilePath_.isEmpty())
        return QString();

    QFile file(logFileName(index));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    if (file.size() > maxSize)
        file.seek(file.size() - qMax<qint64>(maxSize, 0));
    QByteArray bytes = file.readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

QString CoreLogs::logFileName(int index) const
{
    return index == 0 ? logFilePath_ : logFilePath_ + QString::number(index);
}

void CoreLogs::applyFilterRules()
{
    QLoggingCategory::setFilterRules(filterRules_ + additionalFilterRules_);
}
