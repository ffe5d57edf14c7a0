// The main window's file commands on real files in a temporary folder, with
// the dialogs and boxes answered by script: the names Save As writes, the file
// history, what opening a file selects, the unsaved mark, and the backup of
// the emulated drive.

#include "app/FileCommands.h"
#include "app/OverviewCommands.h"
#include "app/MainForm.h"
#include "comm/CommState.h"
#include "comm/windows/SerialSetupWindow.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "drive_model/Formatting.h"
#include "drive_model/ParameterFile.h"
#include "drive_model/ProjectInformation.h"
#include "drive_model/SoftwareVersions.h"
#include "param_edit/ParamEditState.h"
#include "param_edit/ParameterOverview.h"
#include "param_edit/windows/ParameterOverviewWindow.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/FileDialogs.h"
#include "platform/MainCommand.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/ScriptedFileDialogs.h"
#include "tests/ScriptedMessages.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace pemtra::test {
namespace {

using platform::ModalResult;

// Shared by several tests and compared character by character, so a change of the program's
// wording has to be made here as well.
const QString kSaveQuestion = QStringLiteral("Save Pemtra active parameter settings?");
const QString kInfoQuestion =
    QStringLiteral("Would you like to change or view the project information before saving this file?");

// A file that cannot be opened gives an empty array, the same as an empty file; tests that need to
// know whether a file is there ask QFile::exists instead.
QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held. The assertion leaves just this helper: after a failed open the
// caller carries on with its next line. The file is closed on return, so the bytes are there for
// the program to read.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The texts of the boxes in the order they were shown, so first(), last() and at() in the tests
// also check the order of the questions.
QStringList Texts(const platform::ScriptedMessages &messages)
{
    QStringList texts;
    for (const auto &m : messages.shown()) texts.append(m.text);
    return texts;
}

// The parameter the tests use as their probe. It is looked up on each call because the commands
// under test can rebuild the table; a reference kept from before such a command might not be the
// current entry. C1-01 has to be in the table, as the index is used unchecked.
ParameterDef &Accel() { return ParameterTable[FindParameterIndex(QStringLiteral("C1-01"))]; }

// Gives each test a running program with scripted boxes and dialogs and a temporary folder of its
// own. A test queues the answers first, then runs the command, because a command asks its
// questions before it returns.
class FileCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A project information window that shows nothing: only the question is of interest here.
        RegisterProjectInformationView(nullptr);
        // Opening a file then shows no project information; the test that wants to see it switches
        // this on again.
        ProgramOptions.ProjectInfoAfterLoad = false;
        NoResultsWindowAfterReadOrOpen();
        ASSERT_TRUE(dir.isValid());
    }
    // The project information is global and outlives the fixture, so a name set by one test would
    // otherwise turn up in the files of the next.
    void TearDown() override { ProjectInfo = {}; }

    QString Path(const char *name) const { return dir.filePath(QLatin1String(name)); }

    // A project file of the current selection with C1-01 one above its default,
    // then the tables back to their defaults.
    QString WriteProject(const char *name, const char *flashNumber = nullptr)
    {
        // The value is written through the live table and then taken back, so a test that later
        // finds `written` in C1-01 knows it came from the file. With a default of 10, say, the
        // file holds 11 and the table shows 10 again.
        const QString path = Path(name);
        written = Accel().Default + 1;
        Accel().ActiveValue() = written;
        EXPECT_TRUE(WriteParameterFile(ParameterTable, path));
        QString text = QString::fromLatin1(ReadBytes(path));
        // Without a number the file keeps the one the program wrote. The pattern expects the
        // section heading, an empty line and then the digits, with CR LF line ends; if it does not
        // match, the file stays as it was.
        if (flashNumber)
            text.replace(QRegularExpression(QStringLiteral("\\[FLASH NO\\.\\]\r\n\r\n\\d+")),
                         QStringLiteral("[FLASH NO.]\r\n\r\n") + QLatin1String(flashNumber));
        // Latin-1 maps each byte to one character and back, so everything but the replaced number
        // keeps its bytes.
        WriteBytes(path, text.toLatin1());
        Accel().ActiveValue() = Accel().Default;
        // Drops the boxes of the preparation, so a test counts just those of the command it runs.
        messages.clear();
        return path;
    }

    float written = 0;  // C1-01 in the last file written
    QTemporaryDir dir;
    DriveTableSandbox sandbox;
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    platform::ScriptedFileDialogs dialogs;
    ProgramTables tables;
    // Declared last: the program is built when the sandboxes, scripts and tables are in place, and
    // is destroyed before them.
    RunningProgram program;
};

