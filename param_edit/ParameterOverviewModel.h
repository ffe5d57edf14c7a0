#pragma once
// The rows of the parameter overview as a table model: one row per group
// header and per parameter, in the order of OverviewReportRows. The window
// nests, sorts and collapses them in a proxy; the model only holds them.

#include "param_edit/ParamEditState.h"

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <vector>

namespace pemtra {

// One row of the grid: a group header (Prmnum 0, only GroupName shown) or a
// parameter with its texts and 1-based table index.
struct OverviewGridRow {
    OverviewReportRow Texts;
    int32_t Prmnum = 0;
    int32_t Group = 0;  // 0-based position of the row's group in the fill
    QString GroupName;  // the group title without the report's tags
};

// The texts above and below the grid.
struct OverviewLabels {
    QString DRVT;      // drive type code of the program's capacity code
    QString DRVSOFT;   // the program's software number, "Pemtra (STD)" for 0
    QString DRVT2;     // the connected drive's, in the differences view
    QString DRVSOFT2;
    bool Comparison = false;  // the differences view: drive labels and columns shown
    QString FooterInfo;
};

class ParameterOverviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Title, Setting, DriveSetting, Extension, Description, Description2, PRMNUM, ColumnCount };
    enum Role {
        GroupRole = Qt::UserRole + 1,  // int: the row's group position
        GroupHeaderRole,               // bool: a group header row
        GroupNameRole,                 // QString: the group title
        PrmnumRole,                    // int: the table index, 0 for a header
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Takes the rows of a fill. With `rebuild`, or when the fill gave other
    // rows than those shown (other parameters or groups), the model is reset;
    // otherwise the texts of the rows shown are rewritten in place.
    void setRows(std::vector<OverviewGridRow> rows, bool rebuild);
    const std::vector<OverviewGridRow> &rows() const { return m_rows; }

    const OverviewLabels &labels() const { return m_labels; }
    void setLabels(const OverviewLabels &labels) { m_labels = labels; }

    // A fill ended (its rows and labels are in place).
    void announceFilled() { emit filled(); }

signals:
    void filled();

private:
    std::vector<OverviewGridRow> m_rows;
    OverviewLabels m_labels;
};

// The overview's one model, for the whole run.
ParameterOverviewModel &OverviewModel();

} // namespace pemtra
