#pragma once
// Helpers shared by the tests.


#include "platform/ProgramEvents.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <optional>
#include <gtest/gtest.h>
#include <functional>
#include <ostream>

class QLabel;
class QWidget;

namespace pemtra::platform {
class ScriptedMessages;
} // namespace pemtra::platform

namespace pemtra::test {

// Counts the ticks of one timer while it lives.
struct TickCount {
    explicit TickCount(QTimer &timer)
    {
        connection = QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
    }
    ~TickCount() { QObject::disconnect(connection); }
    int ticks = 0;
    QMetaObject::Connection connection;
};

// One tick of `timer`: its timeout, delivered at once to everything connected
// to it, whether the timer runs or not.
void FireTimer(QTimer &timer);

// Ends a loop that a test started when it runs past its time (10 s unless
// told), so that a test that goes wrong still ends; `hit` tells that it had to.
// `Loop` is any loop with a Stop().
template <class Loop>
struct RunDeadline {
    explicit RunDeadline(Loop &loop, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        timer.setSingleShot(true);
        timer.setInterval(limit);
        QObject::connect(&timer, &QTimer::timeout, [this, &loop] {
            hit = true;
            loop.Stop();
        });
    }
    void start() { timer.start(); }
    void stop() { timer.stop(); }
    QTimer timer;
    bool hit = false;
};

// Records the lines the program hands to its event log while it lives.
struct EventLogLines {
    EventLogLines()
    {
        connection = QObject::connect(&ProgramEvents::instance(), &ProgramEvents::eventLogEntry,
                                      [this](const QString &text) { lines << text; });
    }
    ~EventLogLines() { QObject::disconnect(connection); }
    EventLogLines(const EventLogLines &) = delete;
    EventLogLines &operator=(const EventLogLines &) = delete;
    QStringList lines;
    QMetaObject::Connection connection;
};

// Counts the emissions of one program event while it lives.
struct ProgramEventCount {
    explicit ProgramEventCount(void (ProgramEvents::*signal)())
    {
        connection = QObject::connect(&ProgramEvents::instance(), signal, [this] { ++count; });
    }
    ~ProgramEventCount() { QObject::disconnect(connection); }
    ProgramEventCount(const ProgramEventCount &) = delete;
    ProgramEventCount &operator=(const ProgramEventCount &) = delete;
    int count = 0;
    QMetaObject::Connection connection;
};

// Sets an environment variable (or removes it, for no value) while it lives,
// then puts back what was there.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char *name, const std::optional<QByteArray> &value)
        : m_name(name), m_before(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvironmentVariable()
    {
        if (m_had)
            qputenv(m_name, m_before);
        else
            qunsetenv(m_name);
    }
    EnvironmentVariable(const EnvironmentVariable &) = delete;
    EnvironmentVariable &operator=(const EnvironmentVariable &) = delete;

private:
    const char *m_name;
    QByteArray m_before;
    bool m_had;
};

// Runs `act` once, when `timer` next ticks, just before the handlers of that
// tick: what the user does as a tick comes. A click posted then waits in the
// event queue as a real one does, to be taken in wherever the program next
// processes events.
class AsTheNextTickComes : public QObject {
public:
    AsTheNextTickComes(QTimer &timer, std::function<void()> act);
    bool acted() const { return !m_act; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_act;
};

// Processes events until `condition` holds or the deadline passes; returns the condition.
bool WaitFor(const std::function<bool()> &condition, std::chrono::milliseconds deadline = std::chrono::seconds(10));


// Runs `body` in a child process whose files may not grow beyond `bytes`: a
// write past the limit fails as on a full disk (SIGXFSZ is ignored). Gives
// the child's exit code, which is what `body` returned, or -1 when the child
// did not end normally. Nothing `body` changes reaches this process.
int ExitCodeWithFileSizeLimit(long long bytes, const std::function<int()> &body);

// A device to name as the file to save to: when the test runs as root (who
// could replace the system's /dev/null by mistake) the null device made in
// `folder`, otherwise /dev/null itself.
QString NullDeviceIn(const QString &folder);

// Whether the label shows every line of its text, inside its window, and the
// window fits a screen of 1366 by 768.
::testing::AssertionResult ShowsAllOfItsText(const QLabel *label);

// Runs `action` and gives the text of the error box that stopped the program,
// empty when it did not stop (then no box may have been shown either).
QString StopMessage(const std::function<void()> &action);

// The bytes of a file, empty when it cannot be read.
QByteArray FileBytes(const QString &path);
// Makes a file of exactly `bytes`; a test failure when it cannot be written.
void WriteFileBytes(const QString &path, const QByteArray &bytes);
// Makes a folder every user may write to; false when it cannot.
bool MakeFolderOthersMayWriteTo(const QString &path);
// Makes a private folder that belongs to another user (nobody); false when
// it cannot, as always unless the tests run as root, who alone can give a
// folder away.
bool MakeFolderOfAnotherUser(const QString &path);
// The texts of the boxes a script answered, in order.
QStringList ShownTexts(const platform::ScriptedMessages &messages);

// What a test sees of a window that should be in front: the active modal
// window, active, with the keyboard, and what the window system is told of
// it: that it stays on top, and the window it belongs to (its owner, which
// the window manager keeps it above).
struct WindowLook {
    bool activeModal = false;
    bool active = false;
    bool keyboard = false;
    bool staysOnTop = false;
    QWidget *owner = nullptr;
    QRect geometry;
};
// Waits (up to the deadline) for `window` to become active, then looks.
WindowLook LookAt(QWidget *window);
// The window `window` belongs to for the window system; nullptr for none.
QWidget *OwnerOf(const QWidget *window);

// How often the program showed and hid each window while this lives (not
// the window system's own showings, such as a window restored from its
// icon): a window that comes up once is shown once and not hidden on the way,
// and its show handler runs once.
class ShowingsCount : public QObject {
public:
    ShowingsCount();
    int shown(const QWidget *window) const { return Of(window).shown; }
    int hidden(const QWidget *window) const { return Of(window).hidden; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Counts {
        QPointer<QObject> window;  // a window made where a freed one was starts anew
        int shown = 0;
        int hidden = 0;
    };
    Counts Of(const QWidget *window) const;

    QHash<const QObject *, Counts> m_counts;
};

} // namespace pemtra::test

// Readable QString values in test failures.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