// The correction also applies where no warning is expected: "plant" and "plant.PTP" become
// plant.PTProj silently, while "plant.txt" and "plant.ptproj" are announced, the latter although
// it differs in case alone. The last row refuses to replace an existing file, which has to end
// like a cancelled dialog but with the old file untouched.
TEST_F(FileCommands, SaveAsFixesTheExtensionAndAsksItsOwnQuestions)
{
    const struct {
        const char *chosen;  // nullptr: the dialog is cancelled
        bool existing;       // a file of the corrected name is there, and replacing it is refused
        bool warned;
        const char *written;  // nullptr: nothing written
    } cases[] = {
        {"plant.txt", false, true, "plant.PTProj"},
        {"plant", false, false, "plant.PTProj"},
        {"plant.PTP", false, false, "plant.PTProj"},
        {"plant.ptproj", false, true, "plant.PTProj"},
        {nullptr, false, false, nullptr},
        {"plant.PTProj", true, false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen ? c.chosen : "cancelled");
        // The folder is emptied for each row, because the list of files is compared as a whole
        // below and a file of the row before would be found in it.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        const QString target = Path("plant.PTProj");
        if (c.existing) WriteBytes(target, "previous");
        // Starts empty, so a cancelled or refused save that still set the project name would show.
        ProgramPaths.ProjectFile.clear();
        // The slash cannot be part of a file name, so the name proposed by the dialog has to
        // differ from the project name.
        ProjectInfo.ProjectName = QStringLiteral("Pump/house 2");
        AppState.Modified = true;
        messages.clear();
        dialogs.clear();
        if (c.chosen)
            dialogs.answer(Path(c.chosen));
        else
            dialogs.cancel();
        if (c.existing) messages.answer(ModalResult::No);

        // The result and the unsaved mark go together: true clears the mark, false leaves it set.
        const bool saved = SaveAsClick();

        // Exactly one dialog, also after a refused replacement: the command ends there and does
        // not ask for another name.
        ASSERT_EQ(dialogs.shown().size(), 1u);
        EXPECT_EQ(dialogs.last().mode, platform::FileDialogMode::Save);
        EXPECT_EQ(dialogs.last().title, "Save Pemtra File");
        EXPECT_EQ(dialogs.last().filter, "Pemtra SCADA Project (*.PTProj *.ptproj)");
        // A copy, since MakeFileNameSafe changes its argument in place and the project name itself
        // has to keep its slash.
        QString safeName = ProjectInfo.ProjectName;
        MakeFileNameSafe(safeName);
        EXPECT_EQ(dialogs.last().fileName, safeName);
        EXPECT_EQ(Texts(messages).contains(
                      "The Extension specified does not match the program's file extension, the program will "
                      "automatically update the specified extension to the correct extension."),
                  c.warned);
        EXPECT_EQ(saved, c.written != nullptr);
        EXPECT_EQ(AppState.Modified, !saved);
        if (c.written) {
            EXPECT_EQ(ProgramPaths.ProjectFile, Path(c.written));
            EXPECT_TRUE(ReadBytes(Path(c.written)).startsWith("[FILE INFO]"));
            EXPECT_EQ(Texts(messages).last(), kInfoQuestion);
            // One file and no other: nothing may be left under the name as it was typed, such as
            // plant.txt.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QLatin1String(c.written)});
        } else {
            EXPECT_TRUE(ProgramPaths.ProjectFile.isEmpty());
            EXPECT_FALSE(Texts(messages).contains(kInfoQuestion));
        }
        if (c.existing) {
            // The question names the corrected path and comes before any other box.
            EXPECT_EQ(Texts(messages).first(), target + " already exists!\rDo you want to replace it?");
            EXPECT_EQ(ReadBytes(target), "previous");
        }
    }
}

