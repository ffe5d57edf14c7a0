// Editing parameters through the program's own windows: what the editors send
// to the drive emulator before anything is accepted (over the serial port and
// Modbus/TCP), and the overview that opens an editor and shows its result.

#include "app/OverviewCommands.h"

#include "comm/CommState.h"
#include "comm/TransferState.h"
#include "comm/windows/SerialSetupWindow.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "param_edit/ParamEditState.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "platform/PasswordHash.h"
#include "platform/ProgramOptions.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace pemtra::test {
namespace {

using platform::ModalResult;

// The expectation doesn't stop the caller: an unknown number records a failure and the index that
// was found, zero or below, is still returned. Table positions start at 1, so anything above 0
// counts as found.
int32_t Index(const char *number)
{
    const int32_t index = FindParameterIndex(QLatin1String(number));
    EXPECT_GT(index, 0) << number;
    return index;
}

ParameterDef &Def(const char *number) { return ParameterTable[Index(number)]; }

// The value of every parameter in the active column: what an editor may not
// change before Accept.
std::vector<float> ProgramValues()
{
    // The table is walked from 1 to Count inclusive, so parameter i lands at position i - 1. Two
    // snapshots are compared with ==, which makes a change in a single parameter enough to fail a
    // test, including one that a dependency rule made as a side effect.
    std::vector<float> values;
    for (int i = 1; i <= ParameterTable.Count; ++i) values.push_back(ParameterTable[i].ActiveValue());
    return values;
}

QLineEdit *EditOf(TGroupPRM *editor, const char *number)
{
    // The edit's object name carries the table index, not the parameter number, so the number is
    // translated first. A missing edit is reported here and null is returned; callers that go on
    // to use the pointer check it themselves.
    auto *edit = editor->findChild<QLineEdit *>(QStringLiteral("Edt_%1").arg(Index(number)));
    EXPECT_NE(edit, nullptr) << number;
    return edit;
}

// The row's transmit button: the push button tagged with its table index.
QPushButton *TransmitButtonOf(TGroupPRM *editor, const char *number)
{
    // A button without the tag property reads as 0 and can't match, because valid indexes are
    // above 0. This lets the search run over every push button of the editor, the page and group
    // buttons included.
    for (auto *button : editor->findChildren<QPushButton *>())
        if (button->property("tag").toInt() == Index(number)) return button;
    ADD_FAILURE() << "no transmit button for " << number;
    return nullptr;
}

// Every box shown is a failure of its own, with its text.
void ExpectNoBoxes(const platform::ScriptedMessages &messages)
{
    // The loop adds one failure per box, so an unexpected message shows its wording in the test
    // log rather than just a wrong count.
    for (const platform::MessageBoxRequest &box : messages.shown()) ADD_FAILURE() << box.text.toStdString();
}

// Replaces the edit's text the way the user types it.
void TypeInto(QLineEdit *edit, const QString &text)
{
    // With the whole text selected, the first key replaces the old value. Sending keys instead of
    // calling setText also makes the edit emit its user-edit signals and apply its validator or
    // mask, if it has one.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// The program as it starts: its tables built before its windows.
class EditingFlow : public ::testing::Test {
protected:
    // The fixture's members, the running program among them, are constructed before SetUp, so the
    // windows must exist by now. A failure here skips the test body, but TearDown still runs,
    // which is why it checks the editors for null.
    void SetUp() override { ASSERT_TRUE(GroupPRM && GroupPRM2 && PRMVIEW1 && Serialsetup); }
    void TearDown() override
    {
        for (TGroupPRM *editor : {GroupPRM, GroupPRM2})
            if (editor) editor->hide();
    }

    // Builds the editor for the parameter and shows it on that parameter's tab.
    static TGroupPRM *OpenEditor(TGroupPRM *editor, const char *number)
    {
        // The controls have to be filled before the tab is chosen, and GroupEditorTab is read
        // after that call. The single editor has one tab, so its index is 0. The window is opened
        // with show(), not as a modal dialog, so the test keeps control while the editor is open.
        editor->FillControls(Index(number), false);
        editor->ParameterTabs->setCurrentIndex(editor == GroupPRM ? ParameterViewState.GroupEditorTab : 0);
        editor->show();
        return editor;
    }

    // The order of these members matters. Both sandboxes and the message script are in place
    // before the tables are built and the program starts, and destruction runs the other way
    // round: the program goes first and the sandboxes last.
    DriveTableSandbox sandbox;
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    ProgramTables tables;
    RunningProgram program;
};

// Gives the last part of the test name, so a failure tells which medium it happened on.
std::string MediumName(const ::testing::TestParamInfo<LinkMedium> &info)
{
    return info.param == LinkMedium::Serial ? "Rtu" : "Tcp";
}

// Register of P1-03, the feedback scaling. The tests look for it at the front of the write list,
// because set-points may follow only once it has been sent.
constexpr uint16_t kP103 = 0x0602;
constexpr uint16_t kStore = DriveEmulator::StoreCommandRegister;

// The program linked to the emulated drive over the medium of the test.
class EditorsOnTheDrive : public EditingFlow, public ::testing::WithParamInterface<LinkMedium> {
protected:
    // The base SetUp comes first because the emulator is constructed from ParameterTable, which
    // the fixture has filled by then. The program's drive selection is set to the emulator's own
    // software number and capacity before the link is made, so both sides describe the same drive.
    void SetUp() override
    {
        EditingFlow::SetUp();
        DriveSelection.SoftwareNumber = DriveEmulator::DefaultSoftwareNumber;
        DriveSelection.CapacityCode = DriveEmulator::DefaultCapacityCode;
        emulator = std::make_unique<DriveEmulator>(ParameterTable);
        ConnectProgramToEmulator(*emulator, GetParam());
    }
    // The editors are hidden before the link goes down. The emulator is a member and outlives
    // TearDown, so the link is closed while its other end still exists.
    void TearDown() override
    {
        EditingFlow::TearDown();
        DisconnectDriveLink();
    }

    // The registers written, in order.
    std::vector<uint16_t> Writes() const
    {
        // Function 6 is the Modbus request that writes a single register; reads and other requests
        // are left out. Repeated writes are kept, so an expected list must name the store command
        // once for every time it was sent.
        std::vector<uint16_t> out;
        for (const EmulatorRequest &r : emulator->requests())
            if (r.function == 6) out.push_back(r.reg);
        return out;
    }

    std::unique_ptr<DriveEmulator> emulator;
};

INSTANTIATE_TEST_SUITE_P(BothMedia, EditorsOnTheDrive, ::testing::Values(LinkMedium::Serial, LinkMedium::Tcp),
                         MediumName);

TEST_P(EditorsOnTheDrive, APageGoesOutAsEditedAndCancelThenDiscardsTheEdit)
{
    // The group editor is used here, and TransmitTab sends one page of it. The page check on the
    // next line makes sure that page is d1 and not one left over from another parameter.
    TGroupPRM *editor = OpenEditor(GroupPRM, "d1-01");
    ASSERT_EQ(editor->ParameterTabs->currentWidget()->objectName(), QStringLiteral("GROUP_d1"));
    QLineEdit *edit = EditOf(editor, "d1-01");
    ASSERT_NE(edit, nullptr);
    // Kept for the last check of the test: after Cancel, a reopened editor must show this text
    // again and not 50.
    const QString shownAtOpen = edit->text();
    TypeInto(edit, QStringLiteral("50"));
    // The snapshot is taken after typing. The assertion below it shows that typing alone has not
    // put 50 into the active column, and also that 50 differs from the program's value, so finding
    // 50 in the drive proves the edit was sent.
    const std::vector<float> before = ProgramValues();
    ASSERT_NE(Def("d1-01").ActiveValue(), 50);

    editor->TransmitTab->click();

    // The click returns after the transfer has finished, so the requests can be read at once.
    // Three writes are the least possible: P1-03, its store command, and at least one more for the
    // page.
    const std::vector<uint16_t> writes = Writes();
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes[0], kP103) << "the scaling goes alone first";
    EXPECT_EQ(writes[1], kStore);
    // P1-03 was not edited, so the drive receives the program's own value for it, while d1-01
    // arrives as the typed 50.
    EXPECT_EQ(emulator->registerValue(kP103), static_cast<uint16_t>(Def("P1-03").ActiveValue()));
    EXPECT_EQ(emulator->registerValue(Def("d1-01").Register), 50);
    // Sending is not accepting: the drive now holds 50, but the active column must match the
    // snapshot and the edit must still show 50, ready for either OK or Cancel.
    EXPECT_EQ(ProgramValues(), before);
    EXPECT_EQ(edit->text(), QStringLiteral("50"));
    EXPECT_TRUE(editor->F3OK->isEnabled());
    EXPECT_FALSE(TransferState.Busy);
    ExpectNoBoxes(messages);

    editor->ESCCANCEL->click();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->result(), QDialog::Rejected);
    EXPECT_EQ(ProgramValues(), before);
    // Opening fills the editor again from the program's values. The edit is looked up anew instead
    // of through the earlier pointer, which need not survive the refill.
    OpenEditor(GroupPRM, "d1-01");
    EXPECT_EQ(EditOf(editor, "d1-01")->text(), shownAtOpen);
}

