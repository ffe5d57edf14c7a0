/*
 * Gives tests control over events, files, processes and windows. The waiting helpers pump the Qt
 * event loop themselves, so posted calls and window activation take effect while a test blocks;
 * reading a window's look relies on that wait before it asks for the focus. Two classes work as
 * event filters that watch without swallowing anything, one on a single timer and one on the whole
 * application. Helpers that need root or a forked child report failure through their return value,
 * leaving the test to skip or fail.
 */
#include "tests/TestSupport.h"

#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "platform/windows/FrontWindow.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QWidget>
#include <QWindow>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <utility>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pemtra::test {

AsTheNextTickComes::AsTheNextTickComes(QTimer &timer, std::function<void()> act) : m_act(std::move(act))
{
    // A filter sees the timer event before the timer itself does, which is what puts the action
    // ahead of the timeout handlers.
    timer.installEventFilter(this);
}

bool AsTheNextTickComes::eventFilter(QObject *, QEvent *event)
{
    // The member is emptied before the call, so a further tick inside an event loop that the
    // action opens cannot run it twice.
    if (event->type() == QEvent::Timer && m_act) std::exchange(m_act, nullptr)();
    return false;
}

bool WaitFor(const std::function<bool()> &condition, std::chrono::milliseconds deadline)
{
    QDeadlineTimer timer(deadline);
    while (!condition()) {
        // The condition gets one last look, as it may have come true after the loop tested it.
        if (timer.hasExpired()) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        QThread::msleep(1);
    }
    return true;
}

::testing::AssertionResult ShowsAllOfItsText(const QLabel *label)
{
    const QWidget *window = label->window();
    const int lines = static_cast<int>(label->text().count(QLatin1Char('\n'))) + 1;
    const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
    const QRect inWindow(label->mapTo(window, QPoint(0, 0)), label->size());
    // The second test counts explicit line breaks: three lines at a spacing of 15 need a height of
    // at least 45.
    if (label->height() < needed || label->height() < lines * label->fontMetrics().lineSpacing())
        return ::testing::AssertionFailure() << label->objectName().toStdString() << " is " << label->height()
                                             << " high for " << lines << " lines that need " << needed;
    if (!label->wordWrap() && label->width() < label->sizeHint().width())
        return ::testing::AssertionFailure() << label->objectName().toStdString() << " is cut at the right";
    if (!window->rect().contains(inWindow)) return ::testing::AssertionFailure() << "outside its window";
    if (window->width() > 1366 || window->height() > 768) return ::testing::AssertionFailure() << "window too big";
    return ::testing::AssertionSuccess();
}


int ExitCodeWithFileSizeLimit(long long bytes, const std::function<int()> &body)
{
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        // The hard limit is lowered with the soft one, so an unprivileged body cannot raise it
        // again.
        const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        // _exit: the child must not run the parent's exit handlers.
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
        // Only the low eight bits reach the parent: a body returning 256 reads as 0. A 125 may
        // also mean that the limit could not be set.
        _exit(body());
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QString NullDeviceIn(const QString &folder)
{
    if (geteuid() != 0) return QStringLiteral("/dev/null");
    const QString path = folder + QStringLiteral("/null");
    if (mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) return {};
    return path;
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed assertion leaves only this helper; the calling test runs on unless it checks for
    // the failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

bool MakeFolderOthersMayWriteTo(const QString &path)
{
    // The mode is set separately because the umask would strip bits from a newly made folder.
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0777) == 0;
}

bool MakeFolderOfAnotherUser(const QString &path)
{
    constexpr uid_t nobody = 65534;
    // The user check comes first, so without root no folder is left behind.
    return ::geteuid() == 0 && QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0700) == 0 &&
           ::chown(QFile::encodeName(path).constData(), nobody, nobody) == 0;
}

// No timer event is sent, so an AsTheNextTickComes filter does not notice this tick.
void FireTimer(QTimer &timer)
{
    // The timeout signal is the timer's own; its meta-object can still emit it.
    ASSERT_TRUE(QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection)) << "the timer has no timeout";
}

QStringList ShownTexts(const platform::ScriptedMessages &messages)
{
    QStringList texts;
    for (const auto &m : messages.shown()) texts.append(m.text);
    return texts;
}

QString StopMessage(const std::function<void()> &action)
{
    platform::ScriptedMessages messages;
    platform::ThrowOnProgramStop stop;
    try {
        action();
    } catch (const platform::ProgramStopped &) {
        EXPECT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.last().icon, platform::MessageIcon::Error);
        EXPECT_EQ(messages.last().buttons, platform::ButtonOk);
        return messages.last().text;
    }
    // Reached only when the action returned normally.
    EXPECT_TRUE(messages.shown().empty());
    return {};
}

WindowLook LookAt(QWidget *window)
{
    WindowLook look;
    look.activeModal = QApplication::activeModalWidget() == window;
    // This wait must precede the focus query, since activation arrives through events; a timeout
    // just leaves the flag false.
    look.active = WaitFor([window] { return window->isActiveWindow(); });
    const QWidget *focus = QApplication::focusWidget();
    look.keyboard = focus && (focus == window || window->isAncestorOf(focus));
    look.staysOnTop = platform::StaysOnTop(window);
    look.owner = OwnerOf(window);
    look.geometry = window->frameGeometry();
    return look;
}

QWidget *OwnerOf(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    const QWindow *owner = handle ? handle->transientParent() : nullptr;
    if (!owner) return nullptr;
    // The owner is not null here, so widgets without a native window never match.
    for (QWidget *candidate : QApplication::topLevelWidgets())
        if (candidate->windowHandle() == owner) return candidate;
    return nullptr;
}

ShowingsCount::ShowingsCount() { qApp->installEventFilter(this); }

ShowingsCount::Counts ShowingsCount::Of(const QWidget *window) const
{
    const Counts counts = m_counts.value(window);
    return counts.window == window ? counts : Counts{};
}

bool ShowingsCount::eventFilter(QObject *watched, QEvent *event)
{
    const bool shown = event->type() == QEvent::Show;
    if ((!shown && event->type() != QEvent::Hide) || event->spontaneous() || !watched->isWidgetType() ||
        !static_cast<QWidget *>(watched)->isWindow())
        return false;
    Counts &counts = m_counts[watched];
    // The guarded pointer turns null when its window is destroyed, so a new window at the same
    // address fails this comparison and counts from zero.
    if (counts.window != watched) counts = {watched, 0, 0};
    ++(shown ? counts.shown : counts.hidden);
    return false;
}

} // namespace pemtra::test
