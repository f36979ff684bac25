#include "core/cryptocontainer/qsqlite_driver.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QPointer>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVector>

#include <limits>

namespace {

Q_LOGGING_CATEGORY(lcContainerDriver, "c.files.dr")

constexpr int kChecksumReserveBytes = 16;
constexpr int kDefaultBusyTimeoutMs = 5000;

// The database name with the parameter that names the driver's progress hook put first, so that
// a parameter of the same name in the name given cannot override it. A URI without a query gets one;
// a fragment stays at the end.
QByteArray withProgressHook(const QString &uri, uint64_t token)
{
    QByteArray name = uri.toUtf8();
    if (token == 0 || !name.startsWith("file:"))
        return name;
    const QByteArray parameter = "sfs_progress=" + QByteArray::number(qulonglong(token));
    int fragment = name.indexOf('#');
    if (fragment < 0)
        fragment = name.size();
    const int query = name.indexOf('?');
    if (query >= 0 && query < fragment)
        return name.insert(query + 1, parameter + '&');
    return name.insert(fragment, '?' + parameter);
}

QString errorText(const char *text)
{
    return QCoreApplication::translate("QSQLiteResult", text);
}

QVariant::Type typeOfValue(int sqliteType)
{
    switch (sqliteType) {
    case SQLITE_INTEGER:
        return QVariant::LongLong;
    case SQLITE_FLOAT:
        return QVariant::Double;
    case SQLITE_TEXT:
        return QVariant::String;
    case SQLITE_BLOB:
        return QVariant::ByteArray;
    default:
        return QVariant::Invalid;
    }
}

// The column affinity rules of SQLite, applied to the declared type. A column without a type, or
// of numeric affinity, holds whatever it is given (dates as text, for instance): there the first
// row's value tells more than the declaration.
QVariant::Type typeOfColumn(const char *declared, int firstValueType)
{
    const QByteArray type = QByteArray(declared).toUpper();
    if (type.contains("INT"))
        return QVariant::LongLong;
    if (type.contains("CHAR") || type.contains("CLOB") || type.contains("TEXT"))
        return QVariant::String;
    if (type.contains("BLOB"))
        return QVariant::ByteArray;
    if (type.contains("REAL") || type.contains("FLOA") || type.contains("DOUB"))
        return QVariant::Double;
    const QVariant::Type valueType = typeOfValue(firstValueType);
    if (valueType != QVariant::Invalid || type.isEmpty())
        return valueType;
    return QVariant::Double;
}

int bindParameter(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.userType()) {
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, index, value.toBool() ? 1 : 0);
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        // Beyond the signed range SQLite itself falls back to a real for an integer literal.
        if (number > qulonglong(std::numeric_limits<sqlite3_int64>::max()))
            return sqlite3_bind_double(statement, index, double(number));
        return sqlite3_bind_int64(statement, index, sqlite3_int64(number));
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob(statement, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
    }
    case QMetaType::QDateTime:
        return sqlite3_bind_text(statement, index, value.toDateTime().toString(Qt::ISODateWithMs).toUtf8().constData(),
                                 -1, SQLITE_TRANSIENT);
    case QMetaType::QDate:
        return sqlite3_bind_text(statement, index, value.toDate().toString(Qt::ISODate).toUtf8().constData(), -1,
                                 SQLITE_TRANSIENT);
    case QMetaType::QTime:
        return sqlite3_bind_text(statement, index, value.toTime().toString(Qt::ISODateWithMs).toUtf8().constData(), -1,
                                 SQLITE_TRANSIENT);
    default:
        break;
    }
    if (value.userType() != QMetaType::QString && !value.canConvert<QString>())
        return SQLITE_MISMATCH;
    const QByteArray text = value.toString().toUtf8();
    return sqlite3_bind_text(statement, index, text.constData(), text.size(), SQLITE_TRANSIENT);
}

