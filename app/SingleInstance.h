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
// A second start always leaves its arguments in the mailbox and ends at
// once: the running program polls the mailbox, so a program that is stopped
// or busy for a while opens the file when it goes on. The mailbox alone
// cannot bring the running program to the front (a start without arguments
// leaves nothing new in it), so beside the lock the program keeps a local
// socket (the bell) on which every second start rings; the program comes to
// the front when it hears it, now or when it goes on. A program that holds
// the lock on another computer sharing the home folder can neither hear the
// bell nor open a file of this computer: that second start hands nothing
// over and says in a box which program it is, by what the holder keeps in
// the lock file.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;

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

// Who holds the lock, as the holder recorded it in the lock file.
struct InstanceHolder {
    qint64 processId = 0;  // 0: nothing recorded
    QString machine;       // the host name
};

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

    // A lock taken is recorded with this process's id and host name.
    Outcome acquire();
    bool held() const { return m_fd >= 0; }
    // The folder of the held lock; empty while none is held.
    QString folder() const { return m_folder; }

    // The lock file: "Tolvane Pemtra Software.lock" in the private folder
    // "Pemtra.instance" beside the user's settings file; empty when that
    // folder cannot be made or is not private to the user.
    static QString lockFilePath();
    // What the lock's holder recorded; empty fields where nothing can be read.
    static InstanceHolder holder();

private:
    int m_fd = -1;
    QString m_folder;
};

// The running program's bell: "Tolvane Pemtra Software.bell" beside its
// lock, bound however long the folder's path is. Every ring is heard from the
// event loop, also while a window waits for an answer, and rings that came
// while the program was stopped are heard when it goes on.
class SecondStartBell : public QObject {
    Q_OBJECT
public:
    explicit SecondStartBell(const InstanceLock &lock);
    ~SecondStartBell() override;

    bool listening() const;

signals:
    // On the GUI thread, once for each ring.
    void rung();

private:
    void hearRings();

    int m_folder = -1;  // the lock's folder, opened
    int m_socket = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// Second start: rings the running program's bell, found beside the lock,
// without waiting for anything of that program; true when the ring reached
// a bell (the program may still be stopped or busy).
bool RingRunningInstance();

// The whole second start. While the lock is held on this computer: hands the
// running program the joined arguments, rings it and ends (exit code 0),
// whether or not that program runs just now. Held on another computer:
// `beforeBox` readies the boxes and a warning names that program's process
// and machine (exit code 1); nothing is handed over then.
int SecondStart(const QString &joinedArguments, const std::function<void()> &beforeBox);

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
