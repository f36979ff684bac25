#include "models/technical_info_model.h"

#include "base/gui_affinity.h"
#include "identity/app_info.h"
#include "interfaces/i_core_service.h"
#include "registry/client_root.h"

#include "core/api/version_utils.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcTechnicalInfoModel, "app.technicalInfoModel", QtWarningMsg)

} // namespace

TechnicalInfoModel::TechnicalInfoModel(QObject *parent) : QAbstractListModel(parent)
{
    GUI_THREAD_ONLY();
    // Before any view sees the model, so without notifications, and shown even when empty.
    rows_.append({tr("App version"), AppInfo::fullVersion()});
    rows_.append({tr("Core version"), CoreApi::VersionUtils::getCoreCommit()});
    rows_.append({tr("Qt version"), qtVersionText(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR))});

    ICoreService *core = ClientRoot::coreService();
    if (!core) {
        qCWarning(lcTechnicalInfoModel) << "TechnicalInfoModel"
                                        << "Core service is not available!";
        return;
    }
    core->getServerTextMark(
        Delegate<QString const &>(this, [this](const QString &mark) { appendValue(tr("Server"), mark); }));
}

QString TechnicalInfoModel::qtVersionText(const QString &running, const QString &builtAgainst)
{
    return running == builtAgainst ? builtAgainst : tr("%1 (built against %2)").arg(running, builtAgainst);
}

int TechnicalInfoModel::rowCount(const QModelIndex &parent) const
{
    // A list: its rows have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant TechnicalInfoModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const auto &row = rows_.at(index.row());
    switch (role) {
    case Key:
        return row.first;
    case Value:
        return row.second;
    default:
        return {};
    }
}

QHash<int, QByteArray> TechnicalInfoModel::roleNames() const
{
    static const QHash<int, QByteArray> names {{Key, "key"}, {Value, "value"}};
    return names;
}

bool TechnicalInfoModel::appendValue(const QString &label, const QString &value)
{
    if (label.isEmpty() || value.isEmpty())
        return false;
    const int row = int(rows_.size());
    beginInsertRows({}, row, row);
    rows_.append({label, value});
    endInsertRows();
    return true;
}

#include "moc_technical_info_model.cpp"
