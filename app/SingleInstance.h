#pragma once
// One running program per settings file: the first start holds the instance
// lock for its whole life; a second start hands its arguments to it through
// the "OpenFile" mailbox of the settings and ends.
//
// The lock is a file lock in a private folder beside the user's settings
// file, so that every start on those settings finds the same one, whatever
// its environment. The system drops it with the process, so a crashed or
// killed program never leaves a lock behind that would turn every later
// start into a second start.
//
// A second start without arguments leaves nothing new in the mailbox, so the
// running program could not tell that someone started it again; beside the
// lock it keeps a local socket (the bell) on which every second start rings,
// and comes to the front.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;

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
    enum Outcome {
        Held,           // this process is the first start and now holds the lock
        HeldElsewhere,  // a running program holds it: this start is a second start
        NoPlace,        // no lock can be made at all (said once in the log)
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    Outcome acquire();
    bool held() const { return m_fd >= 0; }
    // The folder of the held lock; empty while none is held.
    QString folder() const { return m_folder; }

    // The lock file: "Tolvane Pemtra Software.lock" in the private folder
    // "Pemtra.instance" beside the user's settings file; empty when that
    // folder cannot be made or is not private to the user.
    static QString lockFilePath();

private:
    int m_fd = -1;
    QString m_folder;
};

// The running program's bell: "Tolvane Pemtra Software.bell" beside its lock.
class SecondStartBell : public QObject {
    Q_OBJECT
public:
    explicit SecondStartBell(const InstanceLock &lock);
    ~SecondStartBell() override;

    bool listening() const;

signals:
    // On the GUI thread, once for each second start.
    void rung();

private:
    std::unique_ptr<QLocalServer> m_server;
};

// Second start: rings the running program's bell, found beside the lock.
// False when no program answers (one still starting has no bell yet; its
// mailbox still works).
bool RingRunningInstance();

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
