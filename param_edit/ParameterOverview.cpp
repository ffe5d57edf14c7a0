/*
 * Walks the parameter table once per fill, keeps the parameters that the column, the user's access
 * and the view let through, and turns each into display texts with a header row before each group.
 * FillParameterOverview drives this: it records its arguments, collects the grid, copies the texts
 * to OverviewReportRows, moves the grid into the shared model and then announces the result.
 * RefreshOverviewAfterEdit replays the recorded arguments and steers the next fill through the
 * global OverviewRebuildGrid. A list value without an offered option, or an exception, ends the
 * walk early but keeps the rows already built.
 */
#include "param_edit/ParameterOverview.h"

#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/Formatting.h"
#include "drive_model/SoftwareVersions.h"
#include "drive_model/UnitTexts.h"
#include "drive_model/ValueConversions.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"

#include <exception>

namespace pemtra {

namespace {

// Not owned here. While it is null a fill still updates the model and the report rows; only the
// caption and the modal showing are left out.
OverviewWindowHost *gOverviewWindow = nullptr;

constexpr int kOverviewNameWidth = 45;
constexpr int kOverviewInfoLength = 55;
constexpr int kOverviewMaxSearchTerms = 10;

QString SoftwareNumberLabel(int32_t softwareNumber)
{
    return softwareNumber == 0 ? QStringLiteral("Pemtra (STD)") : QString::number(softwareNumber);
}

// The column's own conditions: the parameter is there for the selected
// software version and the user's access, and not skipped.
bool ListedInColumn(const ParameterDef &def, int16_t column)
{
    // The column is checked before it indexes ExistsInMode. ListedInView and BuildOverviewRow
    // index Values without a check of their own, so they rely on this test having passed.
    if (column < 0 || column > 3 || !def.ExistsInMode[static_cast<size_t>(column)] || def.Skip) return false;
    const int version = DriveSelection.SoftwareVersionIndex;
    if (version < 0 || version > 255 || !def.Versions.test(static_cast<size_t>(version))) return false;
    // Level 0 is open to everyone, a positive level needs AdvancedAccess, and a negative level is
    // never listed.
    return def.AccessLevel == 0 || (def.AccessLevel > 0 && AppState.AdvancedAccess);
}

// The search view passes everything here, because its text can be matched only after the row has
// been built.
bool ListedInView(const ParameterDef &def, int16_t column, int16_t view)
{
    const float value = def.Values[static_cast<size_t>(column)];
    if (view == OverviewView::Differences) return !SameRawValue(value, def.StagedValue, def.Scale);
    if (view == OverviewView::Modified) return !SameRawValue(value, def.Default, def.Scale);
    return true;
}

// The number carries no leading zeros: letter P, digit 1 and number 3 give "P1-3 NO. 3".
QString ListNumberText(const ParameterDef &def)
{
    return QString(def.GroupLetter) + def.GroupDigit + QLatin1Char('-') + QString::number(def.Number) +
           QStringLiteral(" NO. ") + QString::number(def.Number);
}

// The option of a list value, as the overview shows it. False when no item
// that the column offers has that code: the fill stops there.
bool OverviewOptionText(const ParameterDef &def, int16_t column, float value, QString &valueText, QString &info)
{
    const double code = RoundHalfEven(value);
    bool found = false;
    info.clear();
    // Items are counted from 1. The second bound keeps a Count above Capacity from running past
    // the last item.
    for (int i = 1; i <= def.Options.Count && i <= OptionList::Capacity; ++i) {
        const QString &item = def.Options.Items[static_cast<size_t>(i)];
        const int32_t itemCode = OptionItemCode(item, def.Type);
        // The loop goes on after a match, so with duplicate codes the last matching item supplies
        // the info text. A match the column does not offer warns but does not count as found.
        if (itemCode < 0 || itemCode != code) continue;
        if (def.Options.ModeFlags[static_cast<size_t>(i)][static_cast<size_t>(column)])
            found = true;
        else
            platform::showWarning(QStringLiteral("PARAMETER SETTING DISABLED : ") + ListNumberText(def));
        info = Limited(item, kOverviewInfoLength);
    }
    // On this path valueText is untouched and info may already hold the text of an item not
    // offered; the callers drop the whole row.
    if (!found) {
        platform::showWarning(QStringLiteral("PARAMETER SETTING NOT FOUND IN LIST : ") + ListNumberText(def));
        return false;
    }
    valueText = FormatOptionCode(value, def.Type);
    return true;
}

// The six texts of a parameter row and its search text. False when a list
// value has no option (the fill stops).
bool BuildOverviewRow(const ParameterDef &def, int16_t column, int16_t view, bool isFeedbackScaling,
                      OverviewReportRow &row, QString &searchText)
{
    row.Title = def.NumberText() + QLatin1Char(' ') + PadRight(kOverviewNameWidth, def.Name);
    const float columnValue = def.Values[static_cast<size_t>(column)];
    const float staged = def.StagedValue;
    if (def.Type == 1 || def.Type == 2) {
        row.Units = QStringLiteral("-");
        // In the drive view the staged value takes the first value column as well, so for a list
        // both columns show the same setting.
        const float value = view == OverviewView::Drive ? staged : columnValue;
        if (!OverviewOptionText(def, column, value, row.Value, row.Info)) return false;
        // The staged value is looked up in every view, so a staged code without an offered option
        // stops the fill even when program values are shown.
        if (!OverviewOptionText(def, column, staged, row.Value2, row.Info2)) return false;
        // A list row is searched by its title and option text; the option's code is not part of
        // the search text.
        searchText = row.Title + row.Info;
        return true;
    }
    const double scale = def.Scale;
    const float shown = view == OverviewView::Drive ? staged : columnValue;
    row.Units = def.Unit;
    // The feedback scaling parameter shows its decoded value here, and the plainly scaled number
    // follows in brackets in the info column.
    row.Value = isFeedbackScaling ? FormatDecimalCodedValue(shown) : FormatScaledValue(scale, shown);
    if (view == OverviewView::Drive) {
        row.Value2 = QStringLiteral("N/A");
    } else {
        row.Value2 = isFeedbackScaling ? FormatDecimalCodedValue(staged) : FormatScaledValue(scale, staged);
        if (isFeedbackScaling) row.Info2 = QLatin1Char('(') + FormatScaledValue(scale, staged) + QLatin1Char(')');
    }
    searchText = row.Title + row.Value + QLatin1Char(' ') + row.Units;
    if (isFeedbackScaling) {
        const QString scaled = FormatScaledValue(scale, shown);
        row.Info = QLatin1Char('(') + scaled + QLatin1Char(')');
        searchText += QStringLiteral(" (") + scaled + QLatin1Char(')');
    }
    return true;
}

// Walks the table into `grid`; false when a list value stopped the walk.
bool CollectOverviewRows(int16_t column, int16_t view, std::vector<OverviewGridRow> &grid)
{
    const int32_t feedbackScaling = FindParameterIndex(QStringLiteral("P1-03"));
    const QString &searchFor = ParameterViewState.OverviewSearchText;
    QChar lastLetter, lastDigit;
    bool anyGroup = false;
    int32_t group = -1;
    QString groupName;
    for (int32_t p = 1; p <= ParameterTable.Count; ++p) {
        const ParameterDef &def = ParameterTable[p];
        // The order matters: ListedInColumn proves the column valid before ListedInView reads a
        // value with it.
        if (!ListedInColumn(def, column) || !ListedInView(def, column, view)) continue;
        OverviewGridRow row;
        QString searchText;
        if (!BuildOverviewRow(def, column, view, p == feedbackScaling, row.Texts, searchText)) return false;
        // Filtering before the header is added means a group without a matching row gets neither a
        // header nor a group position.
        if (view == OverviewView::Search && !MatchesSearchText(searchFor, searchText)) continue;
        // A header is due when letter or digit differs from the last listed row. If P1-01, P1-03
        // and P2-01 are listed, their groups are 0, 0 and 1, with headers before the first and the
        // third.
        if (!anyGroup || def.GroupLetter != lastLetter || def.GroupDigit != lastDigit) {
            anyGroup = true;
            lastLetter = def.GroupLetter;
            lastDigit = def.GroupDigit;
            ++group;
            groupName = GetGroupTitle(QString(def.GroupLetter) + def.GroupDigit);
            // Prmnum keeps its default 0, which is how the model tells a header from a parameter.
            // The tags go only into the report's title.
            OverviewGridRow header;
            header.Texts.Title = QStringLiteral("<b><u>") + groupName + QStringLiteral("</u></b>");
            header.Group = group;
            header.GroupName = groupName;
            grid.push_back(std::move(header));
        }
        row.Prmnum = p;
        row.Group = group;
        row.GroupName = groupName;
        grid.push_back(std::move(row));
    }
    return true;
}

} // namespace

void RegisterOverviewWindow(OverviewWindowHost *host) { gOverviewWindow = host; }

void FillParameterOverview(int16_t column, int32_t capacityCode, const QString &text, int32_t driveSoftwareNumber,
                           int32_t driveCapacityCode, int16_t view, bool showModal)
{
    // Recorded before anything can end the fill, so a later refresh can repeat even one that
    // stopped early.
    OverviewFillArguments = {column, capacityCode, text, driveSoftwareNumber, driveCapacityCode, view};
    const bool rebuild = OverviewRebuildGrid;
    if (rebuild) OverviewSelectedParameter = -1;

    ParameterOverviewModel &model = OverviewModel();
    // Works on a copy of the current labels, so with an empty table the drive labels of the
    // previous fill stay.
    OverviewLabels labels = model.labels();
    labels.FooterInfo =
        QStringLiteral("Click '+' sign to expand parameter groups, double click to edit parameter.");
    ParameterViewState.OverviewEmpty = false;
    OverviewReportRows = {};

    std::vector<OverviewGridRow> grid;
    bool complete = true;
    if (ParameterTable.Count <= 0) {
        platform::showWarning(QStringLiteral("Parameter List not present!"));
        ParameterViewState.OverviewEmpty = true;
    } else {
        labels.DRVT = DriveCodeFromIndex2(capacityCode);
        labels.DRVSOFT = SoftwareNumberLabel(DriveSelection.SoftwareNumber);
        labels.Comparison = view == OverviewView::Differences;
        labels.DRVT2 = labels.Comparison ? DriveCodeFromIndex2(driveCapacityCode) : QString();
        labels.DRVSOFT2 = labels.Comparison ? SoftwareNumberLabel(driveSoftwareNumber) : QString();
        try {
            complete = CollectOverviewRows(column, view, grid);
        } catch (const std::exception &) {
            // An error while filling ends the fill with the rows built so far.
            complete = false;
        }
    }

    OverviewReportRows.Incomplete = !complete;
    OverviewReportRows.Rows.reserve(grid.size());
    // The report texts and the emptiness test must be taken before the grid is moved into the
    // model below.
    for (const OverviewGridRow &row : grid) OverviewReportRows.Rows.push_back(row.Texts);
    const bool noRows = grid.empty();
    // Labels and rows are both set before the announcement, so whoever receives the signal sees
    // one consistent fill.
    model.setLabels(labels);
    model.setRows(std::move(grid), rebuild);
    model.announceFilled();
    // A stopped fill proves nothing about missing rows, so it gives none of the "nothing found"
    // notices below.
    if (!complete || ParameterTable.Count <= 0) return;

    if (view == OverviewView::Differences) {
        if (noRows) {
            platform::showNotice(QStringLiteral("There are no differenced between the Pemtra and the program settings."));
            ParameterViewState.OverviewEmpty = true;
            return;
        }
        if (gOverviewWindow) {
            gOverviewWindow->ShowCaptionCode(OverviewCaption::Differences);
            if (showModal) gOverviewWindow->ShowOverviewModally();
        }
    } else if (view == OverviewView::Modified && noRows) {
        platform::showNotice(QStringLiteral("No parameters were modified from the default program setting."));
        ParameterViewState.OverviewEmpty = true;
    } else if (view == OverviewView::Search && noRows) {
        platform::showNotice(QStringLiteral("No parameters found that match the entered search criteria!"));
        ParameterViewState.OverviewEmpty = true;
    }
}

bool MatchesSearchText(const QString &searchText, const QString &rowText)
{
    if (searchText.isEmpty()) return true;
    const QString row = rowText.toUpper();
    const QStringList terms = searchText.split(QLatin1Char('+'));
    const qsizetype counted = std::min<qsizetype>(terms.size(), kOverviewMaxSearchTerms);
    for (qsizetype i = 0; i < counted; ++i) {
        const QString &term = terms[i];
        // Terms are not trimmed. "p1+hz" looks for "P1" and "HZ" anywhere in the upper-cased row,
        // while "p1 + hz" needs "P1 " and " HZ" with their spaces.
        if (term.isEmpty() ? row.isEmpty() : !row.contains(term.toUpper())) return false;
    }
    return true;
}

void RefreshOverviewAfterEdit()
{
    if (!ParameterViewState.OverviewStale) return;
    // A copy, because the fill assigns OverviewFillArguments while it still holds a reference to
    // the text passed in.
    const OverviewFillArgumentsRecord arguments = OverviewFillArguments;
    // Without a rebuild the fill also keeps OverviewSelectedParameter. The flag goes back to true
    // afterwards, so the next ordinary fill rebuilds.
    OverviewRebuildGrid = arguments.View == OverviewView::Differences || arguments.View == OverviewView::Modified;
    FillParameterOverview(static_cast<int16_t>(arguments.Column), arguments.CapacityCode, arguments.Text,
                          arguments.DriveSoftwareNumber, arguments.DriveCapacityCode,
                          static_cast<int16_t>(arguments.View), false);
    OverviewRebuildGrid = true;
}

} // namespace pemtra
