// Every modal window of the program, opened while the program's stay-on-top
// "Data Transfer" window shows: the windows made at start, the ones made for
// each use, and Qt's own print, print preview and colour dialogs as the
// program opens them. Each comes up in front of "Data Transfer", with one
// showing, as the active modal window with the keyboard, staying on top as
// that one does; Qt draws each itself; and a long-lived window is back with
// the main window afterwards.

#include "app/AboutBox.h"
#include "app/DiagnosticsCommand.h"
#include "app/ProjectView.h"
#include "comm/windows/NetworkWindows.h"
#include "comm/windows/TransferProgressWindow.h"
#include "comm/windows/UsbSetupWindow.h"
#include "operation/MonitorState.h"
#include "param_edit/windows/BackupQuestion.h"
#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"
#include "platform/windows/PasswordDialog.h"
#include "platform/windows/Printers.h"
#include "platform/windows/ReportLayer.h"
#include "platform/windows/WidgetFileDialogs.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "trend/windows/TrendDialogs.h"
#include "wizard/windows/QuickSetupWindow.h"
#include "wizard/windows/WizardEntryWindows.h"
#include "wizard/windows/WizardResultsWindow.h"
#include "tests/ScriptedFileDialogs.h"
#include "tests/ScriptedMessages.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace pemtra::test {
namespace {

// Whether Qt draws `window` itself, whatever dialogs the desktop's theme offers:
// the platform's own file and colour dialogs would be out of the rule's reach.
bool DrawnByQt(QWidget *window)
{
    if (window->testAttribute(Qt::WA_DontShowOnScreen)) return false;
    if (auto *files = qobject_cast<QFileDialog *>(window)) return files->testOption(QFileDialog::DontUseNativeDialog);
    if (auto *colours = qobject_cast<QColorDialog *>(window))
        return colours->testOption(QColorDialog::DontUseNativeDialog);
    return true;
}

struct ModalCase {
    QString name;  // the window's objectName, or its class name
    std::function<void()> open;
};

class ModalFront : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The revision history goes away at once without its file.
        ASSERT_TRUE(QFile::copy(QStringLiteral(PEMTRA_RESOURCES_DIR "/Pemtra_REV.RTF"),
                                program.folder.filePath(QStringLiteral("Pemtra_REV.RTF"))));
        program.form.show();
        ASSERT_TRUE(WaitFor([this] { return program.form.isVisible(); }));
        ASSERT_NE(StatusWin, nullptr);
    }
    void TearDown() override
    {
        if (StatusWin) StatusWin->HideStatusWindow();
    }

    // Opens the window of `c` with "Data Transfer" up and looks at it once it is up.
    void ExpectInFrontOfTheTransferWindow(const ModalCase &c)
    {
        SCOPED_TRACE(c.name.toStdString());
        StatusWin->ShowStatusWindow();
        ASSERT_TRUE(WaitFor([] { return StatusWin->isActiveWindow(); }));
        WindowLook look;
        bool seen = false;
        ShowingsCount showings;
        int shown = 0, hidden = 0;
        bool qtsOwn = false;
        {
            AnswerWindow answer(c.name, [&](QWidget *window) {
                look = LookAt(window);
                shown = showings.shown(window);
                hidden = showings.hidden(window);
                qtsOwn = DrawnByQt(window);
                seen = true;
                CloseWindow(window);
                // A window whose Cancel only stops its work closes by its close box.
                if (window->isVisible()) window->close();
            });
            c.open();
            // A window shown without a loop of its own is answered from this wait.
            if (!seen) WaitFor([&] { return seen; });
        }
        ASSERT_TRUE(seen);
        EXPECT_TRUE(look.activeModal);
        EXPECT_TRUE(look.active);
        EXPECT_TRUE(look.keyboard);
        EXPECT_TRUE(look.staysOnTop);
        EXPECT_EQ(look.owner, StatusWin) << "owner: "
                                         << (look.owner ? ExpectedName(look.owner).toStdString() : "none");
        // Up with one showing: its show handler ran once, and the window
        // manager mapped it once, in front.
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(hidden, 0);
        EXPECT_TRUE(qtsOwn);
        StatusWin->HideStatusWindow();
    }

    SettingsSandbox settings;
    ProgramTables tables;
    platform::ScriptedMessages boxes;
    platform::ScriptedFileDialogs files;
    RunningProgram program;
};