// Whether the rest of a statement text holds nothing but white space, comments and semicolons,
// by SQLite's rules: an unterminated block comment runs to the end of the text.
bool onlySeparators(const char *text)
{
    if (!text)
        return true;
    const char *p = text;
    while (*p) {
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\f' || *p == '\r' || *p == ';') {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            p += 2;
            while (*p && !(p[0] == '*' && p[1] == '/'))
                ++p;
            if (*p)
                p += 2;
        } else {
            return false;
        }
    }
    return true;
}

QVariant columnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
        // An empty text is still a value, not a null: keep the pointer non-null.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return QString::fromUtf8(text ? text : "", sqlite3_column_bytes(statement, column));
    }
    case SQLITE_BLOB: {
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement, column));
        return QByteArray(bytes ? bytes : "", sqlite3_column_bytes(statement, column));
    }
    default:
        return QVariant();
    }
}

} // namespace

namespace zorbel::sql {

// Rows are cached as they are stepped so that QSqlQuery can move backwards. A forward-only query
// reads the row its statement stands on, each value when it is asked for.
class QSQLiteResult : public QSqlResult
{
public:
    explicit QSQLiteResult(const QSQLiteDriver *driver);
    ~QSQLiteResult() override;

    QVariant handle() const override;

    // Finalizes the compiled statement before its connection closes. The text stays: the next
    // exec compiles it again. An active query that keeps its columns still describes them.
    void releaseStatement(bool keepColumns = false);

    // The statement while the query's current row is the one it stands on, else null.
    sqlite3_stmt *statementOnCurrentRow() const;

protected:
    bool prepare(const QString &query) override;
    bool exec() override;
    bool reset(const QString &query) override;
    bool fetch(int i) override;
    bool fetchFirst() override;
    bool fetchLast() override;
    QVariant data(int i) override;
    bool isNull(int i) override;
    int size() override;
    int numRowsAffected() override;
    QVariant lastInsertId() const override;
    QSqlRecord record() const override;
    void detachFromResultSet() override;

private:
    sqlite3 *connection() const;
    bool compile();
    bool bindAll();
    // A forward-only query copies the row only when asked (the last row, which the statement
    // leaves behind once stepped past).
    int step(bool copyRow = false);
    QVector<QVariant> currentRow() const;
    void makeColumns() const;
    int cachedRowCount() const { return onStatementRow_ ? 1 : int(rows_.size()); }
    void clearRows();
    void setStatementError(const char *text, int code);

    QPointer<const QSQLiteDriver> driver_;
    sqlite3_stmt *statement_ = nullptr;
    QByteArray text_;
    QVector<QVector<QVariant>> rows_;
    // Row number of rows_.first(); above zero only for forward-only queries.
    int firstCachedRow_ = 0;
    int rowsStepped_ = 0;
    // The row numbered firstCachedRow_ is the statement's current one, not copied into rows_.
    bool onStatementRow_ = false;
    int columnCount_ = 0;
    bool exhausted_ = true;
    // Made from the statement by makeColumns() once asked for, or before the statement goes.
    mutable QSqlRecord columns_;
    mutable bool columnsMade_ = false;
    QVector<int> firstRowTypes_;
    int rowsAffected_ = -1;
    qlonglong lastInsertId_ = 0;
};

QSQLiteResult::QSQLiteResult(const QSQLiteDriver *driver) : QSqlResult(driver), driver_(driver)
{
    driver->results_.insert(this);
}

QSQLiteResult::~QSQLiteResult()
{
    releaseStatement();
    if (driver_)
        driver_->results_.remove(this);
}

QVariant QSQLiteResult::handle() const
{
    return QVariant::fromValue(statement_);
}

void QSQLiteResult::releaseStatement(bool keepColumns)
{
    if (keepColumns && isActive() && isSelect())
        makeColumns();
    clearRows();
    if (statement_ && driver_ && driver_->db_)
        driver_->parkStatement(text_, statement_);
    else
        sqlite3_finalize(statement_);
    statement_ = nullptr;
}

sqlite3 *QSQLiteResult::connection() const
{
    return driver_ ? driver_->db_ : nullptr;
}

void QSQLiteResult::setStatementError(const char *text, int code)
{
    sqlite3 *db = connection();
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromLatin1(sqlite3_errstr(code));
    setLastError(QSqlError(errorText(text), message, QSqlError::StatementError, QString::number(code)));
}

bool QSQLiteResult::compile()
{
    sqlite3 *db = connection();
    if (!db) {
        setLastError(QSqlError(errorText(QT_TRANSLATE_NOOP("QSQLiteResult", "Unable to execute statement")),
                               errorText(QT_TRANSLATE_NOOP("QSQLiteResult", "No database connection")),
                               QSqlError::StatementError));
        return false;
    }
    // Compiled from this very text before, when it was found to hold one statement.
    statement_ = driver_->takeIdleStatement(text_);
    if (statement_)
        return true;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, text_.constData(), text_.size() + 1, &statement_, &tail);
    if (rc != SQLITE_OK) {
        setStatementError(QT_TRANSLATE_NOOP("QSQLiteResult", "Unable to execute statement"), rc);
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        return false;
    }
    // One compiled statement runs one statement: whatever follows it would be dropped while the
    // query reported success, so a text with more is refused before anything of it runs.
    if (!onlySeparators(tail)) {
        setLastError(
            QSqlError(errorText(QT_TRANSLATE_NOOP("QSQLiteResult", "Unable to execute multiple statements at a time")),
                      QString::fromLatin1(sqlite3_errstr(SQLITE_MISUSE)), QSqlError::StatementError,
                      QString::number(SQLITE_MISUSE)));
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        return false;
    }
    return true;
}