TEST_P(EditorsOnTheDrive, TheSingleEditorsRowButtonSendsTheShownSetPointAfterTheScaling)
{
    TGroupPRM *editor = OpenEditor(GroupPRM2, "d1-01");
    QLineEdit *edit = EditOf(editor, "d1-01");
    QPushButton *transmit = TransmitButtonOf(editor, "d1-01");
    ASSERT_TRUE(edit && transmit);
    TypeInto(edit, QStringLiteral("60"));
    const std::vector<float> before = ProgramValues();

    transmit->click();

    // The exact list shows two separate transfers, P1-03 with its store command and then d1-01
    // with its own. An extra parameter or a missing store command would fail the comparison.
    EXPECT_EQ(Writes(), (std::vector<uint16_t>{kP103, kStore, Def("d1-01").Register, kStore}));
    EXPECT_EQ(emulator->registerValue(Def("d1-01").Register), 60);
    EXPECT_EQ(ProgramValues(), before);
    EXPECT_EQ(edit->text(), QStringLiteral("60"));
    EXPECT_TRUE(transmit->isEnabled());
    EXPECT_TRUE(editor->F3OK->isEnabled());
    EXPECT_TRUE(editor->ESCCANCEL->isEnabled());
    EXPECT_FALSE(TransferState.Busy);
    ExpectNoBoxes(messages);
}

