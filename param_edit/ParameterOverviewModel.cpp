/*
 * Serves the rows of the latest fill to Qt views as a flat, read-only table. Display texts come by
 * column, while the custom roles give a row's group and table index whatever the column, so a
 * proxy can nest the rows. New rows arrive through setRows, which chooses between a full reset and
 * an in-place update.
 */
#include "param_edit/ParameterOverviewModel.h"

#include <algorithm>

namespace pemtra {

namespace {

// The order must follow the Column enum, since headerData indexes this array by section.
const char *const kOverviewColumnCaptions[ParameterOverviewModel::ColumnCount] = {
    "Parameter", "Program Setting", "Drive Setting", "Unit", "Info (Program)", "Info (Drive)", "PRMNUM",
};

// Same parameters and groups in the same order: the rows can be rewritten in place.
bool SameRowLayout(const std::vector<OverviewGridRow> &a, const std::vector<OverviewGridRow> &b)
{
    // Rows of different number compare unequal, and the texts are left out on purpose: they may
    // change in place.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const OverviewGridRow &x, const OverviewGridRow &y) {
        return x.Prmnum == y.Prmnum && x.Group == y.Group && x.GroupName == y.GroupName;
    });
}

} // namespace

int ParameterOverviewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ParameterOverviewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ParameterOverviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const OverviewGridRow &row = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case GroupRole: return row.Group;
    case GroupHeaderRole: return row.Prmnum == 0;
    case GroupNameRole: return row.GroupName;
    case PrmnumRole: return row.Prmnum;
    case Qt::DisplayRole: break;
    default: return {};
    }
    // Headers show GroupName because their Texts.Title carries the report's tags.
    if (row.Prmnum == 0) return index.column() == Title ? QVariant(row.GroupName) : QVariant(QString());
    switch (index.column()) {
    case Title: return row.Texts.Title;
    case Setting: return row.Texts.Value;
    case DriveSetting: return row.Texts.Value2;
    case Extension: return row.Texts.Units;
    case Description: return row.Texts.Info;
    case Description2: return row.Texts.Info2;
    case PRMNUM: return row.Prmnum;
    default: return {};
    }
}

QVariant ParameterOverviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromLatin1(kOverviewColumnCaptions[section]);
}

Qt::ItemFlags ParameterOverviewModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void ParameterOverviewModel::setRows(std::vector<OverviewGridRow> rows, bool rebuild)
{
    // A reset makes views drop their indexes and selection, so it is avoided when only texts
    // changed.
    if (rebuild || !SameRowLayout(rows, m_rows)) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    m_rows = std::move(rows);
    // The other roles cannot have changed here, as the layouts matched. With no rows there is no
    // last index to report.
    if (!m_rows.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::DisplayRole});
}

ParameterOverviewModel &OverviewModel()
{
    // Built on first use and shared by the fill and the views.
    static ParameterOverviewModel model;
    return model;
}

} // namespace pemtra