// Save has two ways: with the project file in place it writes there directly, and with the file
// gone it goes through the Save As dialog.
TEST_F(FileCommands, SaveWritesTheProjectWithoutADialogAndFallsBackToSaveAs)
{
    const QString project = WriteProject("p.PTProj");
    ProgramPaths.ProjectFile = project;
    // Set after the file was written, so finding it in the file proves that Save wrote the current
    // state anew.
    ProjectInfo.ProjectName = QStringLiteral("kept");
    AppState.Modified = true;
    EXPECT_TRUE(SaveFileClick());
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_FALSE(AppState.Modified);
    EXPECT_TRUE(ReadBytes(project).contains("\r\nkept\r\n"));
    // The information question is the only box: overwriting the project's own file needs no
    // consent.
    EXPECT_EQ(Texts(messages), QStringList{kInfoQuestion});

    // The project file was deleted meanwhile: Save As proposes its name without the extension.
    QFile::remove(project);
    dialogs.cancel();
    EXPECT_FALSE(SaveFileClick());
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.last().fileName, Path("p"));
    // Cancelling leaves the project name as it was, even though its file no longer exists.
    EXPECT_EQ(ProgramPaths.ProjectFile, project);
}

// Runs the same failure through Save and Save As. Neither may clear the mark, change the project
// name or harm what is on the disk, since the user's values then exist in memory alone.
TEST_F(FileCommands, AFailedWriteKeepsTheUnsavedMarkAndTheProjectName)
{
    const QString project = WriteProject("p.PTProj");
    const QByteArray previous = ReadBytes(project);
    ProgramPaths.ProjectFile = project;
    AppState.Modified = true;
    // A list value no option has: the writer stops.
    ParameterTable[FindParameterIndex(QStringLiteral("b1-01"))].ActiveValue() = 77;

    EXPECT_FALSE(SaveFileClick());
    EXPECT_TRUE(AppState.Modified);
    // Byte for byte the old file, so a write that stops halfway must not have truncated it.
    EXPECT_EQ(ReadBytes(project), previous);

    dialogs.answer(Path("other"));
    EXPECT_FALSE(SaveAsClick());
    EXPECT_TRUE(AppState.Modified);
    EXPECT_EQ(ProgramPaths.ProjectFile, project);
    // Looks for the corrected name, under which the values would have been written; no partial
    // file may remain there.
    EXPECT_FALSE(QFile::exists(Path("other.PTProj")));
}

TEST_F(FileCommands, OpenStagesTheFileAfterTheRebuildAndMakesItTheProject)
{
    // Goes into the file with the next line and is wiped from memory after it, so the text seen at
    // the end can only have come from the file.
    ProjectInfo.InfoLines[1] = QStringLiteral("first line");
    const QString project = WriteProject("p.PTProj");
    ProjectInfo = {};
    AppState.Modified = false;
    ProgramOptions.ProjectInfoAfterLoad = true;
    QWidget *shown = nullptr;
    bool viewOnly = false;
    // Set up before the command, because the window is modal and OpenFileClick returns after it is
    // closed. The view-only flag is read while the window is up, when it matters.
    AnswerWindow driver(QStringLiteral("UserInformation"), [&](QWidget *modal) {
        shown = modal;
        viewOnly = DialogResults.ProjectInfoViewOnly;
        CloseWindow(modal);
    });
    dialogs.answer(project);
    OpenFileClick();
    // The project information of the file, to look at.
    EXPECT_EQ(shown, UserInformation);
    EXPECT_TRUE(viewOnly);
    EXPECT_EQ(ProjectInfo.InfoLines[1], "first line");
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.last().title, "Open Pemtra File");
    EXPECT_EQ(dialogs.last().filter, "Pemtra SCADA Project (*.PTP *.PTProj *.ptp *.ptproj)");
    EXPECT_EQ(Accel().ActiveValue(), written);
    EXPECT_EQ(ProgramPaths.ProjectFile, project);
    EXPECT_FALSE(AppState.Modified);
    // The title shows the file name without its folder, while the history and its menu item hold
    // the full path.
    EXPECT_EQ(program.form.windowTitle(), "Pemtra Software: p.PTProj");
    EXPECT_EQ(ProgramPaths.FileHistory[1], project);
    EXPECT_TRUE(program.form.Menus.HIS[1]->isVisible());
    EXPECT_EQ(program.form.Menus.HIS[1]->text(), project);
}