TEST_P(EditorsOnTheDrive, ARefusedDrivePasswordSendsNothingAndLeavesTheEditorAsItWas)
{
    // With a password set and PasswordForDrive on, a transmit has to ask before it sends. The
    // options are changed after the program has started, so they must be read at the time of the
    // click.
    ProgramOptions.SettingsPassword = HashPassword(QStringLiteral("Secret1"), QByteArray("test-salt-16byte"), 1000);
    ProgramOptions.PasswordForDrive = true;
    TGroupPRM *editor = OpenEditor(GroupPRM, "P1-04");
    QLineEdit *edit = EditOf(editor, "P1-04");
    ASSERT_NE(edit, nullptr);
    TypeInto(edit, QStringLiteral("12.5"));
    const std::vector<float> before = ProgramValues();
    // The staged value is a separate field that ProgramValues doesn't cover, so it is remembered
    // on its own. The request list is then cleared, so that anything found later was caused by the
    // buttons.
    const float staged = Def("P1-04").StagedValue;
    emulator->clearRequests();

    // The row, page and group buttons run against the same open editor without reopening it. Each
    // pass therefore also shows that the refusal before it left the editor usable.
    for (QPushButton *button : {TransmitButtonOf(editor, "P1-04"), editor->TransmitTab, editor->TransmitGroup}) {
        ASSERT_NE(button, nullptr);
        SCOPED_TRACE(button->objectName().isEmpty() ? std::string("row") : button->objectName().toStdString());
        bool asked = false;
        {
            // The answer must be armed before the click, because the click doesn't return until
            // the password dialog has been closed. Closing the dialog without an entry is the
            // refusal. The inner block ends the helper's life before the checks start.
            AnswerWindow refuse(QStringLiteral("PasswordDlg"), [&](QWidget *dialog) {
                asked = dialog->inherits("pemtra::TPasswordDlg");
                CloseWindow(dialog);
            });
            button->click();
        }
        EXPECT_TRUE(asked);
        // The whole request list must be empty, so not even a read may go out after a refusal.
        EXPECT_TRUE(emulator->requests().empty());
        EXPECT_EQ(edit->text(), QStringLiteral("12.5"));
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(editor->F3OK->isEnabled());
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(ProgramValues(), before);
        EXPECT_EQ(Def("P1-04").StagedValue, staged);
        EXPECT_FALSE(AppState.Modified);
        EXPECT_FALSE(TransferState.Busy);
    }
    ExpectNoBoxes(messages);
}