bool QSQLiteResult::prepare(const QString &query)
{
    releaseStatement();
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    text_ = query.toUtf8();
    return compile();
}

bool QSQLiteResult::reset(const QString &query)
{
    return prepare(query) && exec();
}

bool QSQLiteResult::bindAll()
{
    const QVector<QVariant> &values = boundValues();
    if (values.size() > sqlite3_bind_parameter_count(statement_)) {
        setLastError(QSqlError(errorText(QT_TRANSLATE_NOOP("QSQLiteResult", "Unable to bind parameters")),
                               errorText(QT_TRANSLATE_NOOP("QSQLiteResult", "Parameter count mismatch")),
                               QSqlError::StatementError, QString::number(SQLITE_RANGE)));
        return false;
    }
    for (int i = 0; i < values.size(); ++i) {
        const int rc = bindParameter(statement_, i + 1, values.at(i));
        if (rc != SQLITE_OK) {
            setStatementError(QT_TRANSLATE_NOOP("QSQLiteResult", "Unable to bind parameters"), rc);
            return false;
        }
    }
    return true;
}

bool QSQLiteResult::exec()
{
    clearRows();
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    setLastError(QSqlError());
    if (!statement_ && !compile())
        return false;
    // A text of comments or white space only compiles to nothing and runs as nothing.
    if (!statement_) {
        setSelect(false);
        setActive(true);
        return true;
    }
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    if (!bindAll())
        return false;
    // Writes left for a later commit go first: a statement that writes or begins, ends or marks a
    // transaction then runs as it would have, and only a read shares their open transaction.
    if (driver_ && driver_->deferred_
        && !(sqlite3_stmt_readonly(statement_) != 0 && sqlite3_column_count(statement_) > 0))
        // Results are made by the driver's const factory; the connection is the driver's own.
        const_cast<QSQLiteDriver *>(driver_.data())->commitDeferred();

    exhausted_ = false;
    const int rc = step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return false;

    columnCount_ = sqlite3_column_count(statement_);
    const int columnCount = columnCount_;
    // The record is made when asked for; it needs the first row's kinds, which are kept.
    columns_.clear();
    columnsMade_ = false;
    firstRowTypes_.clear();
    if (rc == SQLITE_ROW) {
        firstRowTypes_.reserve(columnCount);
        for (int column = 0; column < columnCount; ++column)
            firstRowTypes_.append(sqlite3_column_type(statement_, column));
    }
    sqlite3 *db = connection();
    setSelect(columnCount > 0);
    rowsAffected_ = columnCount > 0 ? -1 : sqlite3_changes(db);
    lastInsertId_ = sqlite3_last_insert_rowid(db);
    setActive(true);
    return true;
}