// Runs three answers against three commands, nine rounds in all. Abort, and Yes followed by a
// cancelled Save As, have to leave everything as it was; No goes on and loads the file.
TEST_F(FileCommands, UnsavedChangesAreSettledBeforeAnotherSetIsLoaded)
{
    const QString project = WriteProject("p.PTProj");
    const struct {
        const char *what;
        ModalResult answer;
        bool saveAsCancelled;
        bool opened;
    } cases[] = {
        {"Abort", ModalResult::Abort, false, false},
        {"Yes, save cancelled", ModalResult::Yes, true, false},
        {"No", ModalResult::No, false, true},
    };
    // Open, Reopen and Restore ask alike.
    const struct {
        const char *name;
        // Lambdas without captures, so they fit a plain function pointer; Reopen takes its file
        // from history slot 1, which each round fills.
        void (*run)();
    } commands[] = {
        {"Open", [] { OpenFileClick(); }},
        {"Reopen", [] { ReopenClick(1); }},
        {"Restore", [] { OpenBackupfileClick(); }},
    };
    for (const auto &command : commands)
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(command.name) + ": " + c.what);
            ProgramPaths.FileHistory[1] = project;
            // Without a project file, answering Yes leads to the Save As dialog, which is what the
            // "save cancelled" row cancels.
            ProgramPaths.ProjectFile.clear();
            // Neither the default nor the file's value: with a default of 10 the table holds 15,
            // keeps it when the command stops, and shows the file's 11 when it goes on.
            Accel().ActiveValue() = Accel().Default + 5;
            AppState.Modified = true;
            messages.clear();
            dialogs.clear();
            const bool restore = std::string(command.name) == "Restore";
            // Queued in the order the boxes are expected, the save question first.
            messages.answer(c.answer);
            if (c.opened && restore) messages.answer(ModalResult::No);  // the download question
            if (c.saveAsCancelled) dialogs.cancel();
            // Reopen gets its file from the history and shows no file dialog.
            if (c.opened && std::string(command.name) != "Reopen") dialogs.answer(project);

            command.run();

            EXPECT_EQ(messages.shown().at(0).text, kSaveQuestion);
            EXPECT_EQ(messages.shown().at(0).buttons,
                      platform::ButtonYes | platform::ButtonNo | platform::ButtonAbort);
            EXPECT_EQ(Accel().ActiveValue(), c.opened ? written : Accel().Default + 5);
            EXPECT_EQ(AppState.Modified, !c.opened);
        }
}

// "Results...": each of its functions leaves it open; viewing shows the overview (the file changed
// C1-01, so the modified view has a row), printing shows none, saving asks
// for a name.
TEST_F(FileCommands, TheResultsWindowOffersViewingPrintingAndSaving)
{
    const QString project = WriteProject("p.PTProj");
    // Loads the value that differs from the default, without any question.
    OpenFileByName(project);
    QString title;
    QStringList shownFromResults;
    bool printedHidden = false;
    bool openAfterAll = false;
    // Meant for the save function further down, the one step here that opens a file dialog.
    dialogs.cancel();
    const auto closeOverview = [&](QWidget *modal) {
        shownFromResults << modal->objectName();
        CloseWindow(modal);
    };
    // The overview, shown by the first two functions, is answered while the results window's step runs.
    NamedWindows driver({{"WizardView",
                          [&](QWidget *results) {
                              // The results window stays open through all four functions. The
                              // first two each bring up the overview, closed by the steps listed
                              // after this one; the third may not leave it visible, the fourth
                              // opens the save dialog, and CloseB finally ends the window.
                              title = results->windowTitle();
                              ClickNamed(results, "Image1");
                              ClickNamed(results, "Image2");
                              ClickNamed(results, "Image3");
                              printedHidden = !PRMVIEW1->isVisible();
                              ClickNamed(results, "Image4");
                              openAfterAll = results->isVisible();
                              ClickNamed(results, "CloseB");
                          }},
                         {"PRMVIEW1", closeOverview},
                         {"PRMVIEW1", closeOverview}});
    ShowResultsWindow();
    // One results window and two overviews; fewer means a function did not show its window.
    ASSERT_EQ(driver.answered(), 3u);
    EXPECT_EQ(title, QStringLiteral("Results..."));
    EXPECT_EQ(shownFromResults, QStringList(2, PRMVIEW1->objectName()));
    EXPECT_TRUE(printedHidden);
    EXPECT_TRUE(openAfterAll);
    EXPECT_EQ(OverviewFillArguments.View, OverviewView::Program);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.last().title, QLatin1String(SaveProjectTitle));

}