// Each window made with the main window, as its command shows it.
TEST_F(ModalFront, EveryWindowMadeAtStart)
{
    int opened = 0;
    for (QWidget *child : program.form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        auto *dialog = qobject_cast<QDialog *>(child);
        if (!dialog || !dialog->isWindow()) continue;
        const Qt::WindowFlags flags = dialog->windowFlags();
        ExpectInFrontOfTheTransferWindow({ExpectedName(dialog), [dialog] { dialog->exec(); }});
        // Back with the main window for its next use, as it was made.
        EXPECT_EQ(dialog->parentWidget(), &program.form) << ExpectedName(dialog).toStdString();
        EXPECT_EQ(OwnerOf(dialog), &program.form) << ExpectedName(dialog).toStdString();
        EXPECT_EQ(dialog->windowFlags(), flags) << ExpectedName(dialog).toStdString();
        ASSERT_NE(dialog->windowHandle(), nullptr);
        EXPECT_EQ(dialog->windowHandle()->flags(), flags) << ExpectedName(dialog).toStdString();
        ++opened;
    }
    EXPECT_GT(opened, 0);
}

TEST_F(ModalFront, EveryWindowMadeForEachUse)
{
    QTemporaryDir folder;
    platform::installWidgetFileDialogPresenter();
    const ModalCase cases[] = {
        {QStringLiteral("AboutBox"), [] { AboutClick(); }},
        {QStringLiteral("PasswordDlg"), [] { ShowPasswordDialog(); }},
        {QStringLiteral("PasswordDlg"), [] { ShowServiceCodeDialog(); }},
        {QStringLiteral("BackupView"), [this] { AskBackupFirst(&program.form); }},
        {QStringLiteral("NETWSCAN"), [] { ShowNetworkScanDialog(); }},
        {QStringLiteral("StatFault"), [] { DiagnosticsClick(); }},
        {QStringLiteral("ProjectView"),
         [this] {
             TProjectView launcher(&program.form);
             launcher.exec();
         }},
        {QStringLiteral("USBSetup"),
         [this] {
             TUSBSetup usb(&program.form);
             usb.exec();
         }},
        {QStringLiteral("WizardView2"),
         [this] {
             TWizardView2 systemType(&program.form);
             systemType.exec();
         }},
        {QStringLiteral("WizardView"),
         [this] {
             TWizardView results(&program.form);
             results.exec();
         }},
        {QStringLiteral("FileDialog"),
         [&folder] {
             platform::FileDialogRequest request;
             request.title = QStringLiteral("Open Pemtra Project File");
             request.folder = folder.path();
             platform::askFileName(request);
         }},
    };
    for (const ModalCase &c : cases) ExpectInFrontOfTheTransferWindow(c);
    platform::setFileDialogPresenter(&files);
}

// The dialogs Qt makes, each opened by the program's own command.
TEST_F(ModalFront, PrintPreviewColourAndTheMonitorAndTrendDialogs)
{
    ASSERT_TRUE(Trender && Moni && SCALE && SETMONI);
    platform::ReportJob job;
    job.TemplatePath = QStringLiteral(PEMTRA_RESOURCES_DIR "/STATUSREPORT.fr3");
    job.Owner = &program.form;
    MonitorPanelState.ShowMeterDialog = true;
    const ModalCase cases[] = {
        {QStringLiteral("QPrintDialog"), [this] { platform::PrintWindowImage(&program.form); }},
        {QStringLiteral("QPrintDialog"), [&job] { platform::PrintReport(job); }},
        {QStringLiteral("QPrintPreviewDialog"), [&job] { platform::PreviewReport(job); }},
        {QStringLiteral("QColorDialog"), [] { Trender->SIGCOLORMouseDown(1); }},
        {QStringLiteral("QColorDialog"), [] { Trender->CSRCLRMouseDown(); }},
        {QStringLiteral("QColorDialog"), [] { Moni->SigColorMouseDown(0); }},
        {QStringLiteral("SMP"), [] { AskCustomSampleRate(Trender); }},
        {QStringLiteral("SCALE"), [] { Moni->SetScaleClick(1); }},
        {QStringLiteral("SETMONI"), [] { Moni->MonitorSetup(1); }},
    };
    for (const ModalCase &c : cases) ExpectInFrontOfTheTransferWindow(c);
}

} // namespace
} // namespace pemtra::test