int QSQLiteResult::step(bool copyRow)
{
    if (exhausted_ || !statement_)
        return SQLITE_DONE;
    const int rc = sqlite3_step(statement_);
    onStatementRow_ = false;
    if (rc == SQLITE_ROW) {
        if (isForwardOnly()) {
            rows_.clear();
            firstCachedRow_ = rowsStepped_;
        }
        ++rowsStepped_;
        if (isForwardOnly() && !copyRow)
            onStatementRow_ = true;
        else
            rows_.append(currentRow());
        return rc;
    }
    // Stepping a finished statement again would run it from the start.
    exhausted_ = true;
    if (rc != SQLITE_DONE) {
        setStatementError(QT_TRANSLATE_NOOP("QSQLiteResult", "Unable to execute statement"), rc);
        sqlite3_reset(statement_);
    }
    return rc;
}

void QSQLiteResult::makeColumns() const
{
    if (columnsMade_ || !statement_)
        return;
    columnsMade_ = true;
    for (int column = 0; column < columnCount_; ++column) {
        const int firstValueType = column < firstRowTypes_.size() ? firstRowTypes_.at(column) : SQLITE_NULL;
        columns_.append(QSqlField(QString::fromUtf8(sqlite3_column_name(statement_, column)),
                                  typeOfColumn(sqlite3_column_decltype(statement_, column), firstValueType)));
    }
}

QVector<QVariant> QSQLiteResult::currentRow() const
{
    const int columnCount = sqlite3_column_count(statement_);
    QVector<QVariant> row;
    row.reserve(columnCount);
    for (int column = 0; column < columnCount; ++column)
        row.append(columnValue(statement_, column));
    return row;
}

void QSQLiteResult::clearRows()
{
    rows_.clear();
    firstCachedRow_ = 0;
    rowsStepped_ = 0;
    onStatementRow_ = false;
    exhausted_ = true;
}

sqlite3_stmt *QSQLiteResult::statementOnCurrentRow() const
{
    return onStatementRow_ && at() == firstCachedRow_ ? statement_ : nullptr;
}

bool QSQLiteResult::fetch(int i)
{
    if (i < firstCachedRow_)
        return false;
    while (i >= firstCachedRow_ + cachedRowCount()) {
        if (step() != SQLITE_ROW)
            return false;
    }
    setAt(i);
    return true;
}

bool QSQLiteResult::fetchFirst()
{
    return fetch(0);
}

bool QSQLiteResult::fetchLast()
{
    // The row the statement stands on now may be the last: it is copied before stepping on.
    if (onStatementRow_) {
        rows_.append(currentRow());
        onStatementRow_ = false;
    }
    while (step(true) == SQLITE_ROW) { }
    if (rows_.isEmpty())
        return false;
    setAt(firstCachedRow_ + rows_.size() - 1);
    return true;
}

QVariant QSQLiteResult::data(int i)
{
    if (sqlite3_stmt *statement = statementOnCurrentRow())
        return i >= 0 && i < columnCount_ ? columnValue(statement, i) : QVariant();
    const int row = at() - firstCachedRow_;
    if (row < 0 || row >= rows_.size())
        return QVariant();
    return rows_.at(row).value(i);
}

bool QSQLiteResult::isNull(int i)
{
    if (sqlite3_stmt *statement = statementOnCurrentRow())
        return i < 0 || i >= columnCount_ || sqlite3_column_type(statement, i) == SQLITE_NULL;
    return data(i).isNull();
}

int QSQLiteResult::size()
{
    return -1;
}

int QSQLiteResult::numRowsAffected()
{
    return rowsAffected_;
}

QVariant QSQLiteResult::lastInsertId() const
{
    return lastInsertId_ != 0 ? QVariant(lastInsertId_) : QVariant();
}

QSqlRecord QSQLiteResult::record() const
{
    if (!isActive() || !isSelect())
        return QSqlRecord();
    makeColumns();
    return columns_;
}

void QSQLiteResult::detachFromResultSet()
{
    clearRows();
    if (statement_)
        sqlite3_reset(statement_);
}