// "Results..." follows an opened project, through the dialog or by name, only
// when its values are in and the file option asks for it; the read option
// has no say.
TEST_F(FileCommands, ResultsWindowFollowsAnOpenedProjectWhenItsOptionAsks)
{
    const QString project = WriteProject("p.PTProj");
    const QString broken = Path("broken.PTProj");
    WriteBytes(broken, "no project\r\n");
    const struct {
        const char *what;
        bool option;
        bool byName;
        // Refers to the two strings above, which outlive the table.
        const QString &file;
        bool shown;
    } cases[] = {
        {"Open", true, false, project, true},
        {"by name", true, true, project, true},
        {"option off", false, false, project, false},
        {"option off, by name", false, true, project, false},
        {"no project", true, false, broken, false},
        {"no project, by name", true, true, broken, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ProgramOptions.OverviewAfterLoad = c.option;
        // Set opposite to the file option, so a command that looked at the wrong one would fail in
        // either direction: no window where one is expected, or one too many.
        ProgramOptions.OverviewAfterRead = !c.option;
        Accel().ActiveValue() = Accel().Default;
        AppState.Modified = false;
        messages.clear();
        dialogs.clear();
        QString title;
        // Keeps -1 until the window appears; read in the step below, it shows that the file's
        // values were already in when the window came up.
        float valueWhenShown = -1;
        std::vector<NamedWindows::Step> steps;
        if (c.shown)
            steps.push_back({"WizardView", [&](QWidget *results) {
                                 title = results->windowTitle();
                                 valueWhenShown = Accel().ActiveValue();
                                 CloseWindow(results);
                             }});
        // A row that expects no window passes no steps and a deadline of 0.
        NamedWindows modals(steps, c.shown ? kWindowDeadlineMs : 0);

        if (c.byName) {
            OpenFileByName(c.file);
        } else {
            dialogs.answer(c.file);
            OpenFileClick();
        }

        EXPECT_EQ(modals.answered(), steps.size());
        if (!c.shown) continue;
        EXPECT_EQ(title, QStringLiteral("Results..."));
        EXPECT_EQ(valueWhenShown, written);
    }
}

// Opening by name differs from the Open command in two ways: unsaved changes are dropped without a
// question, and the file does not enter the history. The command-line mark is used up by it.
TEST_F(FileCommands, OpeningByNameAsksNothingAndKeepsNoHistory)
{
    const QString project = WriteProject("p.PTProj");
    AppState.Modified = true;
    AppState.CommandLineFileExists = true;
    OpenFileByName(project);
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(Accel().ActiveValue(), written);
    EXPECT_EQ(ProgramPaths.ProjectFile, project);
    EXPECT_FALSE(AppState.CommandLineFileExists);
    EXPECT_TRUE(ProgramPaths.FileHistory[1].isEmpty());

    OpenFileByName(Path("gone.PTProj"));
    EXPECT_EQ(Texts(messages), QStringList{"The file you are trying to load does not exist!"});
}

// Each row stops the opening at a different check, except the first, which gets through. What has
// to remain depends on how far it came: before the rebuild the old project stays, after it the old
// name is dropped because the values are no longer that project's.
TEST_F(FileCommands, TheFileChoosesTheDriveOrEndsTheOpening)
{
    // Makes 30040 a listed version without a definition file, so the row using it passes the
    // version check and fails later than 12345 does.
    AddSoftwareVersion(10, 30040, QStringLiteral("30040 Firmware"));
    const struct {
        const char *what;
        const char *flashNumber;
        bool modelDropped;    // the file's model is taken out of the model list
        const char *warning;  // nullptr: opened
        bool rebuilt;         // the warning came after the tables were rebuilt for the file
    } cases[] = {
        {"software 0", "0", false, nullptr, false},
        {"unsupported version", "12345", false, "Pemtra software version is not supported by this program!", false},
        {"unsupported model", nullptr, true, "DRIVE TYPE NOT SUPPORTED by PROGRAM!", false},
        {"definition file missing", "30040", false, "NOT POSSIBLE TO ACTIVATE SELECTED FLASH FILE!", true},
    };
    const QString previousProject = Path("previous.PTProj");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = WriteProject("f.PTProj", c.flashNumber);
        const ModelListType models = ModelList;
        // Puts the list back at the end of each row, also when an assertion or the continue leaves
        // it early.
        const auto modelsBack = qScopeGuard([&] { ModelList = models; });
        if (c.modelDropped)
            for (int i = 1; i <= ModelList.Count; ++i)
                if (ModelList[i].CapacityCode == DriveSelection.CapacityCode) ModelList[i].CapacityCode = -1;
        // Starts as false, so the first row shows that a file with software 0 switches it on.
        ProgramOptions.StandardSoftwareOnly = false;
        ProgramPaths.ProjectFile = previousProject;
        AppState.Modified = false;
        dialogs.answer(file);
        OpenFileClick();
        if (!c.warning) {
            EXPECT_TRUE(messages.shown().empty());
            EXPECT_EQ(DriveSelection.SoftwareVersionIndex, 0);
            EXPECT_EQ(DriveSelection.SoftwareNumber, 0);
            EXPECT_TRUE(ProgramOptions.StandardSoftwareOnly);
            EXPECT_EQ(Accel().ActiveValue(), written);
            EXPECT_EQ(ProgramPaths.ProjectFile, file);
            continue;
        }
        // A definition file that cannot be read is also reported by its reader.
        ASSERT_FALSE(messages.shown().empty());
        EXPECT_EQ(messages.last().text, QLatin1String(c.warning));
        // Two boxes for the missing definition file, the reader's and the command's; one for the
        // others.
        EXPECT_EQ(messages.shown().size(), c.rebuilt ? 2u : 1u);
        // No value of the file; a project name only as long as its values are the program's.
        EXPECT_EQ(Accel().ActiveValue(), Accel().Default);
        EXPECT_EQ(ProgramPaths.ProjectFile, c.rebuilt ? QString() : previousProject);
        RebuildDriveTables();
    }
}

