// The search, initialize and backup questions on the offscreen platform: what
// each leaves in DialogResults for the main window.

#include "drive_model/DriveState.h"
#include "platform/DialogResults.h"
#include "param_edit/windows/BackupQuestion.h"
#include "param_edit/windows/InitializeWindow.h"
#include "param_edit/windows/SearchWindow.h"
#include "tests/NamedWindows.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace pemtra::test {
namespace {

// Each test runs the real dialogs and then reads the global DialogResults, so the fixture resets
// that record afterwards to keep one test's answers out of the next.
class ParamDialogs : public ::testing::Test {
protected:
    void TearDown() override { DialogResults = {}; }

    // Shows `dialog` modally and acts on it once it is up.
    static int Run(QDialog &dialog, const std::function<void()> &act)
    {
        // The driver has to exist before exec(), because exec() does not return until the dialog
        // closes. `act` must therefore end by closing the dialog. It gets no window argument,
        // since the test already holds the dialog.
        AnswerWindow driver(dialog.objectName(), [&act](QWidget *) { act(); });
        return dialog.exec();
    }
};

TEST_F(ParamDialogs, SearchOffersTheSortedWordsAndTheLastText)
{
    TSearchIt search;
    EXPECT_EQ(search.windowTitle().toStdString(), "Parameter Search");
    QStringList words;
    for (int i = 0; i < search.SearchBox->count(); ++i) words << search.SearchBox->itemText(i);
    EXPECT_EQ(words.size(), 26);
    QStringList sorted = words;
    // The comparison below holds only if the box itself lists its words in this case-insensitive
    // order.
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(words, sorted);
    EXPECT_TRUE(words.contains(QStringLiteral("Thrust Bearing")));

    // The dialog was constructed before this text was set, so finding "Pump" in the box shows that
    // the text is fetched when the dialog comes up. SearchRequested starts as true so that closing
    // has to clear it.
    DialogResults.SearchText = QStringLiteral("Pump");
    DialogResults.SearchRequested = true;
    QString shown;
    Run(search, [&] {
        shown = search.SearchBox->currentText();
        search.SearchBox->setEditText(QStringLiteral("Flow"));
        search.F3OK->click();
    });
    EXPECT_EQ(shown.toStdString(), "Pump");
    EXPECT_FALSE(DialogResults.SearchRequested);
    EXPECT_EQ(DialogResults.SearchText.toStdString(), "Pump");

    // Escape must act like F3OK: the typed "Flow" is dropped, and the flag cleared by the first
    // run stays false.
    Run(search, [&] {
        search.SearchBox->setEditText(QStringLiteral("Flow"));
        QTest::keyClick(&search, Qt::Key_Escape);
    });
    EXPECT_FALSE(DialogResults.SearchRequested);
    EXPECT_EQ(DialogResults.SearchText.toStdString(), "Pump");
}

TEST_F(ParamDialogs, SearchButtonOrEnterRequestsTheBoxText)
{
    TSearchIt search;
    Run(search, [&] {
        search.SearchBox->setEditText(QStringLiteral("Set-point"));
        search.SearchButton->click();
    });
    EXPECT_TRUE(DialogResults.SearchRequested);
    EXPECT_EQ(DialogResults.SearchText.toStdString(), "Set-point");

    // Return in the box's line edit counts as the search button, and an empty text is a valid
    // request that replaces "Set-point". The item count afterwards shows that neither search added
    // a word to the list.
    const int result = Run(search, [&] {
        search.SearchBox->clearEditText();
        QTest::keyClick(search.SearchBox->lineEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(DialogResults.SearchRequested);
    EXPECT_TRUE(DialogResults.SearchText.isEmpty());
    EXPECT_EQ(search.SearchBox->count(), 26);
}

TEST_F(ParamDialogs, InitializeOffersGeneralPurposeFromVersionSix)
{
    // TearDown resets DialogResults only, so this test puts DriveSelection back itself in its last
    // line. The checks in between are EXPECTs; an ASSERT would return early and skip that.
    const DriveSelectionRecord selection = DriveSelection;
    TINITMODE init;
    EXPECT_FALSE(init.windowFlags() & Qt::WindowCloseButtonHint);

    // Indexes 5 and 6 lie on either side of the limit for OPT4. One window serves both, so the
    // option has to be re-evaluated at each showing.
    for (const int version : {5, 6}) {
        DriveSelection.SoftwareVersionIndex = version;
        DialogResults.InitializeKind = 1;
        // These start at values the checks below reject (for generalPurpose, in the pass for index
        // 5), so an action that never ran would not go unnoticed.
        bool generalPurpose = true;
        bool initializeAtStart = true;
        bool initializeAtNone = true;
        bool cancelledWhileShown = false;
        Run(init, [&] {
            EXPECT_EQ(init.windowTitle().toStdString(), "Initialize Pemtra");
            EXPECT_TRUE(init.OPT0->isChecked());
            EXPECT_EQ(init.OPT0->text().toStdString(), "No Initialization");
            EXPECT_EQ(init.OPT4->text().toStdString(), "General Purpose");
            generalPurpose = init.OPT4->isEnabled();
            initializeAtStart = init.InitializeButton->isEnabled();
            cancelledWhileShown = DialogResults.InitializeCancelled;
            // Choosing an initialization enables the button, and going back to OPT0 disables it
            // again.
            init.OPT2->click();
            EXPECT_TRUE(init.InitializeButton->isEnabled());
            init.OPT0->click();
            initializeAtNone = init.InitializeButton->isEnabled();
            init.ESCCANCEL->click();
        });
        EXPECT_EQ(generalPurpose, version == 6) << version;
        EXPECT_FALSE(initializeAtStart);
        EXPECT_FALSE(initializeAtNone);
        EXPECT_TRUE(cancelledWhileShown);
        EXPECT_TRUE(DialogResults.InitializeCancelled);
        EXPECT_EQ(DialogResults.InitializeKind, 1);
    }

    // Option n stores kind n - 1. OPT4 can be clicked here because the loop above left the version
    // index at 6; click() does nothing on a disabled button.
    const std::pair<QRadioButton *TINITMODE::*, int> choices[] = {
        {&TINITMODE::OPT1, 0}, {&TINITMODE::OPT2, 1}, {&TINITMODE::OPT3, 2}, {&TINITMODE::OPT4, 3}};
    for (const auto &[option, kind] : choices) {
        // A C++17 lambda cannot capture a structured binding directly, hence the copy `option =
        // option`.
        Run(init, [&, option = option] {
            (init.*option)->click();
            init.InitializeButton->click();
        });
        EXPECT_FALSE(DialogResults.InitializeCancelled);
        EXPECT_EQ(DialogResults.InitializeKind, kind);
    }

    // The last choice left kind 3 and a cleared cancel flag. Escape has to set the flag again and
    // leave the kind alone.
    Run(init, [&] { QTest::keyClick(&init, Qt::Key_Escape); });
    EXPECT_TRUE(DialogResults.InitializeCancelled);
    EXPECT_EQ(DialogResults.InitializeKind, 3);
    DriveSelection = selection;
}

TEST_F(ParamDialogs, BackupQuestionIsYesOnlyForYes)
{
    // A null button stands for closing the window without pressing either one, which must count as
    // no.
    const struct {
        const char *button;
        bool wanted;
    } answers[] = {{"ESCCANCEL", false}, {"CloseB", true}, {nullptr, false}};
    for (const auto &answer : answers) {
        // Starting from true means that both "no" cases have to write false themselves.
        DialogResults.BackupWanted = true;
        QString caption;
        QString question;
        // AskBackupFirst makes its own window, so the driver finds it by object name and Run
        // cannot be used. The texts are copied while the window is still up.
        AnswerWindow driver(QStringLiteral("BackupView"), [&](QWidget *modal) {
            caption = modal->windowTitle();
            if (auto *label = NamedChild<QLabel>(modal, "Question")) question = label->text();
            if (answer.button) ClickNamed(modal, answer.button);
            else modal->close();
        });
        EXPECT_EQ(AskBackupFirst(nullptr), answer.wanted);
        EXPECT_EQ(DialogResults.BackupWanted, answer.wanted);
        EXPECT_EQ(caption.toStdString(), "Backup Parameters");
        EXPECT_EQ(question.toStdString(),
                  "Would you like to make a backup copy of the Pemtra Parameters before continuing?");
    }
}

} // namespace
} // namespace pemtra::test