RowReader::RowReader(const QSqlQuery &query) : query_(query)
{
    // Every result of this driver is one of ours.
    if (!query.isValid() || !qobject_cast<const QSQLiteDriver *>(query.driver()))
        return;
    statement_ = static_cast<const QSQLiteResult *>(query.result())->statementOnCurrentRow();
    if (!statement_)
        return;
    // Held, the values the statement lends may be read without taking it at each column.
    lock_ = sqlite3_db_mutex(sqlite3_db_handle(statement_));
    sqlite3_mutex_enter(lock_);
    columnCount_ = sqlite3_data_count(statement_);
}

RowReader::~RowReader()
{
    if (lock_)
        sqlite3_mutex_leave(lock_);
}

sqlite3_value *RowReader::value(int column, int &type) const
{
    if (column < 0 || column >= columnCount_) {
        type = SQLITE_NULL;
        return nullptr;
    }
    sqlite3_value *value = sqlite3_column_value(statement_, column);
    type = sqlite3_value_type(value);
    return value;
}

bool RowReader::isNull(int column) const
{
    if (!statement_)
        return query_.value(column).isNull();
    int type = SQLITE_NULL;
    value(column, type);
    return type == SQLITE_NULL;
}

template<typename T, typename FromInteger, typename Converted>
T RowReader::number(int column, FromInteger fromInteger, Converted converted) const
{
    if (!statement_)
        return converted(query_.value(column));
    int type = SQLITE_NULL;
    sqlite3_value *found = value(column, type);
    if (type == SQLITE_INTEGER)
        return fromInteger(sqlite3_value_int64(found));
    return type == SQLITE_NULL ? T() : converted(columnValue(statement_, column));
}

qlonglong RowReader::toLongLong(int column) const
{
    return number<qlonglong>(
        column, [](sqlite3_int64 value) { return qlonglong(value); },
        [](const QVariant &value) { return value.toLongLong(); });
}

int RowReader::toInt(int column) const
{
    return number<int>(
        column, [](sqlite3_int64 value) { return int(value); }, [](const QVariant &value) { return value.toInt(); });
}

uint RowReader::toUInt(int column) const
{
    return number<uint>(
        column, [](sqlite3_int64 value) { return uint(value); }, [](const QVariant &value) { return value.toUInt(); });
}

bool RowReader::toBool(int column) const
{
    return number<bool>(
        column, [](sqlite3_int64 value) { return value != 0; }, [](const QVariant &value) { return value.toBool(); });
}

QString RowReader::toString(int column) const
{
    if (!statement_)
        return query_.value(column).toString();
    int type = SQLITE_NULL;
    sqlite3_value *found = value(column, type);
    if (type == SQLITE_TEXT) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(found));
        return QString::fromUtf8(text ? text : "", sqlite3_value_bytes(found));
    }
    return type == SQLITE_NULL ? QString() : columnValue(statement_, column).toString();
}

QByteArray RowReader::toByteArray(int column) const
{
    if (!statement_)
        return query_.value(column).toByteArray();
    int type = SQLITE_NULL;
    sqlite3_value *found = value(column, type);
    if (type == SQLITE_BLOB) {
        const auto *bytes = static_cast<const char *>(sqlite3_value_blob(found));
        return QByteArray(bytes ? bytes : "", sqlite3_value_bytes(found));
    }
    return type == SQLITE_NULL ? QByteArray() : columnValue(statement_, column).toByteArray();
}

QSQLiteDriver::QSQLiteDriver() : QSqlDriver(nullptr)
{
    const sfs_progress hook {1, &QSQLiteDriver::progressCallback, 100, this};
    progressToken_ = sfs_progress_add(&hook);
}

