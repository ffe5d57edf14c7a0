#pragma once
// The parameter editors: the group editor (every group of one letter, a tab
// each) and the single-parameter editor are two instances of one window,
// whose rows are generated from the editor records at every FillControls.

#include "param_edit/EditorTransmit.h"
#include "param_edit/ParameterEditor.h"

#include <QDialog>
#include <QHash>
#include <QIcon>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace pemtra {

class TGroupPRM : public QDialog, public EditorTransmitHost {
    Q_OBJECT
public:
    TGroupPRM(EditorLayout layout, QWidget *parent = nullptr);

    // Builds the tabs and rows for the parameter at table index `index`.
    void FillControls(int32_t index, bool highlight);

    ParameterEditor &Editor() { return m_editor; }
    QChar EditorLetter() const { return m_editor.Letter(); }

    // EditorTransmitHost
    void SaveControls() override;
    void SetTransmitButtonsEnabled(bool enabled, int32_t rowIndex) override;

    void F3OKClick();
    void ESCCANCELClick();
    void Help_ButtonClick();
    void Print_ButtonClick();
    void FirstPageClick();
    void Prev_PageClick();
    void Next_PageClick();
    void LastPageClick();
    void TRClick(int32_t index);
    void TransmitTabClick();
    void TransmitGroupClick();
    void GainBiasButtonClick();
    // What the gain and bias calculator transferred, into the H3 controls.
    void ApplyGainBiasResult();

    QTabWidget *ParameterTabs = nullptr;
    QPushButton *F3OK = nullptr;
    QPushButton *ESCCANCEL = nullptr;
    QPushButton *Help_Button = nullptr;
    // The group editor only (nullptr in the single editor):
    QPushButton *TransmitGroup = nullptr;
    QPushButton *TransmitTab = nullptr;
    QPushButton *GainBiasButton = nullptr;
    QPushButton *Print_Button = nullptr;
    QPushButton *FirstPage = nullptr;
    QPushButton *Prev_Page = nullptr;
    QPushButton *Next_Page = nullptr;
    QPushButton *LastPage = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The window's width with its group's tabs side by side.
    int WidthForAllTabs();
    struct RowControls {
        QLabel *Label = nullptr;
        QPushButton *Transmit = nullptr;
        QLineEdit *Edit = nullptr;
        QComboBox *List = nullptr;
        QLabel *Unit = nullptr;
        QLabel *Feedback = nullptr;
    };

    void BuildTab(const EditorTab &tab);
    // Units, captions, enabled edits and maximum-feedback texts follow the rows after a rule.
    void ShowRuleResults();
    // The controls' values into the rows, as the user left them.
    void ReadControls();
    // The rows' values into the controls (after the gain and bias transfer).
    void ShowRowValues();
    // The gain and bias calculator, modally; its transfer is in GainBiasResult afterwards.
    void ShowGainBiasCalculator();

    ParameterEditor m_editor;
    EditorRowMetrics m_metrics;
    QHash<int32_t, RowControls> m_controls;
    QIcon m_glyph;  // of every row's transmit button; made once, not per row
};

// The group editor and the single-parameter editor, created at start.
extern TGroupPRM *GroupPRM;
extern TGroupPRM *GroupPRM2;

} // namespace pemtra
