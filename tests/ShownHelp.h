#pragma once
// The program's help as a user sees it, for a test: while it lives the program
// folder is a temporary one holding the help file the program ships, so a help
// button shows its topic in the real help window; the window is put away and
// the program folder given back at its end.

#include "platform/AppState.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/HelpWindow.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace pemtra::test {

class ShownHelp {
public:
    ShownHelp() : m_programPath(ProgramPaths.ProgramPath)
    {
        ProgramPaths.ProgramPath = m_folder.path();
        EXPECT_TRUE(QFile::copy(QStringLiteral(PEMTRA_RESOURCES_DIR "/Pemtra.html"), HelpFilePath()))
            << "the shipped help file could not be placed";
        HelpWindow().hide();
    }
    ~ShownHelp()
    {
        HelpWindow().hide();
        ProgramPaths.ProgramPath = m_programPath;
    }
    ShownHelp(const ShownHelp &) = delete;
    ShownHelp &operator=(const ShownHelp &) = delete;

    // The topic the help window shows; empty while it is not up (or shows the
    // file from its start).
    static QString Topic()
    {
        THelpWindow &help = HelpWindow();
        return help.isVisible() ? help.Browser->source().fragment() : QString();
    }

private:
    QString m_programPath;
    QTemporaryDir m_folder;
};

} // namespace pemtra::test
