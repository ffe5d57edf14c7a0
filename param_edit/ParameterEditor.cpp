/*
 * Builds the tabs and rows of a parameter editor from ParameterTable, keeps dependent rows in step
 * while the user edits, and stores the rows back. Build comes first and fills m_tabs, on which the
 * other editor methods work. A change enters through EditChanged or ListChanged and goes on to
 * ApplyRule, which alters rows but never the table; LeaveEdit limits a text and sends it the same
 * way. Store then writes flags and values to the table and runs the table-wide rules. Calculator
 * results are put into rows too, so they reach the table only through Store.
 */
#include "param_edit/ParameterEditor.h"

#include "drive_model/DependencyRules.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/Formatting.h"
#include "drive_model/UnitTexts.h"
#include "drive_model/ValueConversions.h"
#include "param_edit/ParamEditState.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"

namespace pemtra {

namespace {

// A table the build cannot show is a programming error: the box, then the end.
[[noreturn]] void EditorBuildError(const QString &message)
{
    platform::showMessage(platform::MessageIcon::Warning, message, platform::ButtonYes);
    platform::stopProgram(message);
}

bool ExistsInActiveMode(const ParameterDef &def)
{
    // A control mode outside 0 to 3 makes every parameter absent, which also keeps the array index
    // in range.
    const int mode = DriveSelection.ControlMode;
    return mode >= 0 && mode <= 3 && def.ExistsInMode[static_cast<size_t>(mode)];
}

bool SameGroup(const ParameterDef &a, const ParameterDef &b)
{
    return a.GroupLetter == b.GroupLetter && a.GroupDigit == b.GroupDigit;
}

// Enabled and "-" of a control, as loading and storing decide them. False:
// the row shows "-" and is not stored.
bool EditorRowAvailable(EditorRow &row, const ParameterDef &def)
{
    // This test comes first: a parameter switched off still shows its value and is still offered
    // to StoreRow, only greyed. The dash is for parameters that do not exist or are marked Skip.
    if (!def.Enabled) {
        row.Enabled = false;
        return true;
    }
    if (!ParameterExists(def) || def.Skip) {
        row.Enabled = false;
        row.Dash = true;
        return false;
    }
    // Access only decides whether the control can be used; a row above the user's level keeps its
    // value on show.
    row.Enabled = def.AccessLevel == 0 || (def.AccessLevel > 0 && AppState.AdvancedAccess);
    return true;
}

int32_t RoundedValue(float value) { return static_cast<int32_t>(RoundHalfEven(value)); }

bool IsAnalogInput(const EditorRow &row, uint16_t number)
{
    return row.InGroup(QLatin1Char('H'), QLatin1Char('3')) && row.Number == number;
}

} // namespace

EditorRowMetrics RowMetricsFor(EditorLayout layout)
{
    // Every layout other than Single keeps the default metrics.
    EditorRowMetrics metrics;
    if (layout == EditorLayout::Single) {
        metrics.FirstTop = 20;
        metrics.EditLeft = 450;
        metrics.ListLeft = 350;
        metrics.ListWidth = 257;
        metrics.HighlightBold = false;
    }
    return metrics;
}

bool EditorRow::HasFeedbackLabel() const { return Kind == EditorRowKind::Edit && DependencyClass == DepFeedbackMaxSource; }

bool EditorRow::InGroup(QChar letter, QChar digit) const
{
    return Letter.toUpper() == letter.toUpper() && Digit == digit;
}

QString FeedbackLabelText(int32_t value)
{
    return QStringLiteral("(Max FB: ") + FeedbackMaximumText(DecodeEditorFeedbackMaximum(value)) + QLatin1Char(')');
}

QString EditorRangeText(const ParameterDef &def, const QString &text)
{
    int decimals = EditorRangeDecimals(def.Scale);
    double minimum = def.Minimum;
    double maximum = def.Maximum;
    // A set-point has no fixed limits: it runs from 0 to the feedback maximum decoded from P1-03,
    // with that maximum's decimals. P1-03 is read from the table, so a value typed for it in the
    // editor counts only after Store. Without P1-03 in the table the scaling decoded is 0.
    if (def.DependencyClass == DepSetpointTarget) {
        const int32_t p103 = FindParameterIndex(QStringLiteral("P1-03"));
        const int32_t scaling = p103 > 0 ? RoundedValue(ParameterTable[p103].ActiveValue()) : 0;
        const FeedbackMaximum decoded = DecodeEditorFeedbackMaximum(scaling);
        minimum = 0;
        maximum = decoded.maximum;
        decimals = std::max(decoded.decimals, 0);
    }
    // The text is rewritten even when the number is in range: with limits 0 to 60 and one decimal,
    // "75" becomes "60.0" and "5" becomes "5.0".
    return FormatFixed(ClampToRange(ReadLeadingNumber(text), minimum, maximum), decimals, 10);
}

void ParameterEditor::Build(int32_t index, bool highlight)
{
    // Clearing the tabs invalidates every row pointer handed out by FindRow or AllRows, so callers
    // must fetch them again after a build. An index outside the table leaves the editor empty.
    ParameterViewState.GroupEditorTab = 0;
    m_tabs.clear();
    m_visibleTabs = 0;
    m_letter = QChar();
    if (index < 1 || index > ParameterTable.Count) return;

    const ParameterDef &requested = ParameterTable[index];
    m_letter = requested.GroupLetter;
    const bool single = m_layout == EditorLayout::Single;
    const ParameterDef *lastGroup = nullptr;
    for (int i = 1; i <= ParameterTable.Count; ++i) {
        const ParameterDef &def = ParameterTable[i];
        if (def.GroupLetter != m_letter) continue;
        // The single layout accepts only the requested number, and only if it exists in the active
        // mode; otherwise no tab is made. The match is by group and number, not by table index.
        if (single && (!SameGroup(def, requested) || def.Number != requested.Number || !ExistsInActiveMode(def)))
            continue;
        // Only the last group taken is compared, so the parameters of a group must stand together
        // in the table; a group split by another of the same letter would get two tabs.
        if (lastGroup && SameGroup(*lastGroup, def)) continue;
        lastGroup = &def;
        // The size before push_back is the 0-based position this tab will have.
        if (SameGroup(def, requested)) ParameterViewState.GroupEditorTab = static_cast<int32_t>(m_tabs.size());
        EditorTab tab;
        tab.Letter = def.GroupLetter;
        tab.Digit = def.GroupDigit;
        tab.Name = QStringLiteral("GROUP_") + tab.Letter + tab.Digit;
        tab.Caption = QLatin1Char(' ') + GetGroupTitle(QString(tab.Letter) + tab.Digit) + QLatin1Char(' ');
        BuildRows(tab, index, highlight, single);
        m_tabs.push_back(std::move(tab));
        // Raised only after the tab is stored, so rules fired while rows are being built reach
        // finished tabs and not the one under construction.
        m_visibleTabs = m_tabs.size();
    }
}

void ParameterEditor::BuildRows(EditorTab &tab, int32_t requested, bool highlight, bool onlyRequested)
{
    const ParameterDef &target = ParameterTable[requested];
    for (int i = 1; i <= ParameterTable.Count; ++i) {
        const ParameterDef &def = ParameterTable[i];
        // A group without a parameter in the active mode still gets its tab in the group layout,
        // with no rows.
        if (def.GroupLetter != tab.Letter || def.GroupDigit != tab.Digit || !ExistsInActiveMode(def)) continue;
        if (onlyRequested && def.Number != target.Number) continue;
        EditorRow row;
        row.Index = i;
        row.DependencyClass = def.DependencyClass;
        row.Letter = def.GroupLetter;
        row.Digit = def.GroupDigit;
        row.Number = def.Number;
        row.Caption = def.NumberText() + QLatin1Char(' ') + def.Name;
        row.Highlighted = highlight && SameGroup(def, target) && def.Number == target.Number;
        if (def.Type == 0) {
            row.Kind = EditorRowKind::Edit;
            row.Unit = def.Unit;
            LoadEdit(row, def);
            // Loading an edit is a change of its text: its rule reaches the tabs built before.
            ApplyRule(&row, row.DependencyClass, static_cast<uint16_t>(WholeNumberPart(row.Text)));
            // Set after the rule has run, so the label finally shows the decoding of the stored
            // value rather than of the number read from the text.
            if (row.HasFeedbackLabel()) row.FeedbackText = FeedbackLabelText(RoundedValue(def.ActiveValue()));
        } else if (def.Type == 1 || def.Type == 2) {
            row.Kind = EditorRowKind::List;
            // Unlike an edit, a list runs no rule when it is loaded; its rule first runs in
            // ListChanged.
            LoadList(row, def);
        }
        tab.Rows.push_back(std::move(row));
    }
}

void ParameterEditor::LoadEdit(EditorRow &row, const ParameterDef &def)
{
    if (row.Index == 0) EditorBuildError(QStringLiteral("LIST TAG NUMBER = 0"));
    if (!EditorRowAvailable(row, def)) {
        row.Text = QStringLiteral("-");
        return;
    }
    row.Text = FormatFixed(def.ActiveValue(), EditorLoadDecimals(def.Scale), 10);
}

void ParameterEditor::LoadList(EditorRow &row, const ParameterDef &def)
{
    const QString tag = QString::number(row.Index);
    if (row.Index == 0) EditorBuildError(QStringLiteral("TAG NUMBER = 0"));
    if (def.Type != 1 && def.Type != 2)
        EditorBuildError(QStringLiteral("Parameter not of List Type! = NO : ") + tag + QStringLiteral(" TAG NO : ") + tag);
    row.Items.clear();
    if (!EditorRowAvailable(row, def)) {
        row.Items = QStringList{QStringLiteral("-")};
        row.Selected = 0;
        return;
    }
    // BuildRows lets through only parameters that exist in a mode from 0 to 3, so the mode can
    // index the flags without another check.
    const auto mode = static_cast<size_t>(DriveSelection.ControlMode);
    // Options count from 1 while the row's items count from 0, and options of other modes are left
    // out. An item's position is therefore not its option number, and values are always found
    // through OptionItemCode.
    for (int i = 1; i <= def.Options.Count && i <= OptionList::Capacity; ++i)
        if (def.Options.ModeFlags[static_cast<size_t>(i)][mode]) row.Items << def.Options.Items[static_cast<size_t>(i)];
    if (row.Items.isEmpty()) EditorBuildError(QStringLiteral("No item in list, set enable to false! = NO : ") + tag);

    const int32_t value = RoundedValue(def.ActiveValue());
    bool known = false;
    // Every option is searched, including those hidden in this mode, so the warning appears only
    // for a value that no option has.
    for (int i = 1; i <= def.Options.Count && i <= OptionList::Capacity; ++i)
        if (OptionItemCode(def.Options.Items[static_cast<size_t>(i)], def.Type) == value) known = true;
    if (!known)
        platform::showWarning(QStringLiteral("PARAMETER SETTING DISABLED : ") + def.GroupLetter + def.GroupDigit +
                              QLatin1Char('-') + QString::number(def.Number));
    // The first item stays selected when the value is not among those shown; if several items
    // share the code, the last one wins.
    row.Selected = 0;
    for (int i = 0; i < row.Items.size(); ++i)
        if (OptionItemCode(row.Items[i], def.Type) == value) row.Selected = i;
}

EditorRow *ParameterEditor::FindRow(int32_t index)
{
    for (EditorTab &tab : m_tabs)
        for (EditorRow &row : tab.Rows)
            if (row.Index == index) return &row;
    return nullptr;
}

std::vector<EditorRow *> ParameterEditor::AllRows()
{
    // Tab order, then row order. The pointers lead into m_tabs and last only until the next Build.
    std::vector<EditorRow *> rows;
    for (EditorTab &tab : m_tabs)
        for (EditorRow &row : tab.Rows) rows.push_back(&row);
    return rows;
}

void ParameterEditor::StoreRow(const EditorRow &row, bool &changed)
{
    // Rows that show "-" hold no value to store, and labels have no control. Existence is tested
    // again below because a switched-off parameter is given no dash even when it does not exist.
    if (row.Dash || row.Kind == EditorRowKind::Label || row.Index < 1 || row.Index > ParameterTable.Count) return;
    ParameterDef &def = ParameterTable[row.Index];
    if (!ParameterExists(def)) return;
    float value = 0;
    if (row.Kind == EditorRowKind::Edit) {
        // No limits are applied here; the range of an edit comes from LeaveEdit.
        value = static_cast<float>(ReadLeadingNumber(row.Text));
    } else {
        if (row.Selected < 0 || row.Selected >= row.Items.size()) return;
        const int32_t code = OptionItemCode(row.Items[row.Selected], def.Type);
        // A negative code stands for no usable value, so the parameter keeps what it has.
        if (code < 0) return;
        value = static_cast<float>(code);
    }
    // An equal value returns early, so accepting an untouched editor does not mark the program as
    // modified. The flag is only ever raised, which lets Store pass the same one through all rows.
    if (value == def.ActiveValue()) return;
    def.ActiveValue() = value;
    changed = true;
}

void ParameterEditor::Store()
{
    bool changed = false;
    for (EditorRow *row : AllRows()) {
        // What the on-screen rules enabled or disabled becomes the parameter's flag only now.
        if (row->EnabledByRule) ParameterTable[row->Index].Enabled = row->Enabled;
        StoreRow(*row, changed);
    }
    if (changed) {
        ParameterViewState.OverviewStale = true;
        AppState.Modified = true;
    }
    // Runs even when no value changed, because the Enabled flags written above do not raise the
    // changed flag.
    UpdateAllDependencies();
}

void ParameterEditor::EditChanged(EditorRow &row, const QString &text)
{
    // The text is kept even for a row without a parameter; only the rule needs an index.
    row.Text = text;
    if (row.Index <= 0) return;
    ApplyRule(&row, row.DependencyClass, static_cast<uint16_t>(WholeNumberPart(text)));
}

void ParameterEditor::ListChanged(EditorRow &row, int selected)
{
    row.Selected = selected;
    if (row.Index <= 0 || selected < 0 || selected >= row.Items.size()) return;
    const int32_t code = OptionItemCode(row.Items[selected], ParameterTable[row.Index].Type);
    ApplyRule(&row, row.DependencyClass, static_cast<uint16_t>(code));
}

void ParameterEditor::LeaveEdit(EditorRow &row)
{
    if (row.Dash || row.Index < 1 || row.Index > ParameterTable.Count) return;
    const QString text = EditorRangeText(ParameterTable[row.Index], row.Text);
    // Going through EditChanged runs the row's rule again with the limited number, so dependent
    // units and labels do not stay on the value first typed. An unchanged text needs no second
    // run.
    if (text != row.Text) EditChanged(row, text);
}

// The code is the dependency class of the row that changed and value its new number; the rows to
// update are found by their matching target class. The sender itself matters only to the feedback
// label.
void ParameterEditor::ApplyRule(EditorRow *sender, int32_t code, uint16_t value)
{
    // Unit labels stand beside edits only.
    auto forUnits = [this](auto action) {
        for (size_t t = 0; t < m_visibleTabs && t < m_tabs.size(); ++t)
            for (EditorRow &row : m_tabs[t].Rows)
                if (row.Kind == EditorRowKind::Edit) action(row);
    };
    auto setUnit = [&forUnits](int32_t dependencyClass, const QString &unit) {
        forUnits([&](EditorRow &row) {
            if (row.DependencyClass == dependencyClass) row.Unit = unit;
        });
    };
    auto setEnabled = [](EditorRow &row, bool enabled) {
        row.Enabled = enabled;
        // The mark tells Store that this state came from a rule and has to be written to the
        // parameter's Enabled flag; other rows leave that flag alone.
        row.EnabledByRule = true;
    };

    switch (code) {
    case DepSystemUnitSource: {
        const QString text = SystemUnitsText(value);
        forUnits([&](EditorRow &row) {
            const int32_t c = row.DependencyClass;
            if (c == DepSystemUnitTarget || c == DepSetpointTarget || c == DepFeedbackMaxSource) row.Unit = text;
            // A sleep level in Hz or A. does not follow the system units.
            if (c == DepSleepUnitTarget && row.Unit != QLatin1String("Hz") && row.Unit != QLatin1String("A."))
                row.Unit = text;
        });
        break;
    }
    case DepSleepTypeSource: {
        QString sleepText = SleepUnitsText(value);
        const QString speedText = SpeedUnitsText(value);
        for (size_t t = 0; t < m_visibleTabs && t < m_tabs.size(); ++t) {
            for (EditorRow &row : m_tabs[t].Rows) {
                // An empty sleep text means the level follows the system units. They are taken
                // from the item selected in the system-unit list when the walk reaches it, so a
                // choice not yet stored already counts.
                if (sleepText.isEmpty() && row.Kind == EditorRowKind::List &&
                    row.DependencyClass == DepSystemUnitSource && row.Selected >= 0 && row.Selected < row.Items.size())
                    sleepText = SystemUnitsText(static_cast<uint16_t>(
                        OptionItemCode(row.Items[row.Selected], ParameterTable[row.Index].Type)));
                if (row.Kind != EditorRowKind::Edit) continue;
                if (row.DependencyClass == DepSleepUnitTarget) row.Unit = sleepText;
                if (row.DependencyClass == DepSleepSpeedUnitTarget) row.Unit = speedText;
            }
        }
        break;
    }
    case DepVfSelectionSource:
        forUnits([&](EditorRow &row) {
            // Selection 14 still disables the pattern rows; 15 and above enables them.
            if (row.DependencyClass == DepVfPatternTarget) setEnabled(row, value > 14);
        });
        break;
    case DepCarrierSource: {
        // With version index 4, selection 15 enables the target, minimum and gain rows and
        // selection 14 disables them; with index 5 the same selections touch the target rows
        // alone.
        const bool custom = value >= 15;
        // From software-version index 5 on, the minimum and gain do not follow the selection.
        const bool all = DriveSelection.SoftwareVersionIndex < 5;
        forUnits([&](EditorRow &row) {
            const int32_t c = row.DependencyClass;
            if (c == DepCarrierTarget || (all && (c == DepCarrierMinTarget || c == DepCarrierGainTarget)))
                setEnabled(row, custom);
        });
        break;
    }
    case DepFeedbackMaxSource: {
        // Each maximum-feedback label shows the decoding of its own row only.
        if (sender && sender->HasFeedbackLabel()) sender->FeedbackText = FeedbackLabelText(value);
        break;
    }
    case DepFlowUnitSource: setUnit(DepFlowUnitTarget, FlowUnitsText(value)); break;
    case DepAlternationUnitSource: setUnit(DepAlternationUnitTarget, HoursMinutesText(value)); break;
    case DepLevelControlSource:
        setUnit(DepLevelUnitTarget, LevelUnitsText(value));
        for (size_t t = 0; t < m_visibleTabs && t < m_tabs.size(); ++t) {
            for (EditorRow &row : m_tabs[t].Rows) {
                QString title;
                // The first five characters of the caption, such as "P8-01", are the lookup key,
                // so a new title must begin with the same number or the next change will not find
                // it. Rows of all kinds are searched, since lists are renamed too.
                if (P8ParameterTitle(value, row.Caption.left(5), 0, title)) row.Caption = title;
            }
        }
        break;
    case DepMinutesSecondsSource: setUnit(DepMinutesSecondsTarget, MinutesSecondsText(value)); break;
    default: break;
    }
}

bool ParameterEditor::SetA1AnalogParameters()
{
    int written = 0;
    for (EditorRow *row : AllRows()) {
        if (row->Kind != EditorRowKind::Edit) continue;
        // The texts go straight into the rows, so neither the limits of LeaveEdit nor a rule is
        // applied. H3-02 takes the gain and H3-03 the bias.
        if (IsAnalogInput(*row, 2)) row->Text = GainBiasResult.A1.GainText;
        else if (IsAnalogInput(*row, 3)) row->Text = GainBiasResult.A1.BiasText;
        else continue;
        if (++written == 2) return true;
    }
    // Fewer than two target rows were found; one that was found has already been filled.
    return false;
}

bool ParameterEditor::SetA2AnalogParameters()
{
    int written = 0;
    for (EditorRow *row : AllRows()) {
        if (row->Kind == EditorRowKind::Edit && IsAnalogInput(*row, 10)) row->Text = GainBiasResult.A2.GainText;
        else if (row->Kind == EditorRowKind::Edit && IsAnalogInput(*row, 11)) row->Text = GainBiasResult.A2.BiasText;
        else if (row->Kind == EditorRowKind::List && IsAnalogInput(*row, 8) && GainBiasResult.A2.SignalKind >= 0 &&
                 GainBiasResult.A2.SignalKind < row->Items.size())
            row->Selected = GainBiasResult.A2.SignalKind;
        else continue;
        // Success needs all three rows: gain, bias and signal kind.
        if (++written == 3) return true;
    }
    return false;
}

bool ParameterEditor::HasAnalogInputEdits() const
{
    // Looks at the rows already built, so the answer is false before Build and for an editor of
    // another letter.
    for (const EditorTab &tab : m_tabs)
        for (const EditorRow &row : tab.Rows)
            if (row.Kind == EditorRowKind::Edit && row.InGroup(QLatin1Char('H'), QLatin1Char('3'))) return true;
    return false;
}

} // namespace pemtra