// Slot 1 is the newest entry. Adding a, b and b again stores b, b, a in the registry, but in
// memory the repeat in slot 2 is emptied. The missing file then pushes everything down by one:
// missing, b, empty, a. The empty slot moves along and is not closed up.
TEST_F(FileCommands, HistoryKeepsEachFileOnceAndShowsOnlyExistingOnes)
{
    const QString a = WriteProject("a.PTProj");
    const QString b = WriteProject("b.PTProj");
    AddFileHistory(a);
    AddFileHistory(b);
    AddFileHistory(b);
    // The registry keeps what was last added, repeat included; the menu shows it once.
    QSettings stored = SettingsSandbox::stored();
    EXPECT_EQ(stored.value("SOFTWARE/Tolvane/Pemtra/SETUP/FILEHISTORY/H2").toString(), b);
    EXPECT_TRUE(ProgramPaths.FileHistory[2].isEmpty());
    AddFileHistory(Path("missing.PTProj"));
    EXPECT_EQ(ProgramPaths.FileHistory[1], Path("missing.PTProj"));
    EXPECT_EQ(ProgramPaths.FileHistory[2], b);
    EXPECT_TRUE(ProgramPaths.FileHistory[3].isEmpty());  // the repeat of b
    EXPECT_EQ(ProgramPaths.FileHistory[4], a);
    const auto &items = program.form.Menus.HIS;
    // An entry without its file stays in the list and is merely hidden in the menu, as the empty
    // slot is.
    EXPECT_FALSE(items[1]->isVisible());
    EXPECT_TRUE(items[2]->isVisible());
    EXPECT_EQ(items[2]->text(), b);
    EXPECT_FALSE(items[3]->isVisible());
    EXPECT_TRUE(items[4]->isVisible());
    // Takes in what the program has stored since this object first read the settings.
    stored.sync();
    EXPECT_EQ(stored.value("SOFTWARE/Tolvane/Pemtra/SETUP/FILEHISTORY/H1").toString(), Path("missing.PTProj"));

    // An item whose file disappeared after the menu was built.
    QFile::remove(b);
    ReopenClick(2);
    EXPECT_EQ(Texts(messages), QStringList{"File does not exist!"});
}

// Answering No to the save question is not yet a reason to clear the mark: with the dialog
// cancelled, no other set has replaced the unsaved values.
TEST_F(FileCommands, CompareToFileKeepsTheUnsavedMarkWhenItsDialogIsCancelled)
{
    AppState.Modified = true;
    // The first answer agrees to the comparison, the second declines to save.
    messages.answer(ModalResult::Yes);
    messages.answer(ModalResult::No);
    dialogs.cancel();
    CompareFileClick();
    EXPECT_EQ(Texts(messages).at(1), kSaveQuestion);
    EXPECT_EQ(dialogs.shown().size(), 1u);
    EXPECT_TRUE(AppState.Modified);
}

