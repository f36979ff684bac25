#pragma once

#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

// Which core log areas write lines, how many log files are kept, and reading a log file back.
//
// The levels and the number of kept files live in "logs.ini" beside the log file, so that they
// survive restarts and can be edited by hand before a start that should be logged. Every core class
// logs in a category "c.<area>.<layer>"; an area is switched as a whole through Qt's filter rules.
//
// The application's thread; nothing here locks. The filter rules are process-wide: each call that
// applies them replaces every rule set before.
class CoreLogs
{
public:
    // The most numbered older log files kept, and the cap on the stored number of kept files.
    static constexpr int kMaxLogFiles = 20;

    // The core log areas; a position in this list is the index of the area's level.
    static const QStringList &loggingCategories();
    // The rule switching every layer of one area on or off, ending in a line feed.
    static QString getFilter(const QString &area, bool enabled);

    // Opens "logs.ini", rotates the numbered log files, switches the areas and the log file. May be
    // called again, with the same or another path; each call starts from what is on disk.
    void initLogs(const QString &logFilePath);

    // One level per area, by index; areas without an entry are switched off but keep their stored
    // level.
    void setLoggingLevels(const QList<qint8> &levels);
    QList<qint8> getLoggingLevels() const;
    QStringList getLoggingCategories() const;
    // Applied after the area rules; not stored, so gone at the next start.
    void setAdditionalFilterRules(const QString &rules);
    // Takes effect at the next start.
    void setLogsCount(qint8 count);
    // The last maxSize bytes of the current log (index 0) or of a numbered older one, up to the first
    // zero byte; empty when the file cannot be read or the index names no log file.
    QString getLog(qint8 index, qint64 maxSize) const;

private:
    QString logFileName(int index) const;
    void applyFilterRules();

    QString logFilePath_;
    std::shared_ptr<QSettings> logsSettings_;
    int logsCount_ = 0;
    QString filterRules_;
    QString additionalFilterRules_;
};
