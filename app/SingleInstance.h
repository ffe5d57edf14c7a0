#pragma once
// One running program per user: the first start holds the instance lock for
// its whole life; a second start hands its arguments to it through the
// "OpenFile" mailbox of the settings and ends.
//
// The lock is a file lock in the per-user runtime folder. The system drops it
// with the process, so a crashed or killed program never leaves a lock behind
// that would turn every later start into a second start.

#include <QString>
#include <QStringList>

namespace pemtra {

class TReg;

// The settings key of the mailbox.
inline constexpr char HandOverPath[] = "SOFTWARE\\Tolvane\\Pemtra\\SETUP";
inline constexpr char HandOverSubKey[] = "OpenFile";

// Arguments 1..n of the process command line.
QStringList ProgramArguments(int argc, char *argv[]);

// The arguments joined in order with single blanks, the first unchanged:
// "C:\My" and "Projects\a.PTProj" give "C:\My Projects\a.PTProj".
QString JoinArguments(const QStringList &arguments);

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // True when this process is the first instance and now holds the lock.
    // False when another process holds it, and also when no lock can be made
    // at all (then this start behaves as a second start).
    bool acquire();
    bool held() const { return m_fd >= 0; }

    // The lock file: "Tolvane Pemtra Software.lock" in the per-user runtime
    // folder ($XDG_RUNTIME_DIR), else in the private temporary folder.
    static QString lockFilePath();

private:
    int m_fd = -1;
};

// Second start: writes "Active" "1" and "FileName" = the joined arguments, or
// "0" and an empty name without arguments. Failures are not reported.
void WriteHandOver(const QString &joinedArguments);

struct HandOverMail {
    bool Active = false;  // the first character of "Active" was "1"
    QString FileName;
};

// Running instance: reads "Active", resets it to "0", then reads "FileName".
HandOverMail TakeHandOver(TReg &reg);

} // namespace pemtra