// The first half restores the defaults for a selection whose tables can be built; the second
// selects software whose definition file is missing, where the download must not be offered.
TEST_F(FileCommands, DefaultsKeepTheReverseSettingAndOfferNoDownloadOfTablesWithoutTheirFile)
{
    ParameterDef &reverse = ParameterTable[FindParameterIndex(QStringLiteral("b1-04"))];
    // Any value but the default, so that keeping it can be told from resetting it: a default of 0
    // gives 1, any other gives 0.
    const float kept = reverse.Default == 0 ? 1.0f : 0.0f;
    const QString download = QStringLiteral("Would you like to download default parameters to the Pemtra?");
    LinkState.Online = true;  // no request is made: the download is refused
    // The link state is global, so it is put back even when an assertion ends the test early.
    const auto offline = qScopeGuard([] { LinkState.Online = false; });

    reverse.ActiveValue() = kept;
    Accel().ActiveValue() = Accel().Default + 1;
    AppState.Modified = true;
    messages.answer(ModalResult::Yes);
    messages.answer(ModalResult::No);
    RestoreDefaultClick();
    EXPECT_EQ(Texts(messages).last(), download);
    EXPECT_EQ(Accel().ActiveValue(), Accel().Default);
    // Looked up again instead of using the reference from above, which dates from before the
    // command.
    EXPECT_EQ(ParameterTable[FindParameterIndex(QStringLiteral("b1-04"))].ActiveValue(), kept);
    EXPECT_FALSE(AppState.Modified);

    AddSoftwareVersion(10, 30040, QStringLiteral("30040 Firmware"));
    DriveSelection.SoftwareVersionIndex = 9;
    DriveSelection.SoftwareNumber = 30040;
    messages.clear();
    // A single answer this time, as the warning takes the place of the download question.
    messages.answer(ModalResult::Yes);
    RestoreDefaultClick();
    EXPECT_EQ(Texts(messages).last(), "NOT POSSIBLE TO ACTIVATE SELECTED FLASH FILE!");
    EXPECT_FALSE(Texts(messages).contains(download));
}

// Runs the command twice: Abort at the save question leaves the values alone, and No starts
// afresh. Cancelling the information window that follows does not bring the old project back.
TEST_F(FileCommands, NewStartsFromTheDefaultsWithoutAProject)
{
    ProgramPaths.ProjectFile = Path("p.PTProj");
    ProjectInfo.ProjectName = QStringLiteral("old");
    Accel().ActiveValue() = Accel().Default + 1;
    AppState.Modified = true;
    messages.answer(ModalResult::Abort);
    NewClick();
    EXPECT_EQ(Accel().ActiveValue(), Accel().Default + 1);

    messages.answer(ModalResult::No);
    // The project information window is cancelled, which ends it.
    AnswerWindow driver(QStringLiteral("UserInformation"), CloseWindow);
    NewClick();
    EXPECT_EQ(Accel().ActiveValue(), Accel().Default);
    EXPECT_TRUE(ProjectInfo.ProjectName.isEmpty());
    EXPECT_TRUE(ProgramPaths.ProjectFile.isEmpty());
    EXPECT_FALSE(AppState.Modified);
    EXPECT_EQ(program.form.windowTitle(), "Tolvane Pemtra Software");
}

// The program linked to the emulated drive over Modbus/TCP.
class FileCommandsOnTheDrive : public FileCommands {
protected:
    // The base comes first, since connecting needs the program it prepares. A fatal failure inside
    // the connecting helper does not stop this function by itself, hence the explicit check; with
    // it, the test body is skipped.
    void SetUp() override
    {
        FileCommands::SetUp();
        emulator = ConnectProgramToDefaultDrive();
        ASSERT_TRUE(emulator);
        ASSERT_FALSE(HasFatalFailure());
        messages.clear();
    }
    void TearDown() override
    {
        // Closes the link while emulator and program both still exist. The emulator belongs to the
        // derived class and is destroyed before the program, so the link must be down by then.
        DisconnectDriveLink();
        FileCommands::TearDown();
    }

    std::unique_ptr<DriveEmulator> emulator;
};

