#pragma once
// The parameter editors' content as plain records: one tab per group and one
// row per parameter, in the order the window shows them, loaded from the
// active column of ParameterTable. The values live in the rows (the window's
// controls mirror them) until Store writes them back; the on-screen
// dependency rules work on the rows while the user edits.

#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace pemtra {

struct ParameterDef;

// The group editor shows every group of a letter; the single editor one parameter.
enum class EditorLayout { Group, Single };

// Where the rows stand on a tab, in pixels.
struct EditorRowMetrics {
    int FirstTop = 8;
    int LabelLeft = 40;
    int ButtonLeft = 8;
    int ButtonSize = 25;
    int EditLeft = 550;
    int EditWidth = 50;
    int ListLeft = 550;
    int ListWidth = 307;
    int RowGap = 16;              // below each row label
    bool HighlightBold = true;    // the highlighted label is red, and bold in the group editor
};
EditorRowMetrics RowMetricsFor(EditorLayout layout);

enum class EditorRowKind { Edit, List, Label };

struct EditorRow {
    int32_t Index = 0;  // 1-based ParameterTable index; also the controls' tag
    EditorRowKind Kind = EditorRowKind::Label;
    int32_t DependencyClass = 0;
    QChar Letter;
    QChar Digit;
    uint16_t Number = 0;
    QString Caption;  // "P1-03 Feedback Scaling"
    bool Highlighted = false;
    // An edit's text, or the offered option texts with the selected one.
    QString Text;
    QStringList Items;
    int Selected = -1;
    // The parameter is not there for the selection (or is a monitor): the
    // control shows "-", is disabled and is never stored.
    bool Dash = false;
    bool Enabled = false;
    // The on-screen rules 6 and 8 changed Enabled; the parameter's flag follows on store.
    bool EnabledByRule = false;
    QString Unit;          // the unit label of an edit
    QString FeedbackText;  // "(Max FB: ...)" of an edit of class 10, else empty

    bool HasFeedbackLabel() const;
    bool InGroup(QChar letter, QChar digit) const;
};

struct EditorTab {
    QChar Letter;
    QChar Digit;
    QString Name;     // "GROUP_" + letter + digit
    QString Caption;  // " " + group title + " "
    std::vector<EditorRow> Rows;
};

class ParameterEditor {
public:
    explicit ParameterEditor(EditorLayout layout) : m_layout(layout) {}

    EditorLayout Layout() const { return m_layout; }

    // Replaces the previous build with the tabs and rows for the parameter at
    // `index` (its letter's groups, or the parameter alone) and sets
    // ParameterViewState.GroupEditorTab. Highlight marks the requested row.
    void Build(int32_t index, bool highlight);

    const std::vector<EditorTab> &Tabs() const { return m_tabs; }
    QChar Letter() const { return m_letter; }
    EditorRow *FindRow(int32_t index);
    // Every row in visit order (tab by tab).
    std::vector<EditorRow *> AllRows();

    // Stores every row into the active column (a "-" row never), sets
    // OverviewStale and Modified when a value changed, then runs the
    // table-wide dependency rules.
    void Store();

    // The user typed into an edit: the text is the row's, and the rule of its class runs.
    void EditChanged(EditorRow &row, const QString &text);
    // The user picked an item of a list: the rule of its class runs with the item's code.
    void ListChanged(EditorRow &row, int selected);
    // Leaving an edit: its text clamped into range, without a word; the rule runs for the result.
    void LeaveEdit(EditorRow &row);

    // One on-screen rule from `sender`'s value; codes without a rule do nothing.
    void ApplyRule(EditorRow *sender, int32_t code, uint16_t value);

    // The gain and bias calculator's result for terminal A1 (H3-02, H3-03) or
    // A2 (H3-10, H3-11 and the H3-08 item); true when every target was written.
    bool SetA1AnalogParameters();
    bool SetA2AnalogParameters();

    // Whether some edit belongs to group H3.
    bool HasAnalogInputEdits() const;

private:
    void BuildRows(EditorTab &tab, int32_t requested, bool highlight, bool onlyRequested);
    void LoadEdit(EditorRow &row, const ParameterDef &def);
    void LoadList(EditorRow &row, const ParameterDef &def);
    void StoreRow(const EditorRow &row, bool &changed);

    EditorLayout m_layout;
    std::vector<EditorTab> m_tabs;
    QChar m_letter;
    // While building: the rules of a loaded edit reach the tabs finished before it.
    size_t m_visibleTabs = 0;
};

// The text a left edit gets: the number read from `text`, clamped to the
// parameter's range (set-points: 0 to P1-03's decoded maximum) and written
// with the range check's decimals.
QString EditorRangeText(const ParameterDef &def, const QString &text);

// "(Max FB: " + the decoded maximum of a P1-03 style value + ")".
QString FeedbackLabelText(int32_t value);

} // namespace pemtra