// Only the group editor's row transmit ends its "not connected" text without "!".
TEST_F(EditingFlow, OfflineEachTransmitSaysSoAndSendsNothing)
{
    // The carriage returns are part of the expected text. Cases that end in an exclamation mark
    // append it to this common part.
    const QString offline = QStringLiteral(
        "You are currently not connected to an Pemtra.\r\rPlease establish communication with the Pemtra first");
    struct Case {
        const char *what;
        TGroupPRM *editor;
        QPushButton *(*button)(TGroupPRM *);
        QString text;
    };
    // The buttons are given as functions because they are looked up after OpenEditor has filled
    // the controls; a pointer taken while building this list could be stale by then.
    const Case cases[] = {
        {"group editor row", GroupPRM, [](TGroupPRM *e) { return TransmitButtonOf(e, "P1-04"); }, offline},
        {"single editor row", GroupPRM2, [](TGroupPRM *e) { return TransmitButtonOf(e, "P1-04"); },
         offline + QLatin1Char('!')},
        {"page", GroupPRM, [](TGroupPRM *e) { return e->TransmitTab; }, offline + QLatin1Char('!')},
        {"group", GroupPRM, [](TGroupPRM *e) { return e->TransmitGroup; }, offline + QLatin1Char('!')},
    };
    ASSERT_FALSE(LinkState.Online);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TGroupPRM *editor = OpenEditor(c.editor, "P1-04");
        TypeInto(EditOf(editor, "P1-04"), QStringLiteral("12.5"));
        const std::vector<float> before = ProgramValues();
        // Clearing here means that the count of one below covers this click and nothing from
        // opening the editor or from the case before.
        messages.clear();

        c.button(editor)->click();

        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.last().text, c.text);
        EXPECT_EQ(messages.last().icon, platform::MessageIcon::Information);
        EXPECT_EQ(ProgramValues(), before);
        EXPECT_EQ(EditOf(editor, "P1-04")->text(), QStringLiteral("12.5"));
        EXPECT_FALSE(AppState.Modified);
        editor->hide();
    }
}

// The overview shown by a main-window command, with its grid.
class OverviewToEditor : public EditingFlow {
protected:
    QTableView *Grid() const { return PRMVIEW1->findChild<QTableView *>(QStringLiteral("PRMGRID")); }

    // Whether the last fill listed the parameter.
    static bool Listed(int32_t index)
    {
        // The overview's own model is searched, not the one behind the grid, so the answer doesn't
        // depend on which groups are open.
        ParameterOverviewModel &rows = OverviewModel();
        for (int row = 0; row < rows.rowCount(); ++row)
            if (rows.index(row, 0).data(ParameterOverviewModel::PrmnumRole).toInt() == index) return true;
        return false;
    }

