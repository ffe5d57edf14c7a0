#pragma once
// "Parameter Overview": the rows of the last overview fill in a grid, one
// collapsible header per parameter group, created once at start-up and shown
// modally by the main window's commands. A double click on a parameter opens
// its editor and refreshes the rows once the editor closes.

#include "param_edit/ParameterOverview.h"
#include "platform/Reg.h"
#include "platform/windows/ReportCommands.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTableView>

class QAction;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;

namespace pemtra {

class OverviewGroupProxy;

// The grid: typing finds a group by the start of its name, "+" and "-"
// expand and collapse the current row's group, Ctrl+C copies the selected
// rows.
class OverviewTableView : public QTableView {
public:
    explicit OverviewTableView(QWidget *parent = nullptr);

    void keyboardSearch(const QString &search) override;
    // The selected rows, top to bottom, as lines of tab-separated texts of the
    // columns shown (a group header gives its name alone).
    QString SelectedRowsText() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_typed;
    QElapsedTimer m_lastTyped;
};

class TPRMVIEW1 : public QDialog, public OverviewWindowHost, public platform::ReportSource {
public:
    explicit TPRMVIEW1(QWidget *parent = nullptr);
    ~TPRMVIEW1() override;

    // Sets the caption by its code; other codes leave it as it is.
    void Panel2_Comments(int code);

    void ShowCaptionCode(int code) override { Panel2_Comments(code); }
    void ShowOverviewModally() override { exec(); }

    // Whether the group at this position of the fill shows its parameters.
    bool GroupExpanded(int group) const;
    void SetGroupExpanded(int group, bool expanded);

    // A click on a grid row: a header opens or closes its group, a parameter
    // becomes the selected one.
    void ParameterCellClick(const QModelIndex &index);
    // A double click on a parameter row opens its editor (the single-parameter
    // editor with "Single Parameter" on, else the group editor).
    void ParameterCellDblClick(const QModelIndex &index);
    // "&Edit Parameter": the group editor of the selected parameter.
    void Edit_ParameterClick();

    // The parameter report of the last fill, by ParameterViewState.OverviewMode
    // as it stands now. Printing needs no showing: the launchers fill the
    // overview and print.
    void PrintClick();
    void PreviewButtonClick();
    void ExportClick(platform::ReportFormat format);
    void CreateMailClick();

    QString ReportTemplateName() const override;
    platform::ReportFill ReportContents() const override;
    QWidget *ReportOwner() const override;

    QTabWidget *ReportSelection() const { return m_reportSelection; }
    QMenuBar *MainMenu1 = nullptr;
    QAction *Print1 = nullptr;
    QAction *PrintPreview1 = nullptr;
    QAction *Export1 = nullptr;
    QAction *EMail1 = nullptr;
    QAction *Exit1 = nullptr;
    QPushButton *PrintButton = nullptr;
    QPushButton *PreviewButton = nullptr;
    // "E-Mail" page.
    QLineEdit *Addr = nullptr;
    QLineEdit *SUBJECT = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *MAILSTAT = nullptr;
    QPushButton *CreateMail = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void FormClose();
    // Runs once, 10 ms after an editor closed.
    void Timer1Timer();
    // The main window's size, and wide enough for every column shown where
    // the screen has the room (the comparison's two drive columns).
    void FitToMainWindow();
    int WidthForAllColumns();
    // The labels and columns of the last fill.
    void ShowFillLabels();
    // The width `column` takes for the texts of the last fill.
    int ColumnWidth(int column) const;
    void SpanGroupHeaders();
    void EditParameter(int index, bool single, bool showWait);
    // Builds the chosen editor for `index` and shows it modally: TGroupPRM2
    // (FillControls(index, false), first tab) when `single`, else TGroupPRM
    // (FillControls(index, true), tab ParameterViewState.GroupEditorTab). With
    // m_waitWhileBuilding the hourglass and Creating_overview show while the
    // editor is built, and go before it shows.
    void OpenEditor(int index, bool single);
    QWidget *BuildExportPage();
    QWidget *BuildMailPage();
    void BuildMenus();

    TReg REGIST;
    // The window the overview was made for: it takes that window's size
    // whichever window opens it (the setup wizard's Results window, say).
    QPointer<QWidget> m_mainWindow;
    OverviewGroupProxy *m_proxy;
    OverviewTableView *m_grid;
    QLabel *m_projectName;
    QLabel *m_drvt;
    QLabel *m_drvsoft;
    QLabel *m_drvt2;
    QLabel *m_drvsoft2;
    QLabel *m_drive2Label;
    QLabel *m_drive2LabelSoft;
    QLabel *m_drive2CompLabel;
    QLabel *m_footerInfo;
    QLabel *m_creatingOverview;
    QTabWidget *m_reportSelection;
    QRadioButton *m_single;
    QRadioButton *m_group;
    QTimer *m_timer1;
    bool m_waitWhileBuilding = false;
};

// The window of the running program; the start-up sequence creates it.
extern TPRMVIEW1 *PRMVIEW1;

} // namespace pemtra
