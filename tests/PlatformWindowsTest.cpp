// The platform's window helpers on the offscreen platform: the captions of the
// standard boxes and the busy indicator of long waits.

#include "platform/windows/BusyIndicator.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/NumericEdit.h"
#include "platform/MessageLayer.h"
#include "platform/windows/WidgetMessagePresenter.h"
#include "platform/windows/WidgetFileDialogs.h"
#include "platform/windows/WindowFit.h"
#include "tests/NamedWindows.h"
#include "tests/TestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QProxyStyle>
#include <QStyle>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace pemtra;
using namespace pemtra::platform;

TEST(StandardBoxes, AreCaptionedByTheirTypeAndCarryNothingElse)
{
    // Without a caption the icon picks the title, and an icon of None falls back to the program's
    // name; a caption from the caller wins over the icon, as in the last row.
    const struct {
        MessageIcon icon;
        const char *caption;  // given by the caller; nullptr: none
        const char *shown;
    } cases[] = {
        {MessageIcon::Warning, nullptr, "Warning"},
        {MessageIcon::Error, nullptr, "Error"},
        {MessageIcon::Information, nullptr, "Information"},
        {MessageIcon::Confirmation, nullptr, "Confirm"},
        {MessageIcon::None, nullptr, "Tolvane Pemtra SCADA"},
        {MessageIcon::Error, "Error Detected", "Error Detected"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        MessageBoxRequest request;
        request.icon = c.icon;
        // A null pointer becomes a null QString, which stands for no caption given.
        request.caption = c.caption ? QString::fromLatin1(c.caption) : QString();
        request.text = QStringLiteral("End Pemtra Software?");
        request.buttons = ButtonOk | ButtonCancel;
        QString title;
        // Created before the box opens, because presentWithWidgets returns only after the box has
        // been answered.
        test::AnswerWindow driver(QStringLiteral("MessageBox"), [&](QWidget *box) {
            title = box->windowTitle();
            auto *message = qobject_cast<QMessageBox *>(box);
            ASSERT_NE(message, nullptr);
            // Qt returns a null pointer for a standard button the box does not have, so this also
            // proves that ButtonCancel was passed on.
            QAbstractButton *cancel = message->button(QMessageBox::Cancel);
            ASSERT_NE(cancel, nullptr);
            cancel->click();
        });
        EXPECT_EQ(presentWithWidgets(request), ModalResult::Cancel);
        EXPECT_EQ(title, QString::fromLatin1(c.shown));
    }
}

TEST(BusyIndicator, ShowsTheWaitAndPutsBackWhatItFoundAlsoWhenNested)
{
    QMainWindow main;
    main.statusBar()->showMessage(QStringLiteral("Ready"));
    // A cursor other than the default one, so putting back the old cursor can be told from merely
    // resetting it.
    main.setCursor(Qt::CrossCursor);
    QWidget dialog;
    auto *status = new QLabel(QStringLiteral("idle"), &dialog);
    // The label starts hidden and with a text of its own; both have to be put back.
    status->hide();
    {
        // Without a label the text goes to the main window's status bar. The object's lifetime is
        // the wait: its destructor restores cursor and text at the end of the block.
        const BusyIndicator command(&main, nullptr, QStringLiteral("Scanning Pemtra, Please wait..."));
        EXPECT_EQ(main.cursor().shape(), Qt::BusyCursor);
        EXPECT_EQ(main.statusBar()->currentMessage(), QStringLiteral("Scanning Pemtra, Please wait..."));
        {
            const BusyIndicator window(&dialog, status, QStringLiteral("Opening communication, Please wait..."));
            EXPECT_EQ(dialog.cursor().shape(), Qt::BusyCursor);
            // isHidden() and not isVisible(), since the dialog is never shown and isVisible()
            // would be false in any case.
            EXPECT_FALSE(status->isHidden());
            EXPECT_EQ(status->text(), QStringLiteral("Opening communication, Please wait..."));
        }
        EXPECT_EQ(dialog.cursor().shape(), Qt::ArrowCursor);
        EXPECT_TRUE(status->isHidden());
        EXPECT_EQ(status->text(), QStringLiteral("idle"));
        // The end of the inner wait must leave the outer one running.
        EXPECT_EQ(main.cursor().shape(), Qt::BusyCursor);
    }
    EXPECT_EQ(main.cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(main.statusBar()->currentMessage(), QStringLiteral("Ready"));
}

TEST(NumericEdit, LetsOnlyNumberKeysThroughAndLimitsTypingNotCode)
{
    QWidget window;
    NumericEdit edit(&window, QStringLiteral("Edt_1"), 6);
    QSignalSpy returns(&edit, &NumericEdit::returnTyped);
    // Refused keys are dropped one by one: '1', '2', '.' and '5' stay, 'a' and 'x' go.
    QTest::keyClicks(&edit, QStringLiteral("1a2.5x"));
    EXPECT_EQ(edit.text(), QStringLiteral("12.5"));
    // A minus is taken in any place, so the edit filters characters and does not promise that its
    // text is a number.
    QTest::keyClicks(&edit, QStringLiteral("-99"));
    EXPECT_EQ(edit.text(), QStringLiteral("12.5-9"));  // a seventh character is refused
    QTest::keyClick(&edit, Qt::Key_Return);
    // Return is not reported unless the options ask for it.
    EXPECT_EQ(returns.count(), 0);
    // The edit is full at six characters, yet editing keys must still work.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("12.5-"));

    // QLineEdit's own maxLength would cut this to six characters; the limit has to sit in the key
    // handling to let the program set longer texts.
    edit.setText(QStringLiteral("123456789"));
    EXPECT_EQ(edit.text(), QStringLiteral("123456789"));

    // Without Minus the '-' is dropped and the rest stays, so "-4.0" becomes "4.0".
    NumericEdit level(&window, QStringLiteral("MINLEV"), 8, {.Minus = false, .Return = true});
    QSignalSpy levelReturns(&level, &NumericEdit::returnTyped);
    QTest::keyClicks(&level, QStringLiteral("-4.0"));
    QTest::keyClick(&level, Qt::Key_Return);
    EXPECT_EQ(level.text(), QStringLiteral("4.0"));
    EXPECT_EQ(levelReturns.count(), 1);

    // Without Dot the digits close up, so typing "-1.5" gives "-15" and not a rounded number.
    NumericEdit whole(&window, QStringLiteral("SAMPLER"), 4, {.Minus = true, .Return = true, .Dot = false});
    QTest::keyClicks(&whole, QStringLiteral("-1.5"));
    EXPECT_EQ(whole.text(), QStringLiteral("-15"));
}

// Left by the user (by the keyboard or a click elsewhere), not when another
// window or a menu takes the focus, nor when the program disables it while
// what was typed goes out: that would send the value a second time.
TEST(NumericEdit, TellsWhenTheUserLeavesIt)
{
    // Tab and mouse count as leaving; a change of window or a popup does not, and an edit already
    // disabled reports nothing.
    const struct {
        Qt::FocusReason reason;
        bool disabledFirst;
        int left;
    } cases[] = {
        {Qt::TabFocusReason, false, 1},          {Qt::MouseFocusReason, false, 1},
        {Qt::ActiveWindowFocusReason, false, 0}, {Qt::PopupFocusReason, false, 0},
        {Qt::OtherFocusReason, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        QWidget window;
        NumericEdit edit(&window, QStringLiteral("Edt_1"), 6);
        QSignalSpy left(&edit, &NumericEdit::left);
        if (c.disabledFirst) edit.setEnabled(false);
        // Sent straight to the edit, so the reason can be chosen freely and the window need not be
        // shown.
        QFocusEvent out(QEvent::FocusOut, c.reason);
        QApplication::sendEvent(&edit, &out);
        EXPECT_EQ(left.count(), c.left);
    }
    // As the program disables the edit holding the focus.
    QWidget window;
    NumericEdit edit(&window, QStringLiteral("Edt_1"), 6);
    // A second edit gives the focus somewhere to go when the first one is disabled.
    QLineEdit other(&window);
    window.show();
    edit.setFocus();
    // Focus arrives through events, and the check below means nothing unless the edit really holds
    // it first.
    ASSERT_TRUE(test::WaitFor([&] { return edit.hasFocus(); }));
    QSignalSpy left(&edit, &NumericEdit::left);
    // Qt itself takes the focus from a disabled widget, so a focus-out the user did not cause
    // arrives here.
    edit.setEnabled(false);
    EXPECT_FALSE(edit.hasFocus());
    EXPECT_EQ(left.count(), 0);
}

TEST(Lists, BelowTheBoxDropAsAListOfTheirVisibleItemsInTheApplicationsStyle)
{
    QWidget window;
    QComboBox *below = MakeList(&window, QStringLiteral("Cmb_1"), {QStringLiteral("00: A")}, ListDrop::BelowBox);
    QComboBox *popup = MakeList(&window, QStringLiteral("Cmb_2"), {QStringLiteral("00: A")});
    // A hint of 0 makes the combo box drop a plain list under the box instead of a popup laid over
    // it.
    EXPECT_EQ(below->style()->styleHint(QStyle::SH_ComboBox_Popup, nullptr, below), 0);
    // A proxy style changes that one hint and passes the rest on, so its base has to be the style
    // the application uses.
    EXPECT_EQ(qobject_cast<QProxyStyle *>(below->style())->baseStyle()->name(), QApplication::style()->name());
    // The default drop needs no proxy and shares the application's style object.
    EXPECT_EQ(popup->style(), QApplication::style());
}

TEST(FileDialogs, SaveDialogsAddNoSuffixAndLeaveTheReplaceQuestionToTheCommand)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    FileDialogRequest request;
    request.mode = FileDialogMode::Save;
    request.title = QStringLiteral("Save Pemtra File");
    // The filter comes as "caption|pattern|" and is turned into Qt's form, with a lower-case
    // pattern added, as file names may be case-sensitive.
    request.filter = qtFileFilter(QStringLiteral("Pemtra SCADA Project (*.PTProj)|*.PTProj|"));
    request.fileName = QStringLiteral("plant");
    request.folder = folder.path();
    QString seenTitle, seenSuffix, seenFilter;
    // Starts at true, so the final false can come only from the driver's look at the dialog.
    bool confirmsOverwrite = true;
    test::AnswerWindow driver(QStringLiteral("FileDialog"), [&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        seenTitle = dialog->windowTitle();
        seenSuffix = dialog->defaultSuffix();
        seenFilter = dialog->selectedNameFilter();
        confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so the
        // file dialog's own accept still runs.
        static_cast<QDialog *>(dialog)->accept();
    });
    const QString chosen = WidgetFileDialogs().PresentFileDialog(request);
    EXPECT_TRUE(driver.acted());
    EXPECT_EQ(seenTitle, QStringLiteral("Save Pemtra File"));
    EXPECT_TRUE(seenSuffix.isEmpty());
    EXPECT_EQ(seenFilter, QStringLiteral("Pemtra SCADA Project (*.PTProj *.ptproj)"));
    EXPECT_FALSE(confirmsOverwrite);
    // The name comes back as "plant", with no suffix, so the caller has to add one if it wants it.
    EXPECT_EQ(chosen, QDir(folder.path()).filePath(QStringLiteral("plant")));
}

TEST(WindowFit, MeasuresAPanelByTheTextsItWasJustGiven)
{
    // A dialog shown again with longer texts in a panel of its own measures
    // itself in its show, before any event has run: under a window manager a
    // later grow of the window does not always take.
    QDialog window;
    // The panel has a layout of its own inside the window's, so a changed label has to be noticed
    // through two layouts.
    auto *panel = new QFrame(&window);
    auto *label = new QLabel(QStringLiteral("One line"), panel);
    // Wrapping makes the label's height depend on its width, so a size hint alone does not tell
    // whether the text fits.
    label->setWordWrap(true);
    auto *grid = new QGridLayout(panel);
    grid->addWidget(new QLabel(QStringLiteral("Causes:"), panel), 0, 0, Qt::AlignTop);
    grid->addWidget(label, 0, 1);
    (new QVBoxLayout(&window))->addWidget(panel);
    window.setMinimumWidth(300);
    window.show();
    FitWindowToText(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QStringList lines;
    for (int i = 1; i <= 8; ++i) lines << QStringLiteral("Possible cause number %1 of a longer list").arg(i);
    label->setText(lines.join(QLatin1Char('\n')));
    // No event runs between the new text and this call, so the fit cannot count on Qt having
    // refreshed the layouts.
    FitWindowToText(&window);
    // Activated by hand, outer layout first: the panel gets its size from the window's layout
    // before it places the label.
    window.layout()->activate();
    panel->layout()->activate();
    // Measured at the width the label really got; more height than needed is fine, less would cut
    // lines off.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()))
        << "the window is " << window.height() << " high";
}