    // The grid row of the parameter, its group opened by a click on the header first.
    QModelIndex OpenRowOf(const char *number) const
    {
        QTableView *grid = Grid();
        QAbstractItemModel *shown = grid->model();
        // Looks through the rows the grid has at the moment of the call. It is used twice, for the
        // header and, after the group has been opened, for the parameter, because opening changes
        // which rows there are. No match gives an invalid index, which callers must check.
        auto find = [&](auto match) {
            for (int row = 0; row < shown->rowCount(); ++row)
                if (match(shown->index(row, 0))) return shown->index(row, 0);
            return QModelIndex();
        };
        // -1 means not found yet and also ends the loop at the first match. The group comes from
        // the overview's model, since the grid may not have the parameter's row until its group is
        // open.
        int group = -1;
        ParameterOverviewModel &rows = OverviewModel();
        for (int row = 0; row < rows.rowCount() && group < 0; ++row)
            if (rows.index(row, 0).data(ParameterOverviewModel::PrmnumRole).toInt() == Index(number))
                group = rows.index(row, 0).data(ParameterOverviewModel::GroupRole).toInt();
        EXPECT_GE(group, 0) << number << " is not listed";
        const QModelIndex header = find([&](const QModelIndex &i) {
            return i.data(ParameterOverviewModel::GroupHeaderRole).toBool() &&
                   i.data(ParameterOverviewModel::GroupRole).toInt() == group;
        });
        if (!header.isValid()) return QModelIndex();
        // The header is clicked only when the group is closed, so a group that is already open
        // stays open.
        if (!PRMVIEW1->GroupExpanded(group)) Click(header);
        return find([&](const QModelIndex &i) {
            return i.data(ParameterOverviewModel::PrmnumRole).toInt() == Index(number);
        });
    }

    void Click(const QModelIndex &index) const
    {
        // Scrolling comes first, because visualRect gives viewport coordinates and a row out of
        // view would put the click outside the visible area. Item views take their mouse events on
        // the viewport, not on the widget itself.
        Grid()->scrollTo(index);
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Grid()->visualRect(index).center());
    }
    // As the mouse does it: a click, then the second press that makes it a double click.
    void DoubleClick(const QModelIndex &index) const
    {
        // The point is worked out once, so all the events hit the same spot. The editor that opens
        // is finished before this method returns, so a caller must arm its AnswerWindow
        // beforehand.
        Grid()->scrollTo(index);
        const QPoint at = Grid()->visualRect(index).center();
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(Grid()->viewport(), Qt::LeftButton, {}, at);
    }

    // Shows the modified view and runs `act` on it while it is open, then closes it.
    void InTheModifiedView(const std::function<void()> &act)
    {
        bool shown = false;
        // Armed before the command, which blocks while the view is open modally; act then runs
        // inside that modal loop. A failed assertion in act leaves act alone, so reject is still
        // reached and the command can return.
        AnswerWindow overview(QStringLiteral("PRMVIEW1"), [&](QWidget *modal) {
            shown = modal == PRMVIEW1;
            if (shown) act();
            PRMVIEW1->reject();
        });
        ModifiedParametersClick();
        EXPECT_TRUE(shown);
    }
};

TEST_F(OverviewToEditor, ASingleParameterSetBackToItsDefaultLeavesTheModifiedView)
{
    // Two parameters are moved off their defaults. P1-04 is the one set back, and P3-04 stays
    // changed to show that the refreshed list loses one row and isn't simply emptied. The check
    // that P1-04's default is 0 makes typing 0 a true reset.
    Def("P1-04").ActiveValue() = 12.5f;
    Def("P3-04").ActiveValue() = 10;
    ASSERT_EQ(Def("P1-04").Default, 0);
    ProgramOptions.ConfirmProgramChange = true;
    messages.answer(ModalResult::Yes);

    InTheModifiedView([&] {
        ASSERT_TRUE(Listed(Index("P1-04")));
        const QModelIndex row = OpenRowOf("P1-04");
        ASSERT_TRUE(row.isValid());
        int tabs = -1;
        AnswerWindow accept(QStringLiteral("TGroupPRM2"), [&](QWidget *modal) {
            // An unexpected editor is closed at once, since the double click would otherwise never
            // return.
            if (modal != GroupPRM2) {
                ADD_FAILURE() << "not the long-lived editor";
                return CloseWindow(modal);
            }
            tabs = GroupPRM2->ParameterTabs->count();
            QLineEdit *edit = EditOf(GroupPRM2, "P1-04");
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), QStringLiteral("12.5"));
            TypeInto(edit, QStringLiteral("0"));
            GroupPRM2->F3OK->click();
        });
        DoubleClick(row);
        EXPECT_TRUE(accept.acted());
        EXPECT_EQ(tabs, 1);
        // The list is refilled some time after the editor closes, so this polls instead of
        // checking once.
        EXPECT_TRUE(WaitFor([] { return !Listed(Index("P1-04")); }));
        EXPECT_TRUE(Listed(Index("P3-04")));
        if (const QTimer *timer = NamedChild<QTimer>(PRMVIEW1, "Timer1")) {
            EXPECT_FALSE(timer->isActive());
        }
    });
    EXPECT_EQ(Def("P1-04").ActiveValue(), 0);
    EXPECT_TRUE(AppState.Modified);
    // Exactly one box: the confirmation that was answered with Yes in advance. A second question
    // or an error would raise the count.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, QStringLiteral("Settings will now be changed in program memory!, Continue?"));
}