QSQLiteDriver::~QSQLiteDriver()
{
    // First: a fill on another connection's thread may be calling it right now.
    sfs_progress_remove(progressToken_);
    if (db_) {
        close();
        // Still open: something outside the driver holds the connection busy. It closes once that
        // is finished.
        if (db_)
            sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

sqlite3_stmt *QSQLiteDriver::takeIdleStatement(const QByteArray &text) const
{
    const auto found = idleStatements_.find(text);
    if (found == idleStatements_.end())
        return nullptr;
    sqlite3_stmt *statement = found.value();
    idleStatements_.erase(found);
    return statement;
}

void QSQLiteDriver::parkStatement(const QByteArray &text, sqlite3_stmt *statement) const
{
    // Enough for every statement of the storages' busiest steps, few enough to cost little memory.
    constexpr int kIdleStatements = 128;
    // A reset ends the statement's read of the database, so a parked one holds no lock.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (idleStatements_.size() >= kIdleStatements) {
        sqlite3_finalize(statement);
        return;
    }
    idleStatements_.insert(text, statement);
}

void QSQLiteDriver::finalizeIdleStatements() const
{
    for (sqlite3_stmt *statement : qAsConst(idleStatements_))
        sqlite3_finalize(statement);
    idleStatements_.clear();
}

int QSQLiteDriver::progressCallback(void *userData, uint32_t step)
{
    emit static_cast<QSQLiteDriver *>(userData)->callbackContainerCreationProgressChanged(int(step));
    return 0;
}

bool QSQLiteDriver::hasFeature(DriverFeature feature) const
{
    switch (feature) {
    case Transactions:
    case PreparedQueries:
    case PositionalPlaceholders:
    case LastInsertId:
    case FinishQuery:
    case BLOB:
    case Unicode:
        return true;
    default:
        return false;
    }
}

bool QSQLiteDriver::open(const QString &db, const QString &, const QString &, const QString &, int,
                         const QString &connectOptions)
{
    if (isOpen())
        close();
    // Held busy from outside the driver: it closes once that is finished.
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        setOpen(false);
    }

    bool readOnly = false;
    int flags = SQLITE_OPEN_FULLMUTEX;
    int busyTimeout = kDefaultBusyTimeoutMs;
    const QString busyTimeoutOption = QStringLiteral("QSQLITE_BUSY_TIMEOUT");
    const QStringList options = connectOptions.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &entry : options) {
        const QString option = entry.trimmed();
        if (option == QLatin1String("QSQLITE_OPEN_READONLY")) {
            readOnly = true;
        } else if (option == QLatin1String("QSQLITE_OPEN_URI")) {
            flags |= SQLITE_OPEN_URI;
        } else if (option == QLatin1String("QSQLITE_ENABLE_SHARED_CACHE")) {
            flags |= SQLITE_OPEN_SHAREDCACHE;
        } else if (option.startsWith(busyTimeoutOption)) {
            const QString value = option.mid(busyTimeoutOption.size()).trimmed();
            bool ok = false;
            const int milliseconds = value.startsWith(QLatin1Char('=')) ? value.mid(1).trimmed().toInt(&ok) : 0;
            if (ok)
                busyTimeout = milliseconds;
        }
    }
    flags |= readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

    int rc = sfs_init();
    sqlite3 *handle = nullptr;
    const QByteArray name = (flags & SQLITE_OPEN_URI) != 0 ? withProgressHook(db, progressToken_) : db.toUtf8();
    if (rc == SQLITE_OK)
        rc = sqlite3_open_v2(name.constData(), &handle, flags, securefs::kVfsName);
    if (rc == SQLITE_OK) {
        // Every page keeps its last bytes for the container's checksum; the layer refuses a
        // database that does not leave them free.
        int reserve = kChecksumReserveBytes;
        rc = sqlite3_file_control(handle, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_busy_timeout(handle, busyTimeout);
    // The schemas' cascades need foreign keys, which the system SQLite leaves off.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(handle, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(handle);
        // sqlite3_errstr is the fixed text of the code: the database name, which carries the
        // password, cannot leak through it.
        qCWarning(lcContainerDriver) << "opening the container failed with code" << rc;
        setLastError(QSqlError(tr("Error opening database"), QString::fromLatin1(sqlite3_errstr(rc)),
                               QSqlError::ConnectionError, QString::number(rc)));
        setOpenError(true);
        return false;
    }
    db_ = handle;
    setOpen(true);
    setOpenError(false);
    return true;
}