// The file replaces the values in memory first, and the overview then sets them against the
// drive's. Unlike a cancelled comparison, this one clears the unsaved mark and enters the file in
// the history.
TEST_F(FileCommandsOnTheDrive, CompareToFileReplacesTheValuesThenShowsTheDifferencesWithTheDrive)
{
    const QString project = WriteProject("p.PTProj");
    AppState.Modified = true;
    messages.answer(ModalResult::Yes);  // compare
    messages.answer(ModalResult::No);   // do not save
    dialogs.answer(project);
    QWidget *shown = nullptr;
    AnswerWindow driver(QStringLiteral("PRMVIEW1"), [&](QWidget *modal) {
        shown = modal;
        CloseWindow(modal);
    });
    CompareFileClick();
    EXPECT_EQ(Accel().ActiveValue(), written);
    EXPECT_FALSE(AppState.Modified);
    EXPECT_EQ(ProgramPaths.FileHistory[1], project);
    EXPECT_EQ(shown, PRMVIEW1);
    bool read = false;
    for (const EmulatorRequest &r : emulator->requests()) read = read || r.reg == Accel().Register;
    EXPECT_TRUE(read);
}

// Open File and Send: the opened file's values reach the drive after the
// download question; a cancelled file dialog sends nothing and asks nothing.
TEST_F(FileCommandsOnTheDrive, OpenAndSendWritesTheOpenedFileToTheDrive)
{
    const QString project = WriteProject("p.PTProj");
    // Removes the requests made so far, so an empty list after the cancelled dialog means that
    // nothing was sent.
    emulator->clearRequests();
    dialogs.cancel();
    // True here and after the full run below, so the result does not tell whether anything was
    // sent.
    EXPECT_TRUE(program.form.RunCommand(MainCommand::OpenandSend));
    EXPECT_EQ(dialogs.shown().size(), 1u);
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_TRUE(emulator->requests().empty());

    dialogs.answer(project);
    messages.answer(ModalResult::Yes);  // download
    messages.answer(ModalResult::Yes);  // overwrite
    EXPECT_TRUE(program.form.RunCommand(MainCommand::OpenandSend));

    ASSERT_GE(messages.shown().size(), 2u);
    EXPECT_EQ(messages.shown()[0].text, "Would you like to download the parameters to the drive?");
    EXPECT_EQ(messages.shown()[1].text, "Overwrite Pemtra parameters?");
    EXPECT_EQ(ProgramPaths.ProjectFile, project);
    EXPECT_EQ(emulator->registerValue(Accel().Register),
              static_cast<uint16_t>(std::nearbyint(written * Accel().Scale)));
    // Besides the values, the command that stores them in the drive has to arrive.
    EXPECT_FALSE(emulator->commandWrites(DriveEmulator::StoreCommandRegister).empty());
}

// The backup of the connected drive.
TEST_F(FileCommandsOnTheDrive, DriveBackupReadsTheScannedDriveIntoAFileOfItsOwnType)
{
    DriveEmulator &emulator = *this->emulator;
    // Two above the default, and so different from both the table and the project files of the
    // other tests; it can only have been read from the drive.
    const float drivesValue = Accel().Default + 2;
    emulator.setRegister(Accel().Register, static_cast<uint16_t>(std::nearbyint(drivesValue * Accel().Scale)));

    dialogs.answer(Path("backup.txt"));
    BackupDriveToFile();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.last().title, "Save Pemtra SCADA Project");
    EXPECT_EQ(dialogs.last().filter, "Pemtra SCADA Project (*.PTB *.ptb)");
    EXPECT_EQ(dialogs.last().fileName, "BACKUP");
    // The backup type is appended to the chosen name, where Save As replaces the extension.
    const QString backup = Path("backup.txt.PTB");
    ASSERT_TRUE(QFile::exists(backup)) << Texts(messages).join('|').toStdString();
    EXPECT_FLOAT_EQ(Accel().ActiveValue(), drivesValue);
    // Reading the file back fills the staged value, not the active one, so the two checks tell the
    // drive's reading apart from the file's content.
    ASSERT_TRUE(ReadParameterFile(backup, ParameterTable, true));
    EXPECT_FLOAT_EQ(Accel().StagedValue, drivesValue);
    // A backup does not become the project, so a later Save will not write to it.
    EXPECT_TRUE(ProgramPaths.ProjectFile.isEmpty());

    // An existing file is replaced only on OK.
    WriteBytes(backup, "previous");
    messages.clear();
    dialogs.answer(backup);
    messages.answer(ModalResult::Cancel);
    BackupDriveToFile();
    EXPECT_EQ(Texts(messages).first(), "File Already Exists!, Overwrite");
    EXPECT_EQ(ReadBytes(backup), "previous");
}

} // namespace
} // namespace pemtra::test