TEST_F(OverviewToEditor, TheGroupOptionOpensTheRowsTabHighlightedAndCancelChangesNothing)
{
    Def("P3-04").ActiveValue() = 10;
    const std::vector<float> before = ProgramValues();

    InTheModifiedView([&] {
        // With S2 chosen, the double click opens the group editor; without it, the test above gets
        // the single editor from the same action.
        ClickNamed(PRMVIEW1, "S2");
        const QModelIndex row = OpenRowOf("P3-04");
        ASSERT_TRUE(row.isValid());
        // A copy, not a reference, so a refill of the report rows can't change what they are
        // compared with.
        const std::vector<OverviewReportRow> rowsBefore = OverviewReportRows.Rows;
        QString tab;
        QLabel *label = nullptr;
        AnswerWindow cancel(QStringLiteral("TGroupPRM"), [&](QWidget *modal) {
            if (modal != GroupPRM) {
                ADD_FAILURE() << "not the long-lived editor";
                return CloseWindow(modal);
            }
            // The page name and the label are picked up while the editor is open and checked after
            // it has closed. The label pointer stays usable because this editor is hidden on
            // closing, not destroyed.
            if (const QWidget *page = GroupPRM->ParameterTabs->currentWidget()) tab = page->objectName();
            label = GroupPRM->findChild<QLabel *>(QStringLiteral("Label_%1").arg(Index("P3-04")));
            QLineEdit *edit = EditOf(GroupPRM, "P3-04");
            EXPECT_NE(edit, nullptr);
            if (edit) TypeInto(edit, QStringLiteral("99"));
            GroupPRM->ESCCANCEL->click();
        });
        DoubleClick(row);
        EXPECT_TRUE(cancel.acted());
        EXPECT_EQ(tab, QStringLiteral("GROUP_P3"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
        EXPECT_TRUE(label->font().bold());

        auto *timer = PRMVIEW1->findChild<QTimer *>(QStringLiteral("Timer1"));
        // Waiting for the timer to stop lets any refill that was started finish first; comparing
        // earlier could pass just because nothing had happened yet.
        EXPECT_TRUE(WaitFor([&] { return !timer->isActive(); }));
        EXPECT_FALSE(ParameterViewState.OverviewStale);
        // Equal sizes are required before the loop, which uses one index for both lists.
        ASSERT_EQ(OverviewReportRows.Rows.size(), rowsBefore.size());
        for (size_t i = 0; i < rowsBefore.size(); ++i) {
            EXPECT_EQ(OverviewReportRows.Rows[i].Title, rowsBefore[i].Title);
            EXPECT_EQ(OverviewReportRows.Rows[i].Value, rowsBefore[i].Value);
        }
        EXPECT_TRUE(Listed(Index("P3-04")));
    });
    // The snapshot was taken with P3-04 at 10, so this fails if the typed 99 was kept or if the
    // parameter went back to its default.
    EXPECT_EQ(ProgramValues(), before);
    EXPECT_FALSE(AppState.Modified);
    ExpectNoBoxes(messages);
}

} // namespace
} // namespace pemtra::test