void QSQLiteDriver::close()
{
    if (!db_)
        return;
    commitDeferred();
    for (QSQLiteResult *result : qAsConst(results_))
        result->releaseStatement(true);
    finalizeIdleStatements();
    const int rc = sqlite3_close(db_);
    if (rc != SQLITE_OK) {
        qCWarning(lcContainerDriver) << "closing the container failed with code" << rc;
        setLastError(QSqlError(tr("Error closing database"), QString::fromUtf8(sqlite3_errmsg(db_)),
                               QSqlError::ConnectionError, QString::number(rc)));
        return;
    }
    db_ = nullptr;
    setOpen(false);
    setOpenError(false);
}

QSqlResult *QSQLiteDriver::createResult() const
{
    return new QSQLiteResult(this);
}

bool QSQLiteDriver::runTransactionStatement(const char *statement, const char *failureText)
{
    const int rc = db_ ? sqlite3_exec(db_, statement, nullptr, nullptr, nullptr) : SQLITE_MISUSE;
    if (rc == SQLITE_OK)
        return true;
    const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromLatin1(sqlite3_errstr(rc));
    setLastError(QSqlError(tr(failureText), message, QSqlError::TransactionError, QString::number(rc)));
    return false;
}

namespace {

// Where a transaction that took deferred writes began: its rollback goes back to here.
constexpr char kTakeDeferred[] = "SAVEPOINT deferred_writes";
constexpr char kUndoToDeferred[] = "ROLLBACK TO deferred_writes";
constexpr char kKeepDeferred[] = "RELEASE deferred_writes";

} // namespace

bool QSQLiteDriver::beginTransaction()
{
    if (deferred_) {
        deferred_ = false;
        if (runTransactionStatement(kTakeDeferred, QT_TR_NOOP("Unable to begin transaction"))) {
            adopted_ = true;
            return true;
        }
        deferred_ = true;
        if (!commitDeferred())
            return false;
    }
    return runTransactionStatement("BEGIN", QT_TR_NOOP("Unable to begin transaction"));
}

bool QSQLiteDriver::inTransaction() const
{
    return db_ && !sqlite3_get_autocommit(db_);
}

bool QSQLiteDriver::commitTransaction()
{
    // Deferred writes open mean no transaction was begun: they are committed, and the COMMIT
    // below fails as it would without them.
    commitDeferred();
    // COMMIT ends the savepoint of taken writes with the rest.
    adopted_ = false;
    return runTransactionStatement("COMMIT", QT_TR_NOOP("Unable to commit transaction"));
}

bool QSQLiteDriver::rollbackTransaction()
{
    if (adopted_) {
        adopted_ = false;
        // The writes taken over were done; only this transaction's own are undone. Should even
        // that fail, the whole transaction goes.
        if (runTransactionStatement(kUndoToDeferred, QT_TR_NOOP("Unable to rollback transaction"))) {
            deferred_ = true;
            commitDeferred();
            return true;
        }
    } else {
        commitDeferred();
    }
    return runTransactionStatement("ROLLBACK", QT_TR_NOOP("Unable to rollback transaction"));
}

bool QSQLiteDriver::deferCommit()
{
    if (!db_ || deferred_ || sqlite3_get_autocommit(db_) != 0)
        return false;
    // A transaction that took deferred writes and defers again keeps no mark of where they end.
    if (adopted_ && !runTransactionStatement(kKeepDeferred, QT_TR_NOOP("Unable to commit transaction")))
        return false;
    adopted_ = false;
    deferred_ = true;
    return true;
}

bool QSQLiteDriver::commitDeferred()
{
    if (!deferred_)
        return true;
    deferred_ = false;
    if (runTransactionStatement("COMMIT", QT_TR_NOOP("Unable to commit transaction")))
        return true;
    // As a kill before the commit would: the writes are made again by whoever deferred them.
    qCWarning(lcContainerDriver) << "deferred writes not committed, rolled back";
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

QVariant QSQLiteDriver::handle() const
{
    return QVariant::fromValue(db_);
}

} // namespace zorbel::sql

#include "moc_qsqlite_driver.cpp"
