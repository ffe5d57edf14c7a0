#pragma once
// Answers the program's modal windows by name. Every helper here is told the
// name of the window it expects (its objectName; a window without one, such as
// Qt's colour dialog, goes by its class name) and acts only on that window,
// from inside the window's own event loop. A window nobody expects fails the
// test once it has stayed up for the deadline, and is closed so the test ends
// instead of hanging; so is a window that stays up after it was answered. A
// window that never comes fails the test when the helper ends. A failure is a
// test failure, never a crash: a child looked up in a window is checked first.
//
// Windows already up when a helper starts are the test's own and left alone,
// until they are shown again. A window shown by exec() is answered only once
// its own loop runs, never while its showing still processes events.
//
// NamedWindows  the windows a test expects, in turn, each with its action
// AnswerWindow  one window and its action
// NoModalWindow no window at all: any that comes fails the test and is closed
// WindowScript  steps on one window whose buttons run loops of their own
//
// A helper acts as a user's click would: on a window shown before the request
// now in flight, only once that request has ended (a click on it would wait in
// the queue meanwhile); on the request's own windows (its error box) at once.
//
// The deadlines only bound a failing test: a passing one never waits for them.

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/Waits.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pemtra::test {

// Long enough for a window to come on a machine many times over-committed.
inline constexpr int kWindowDeadlineMs = 30000;

// The name a window is expected by.
inline QString ExpectedName(const QWidget *window)
{
    if (!window) return QString();
    return window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                          : window->objectName();
}

// Closes `window` the way its close box does (rejects a dialog).
inline void CloseWindow(QWidget *window)
{
    if (auto *dialog = qobject_cast<QDialog *>(window))
        dialog->reject();
    else if (window)
        window->close();
}

// The child of `window` named `name`; a test failure, not a crash, when it is missing.
template <class T>
T *NamedChild(QWidget *window, const char *name)
{
    T *child = window ? window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    if (!child)
        ADD_FAILURE() << "no \"" << name << "\" in \"" << ExpectedName(window).toStdString() << "\"";
    return child;
}

// Clicks the button named `name` of `window`, when there is one.
inline void ClickNamed(QWidget *window, const char *name)
{
    if (auto *button = NamedChild<QAbstractButton>(window, name)) button->click();
}

namespace detail {

// Counts every window's showings, so a window shown again is a new window to
// answer, and tells whether an event loop has waited for events since a
// window was shown: until then the code that showed it still runs (its exec()
// has not started its loop, or its showing processes events), and acting on
// it could get ahead of that code.
class WindowShowings : public QObject {
public:
    struct Showing {
        quint64 serial = 0;  // 0: not seen shown
        quint64 waitsAtShow = 0;
        bool inRequest = false;  // shown while a request was in flight: one of its own windows
    };

    static WindowShowings &Instance()
    {
        static QPointer<WindowShowings> instance;
        if (!instance) {
            instance = new WindowShowings(qApp);
            qApp->installEventFilter(instance);
            connect(QAbstractEventDispatcher::instance(qApp->thread()), &QAbstractEventDispatcher::aboutToBlock,
                    instance, [] { ++instance->m_waits; });
        }
        return *instance;
    }

    Showing Of(const QWidget *window) const { return m_showings.value(window); }
    bool Settled(const QWidget *window) const
    {
        const Showing showing = Of(window);
        return showing.serial == 0 || m_waits > showing.waitsAtShow;
    }
    // Whether a user's click on `window` would be handled now.
    bool Reachable(const QWidget *window) const { return !RequestInFlight() || Of(window).inRequest; }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::Show || event->spontaneous() || !object->isWidgetType()) return false;
        auto *widget = static_cast<QWidget *>(object);
        if (!widget->isWindow()) return false;
        if (!m_showings.contains(widget))
            connect(widget, &QObject::destroyed, this, [this, widget] { m_showings.remove(widget); });
        m_showings.insert(widget, {++m_serial, m_waits, RequestInFlight()});
        return false;
    }

private:
    using QObject::QObject;

    QHash<const QWidget *, Showing> m_showings;
    quint64 m_serial = 0;
    quint64 m_waits = 0;
};

// Runs `action` from the event loop when a user's click on `window` would be
// handled: at once, or, as a click queued meanwhile, at the first moment no
// request is in flight.
inline void PostAsClick(QObject *context, QPointer<QWidget> window, std::function<void()> action)
{
    QTimer::singleShot(0, context, [context, window, action = std::move(action)]() mutable {
        if (!window || WindowShowings::Instance().Reachable(window)) {
            action();
            return;
        }
        auto turn = std::make_shared<QPointer<TurnOutsideRequests>>();
        *turn = new TurnOutsideRequests(context, [turn, action = std::move(action)] {
            if (*turn) (*turn)->deleteLater();
            action();
        });
        (*turn)->post();
    });
}

// One showing of a window.
struct ShownWindow {
    QPointer<QWidget> window;
    quint64 serial = 0;

    static ShownWindow Of(QWidget *w) { return {w, WindowShowings::Instance().Of(w).serial}; }
    bool Is(QWidget *w) const { return window && window == w && serial == WindowShowings::Instance().Of(w).serial; }
};

// The base of every helper: the windows up at its start, the windows it
// claims, and the watch over a window that stays up unanswered.
class WindowHelper {
public:
    WindowHelper(const WindowHelper &) = delete;
    WindowHelper &operator=(const WindowHelper &) = delete;

protected:
    enum class Claim { None, Background, Expected, Answered, Own };

    explicit WindowHelper(int deadlineMs) : m_deadlineMs(deadlineMs)
    {
        WindowShowings::Instance();
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible()) m_background.push_back(ShownWindow::Of(window));
        Live().push_back(this);
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
    }
    virtual ~WindowHelper() { Live().erase(std::remove(Live().begin(), Live().end(), this), Live().end()); }

    // How this helper stands to `window`, the active modal window.
    virtual Claim ClaimOf(QWidget *window) const = 0;
    // Acts on `window` when it is the one expected now; true when it did.
    virtual bool Answer(QWidget *window) = 0;
    virtual void Poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            m_watched = {};
            return;
        }
        if (Answer(modal)) {
            m_watched = {};
            return;
        }
        Claim claim = ClaimOf(modal);
        if (claim == Claim::None && ClaimedByAnother(modal)) claim = Claim::Background;
        if (claim == Claim::Background || claim == Claim::Own) {
            m_watched = {};
            return;
        }
        if (!m_watched.Is(modal)) {
            m_watched = ShownWindow::Of(modal);
            m_watchClock.start();
        }
        if (m_watchClock.elapsed() < m_deadlineMs) return;
        m_watched = {};
        const std::string name = ExpectedName(modal).toStdString();
        if (claim == Claim::Expected)
            ADD_FAILURE() << "the window \"" << name << "\" came but its own loop did not start in " << m_deadlineMs
                          << " ms";
        else if (claim == Claim::Answered)
            ADD_FAILURE() << "the window \"" << name << "\" stayed open " << m_deadlineMs << " ms after it was answered";
        else
            ADD_FAILURE() << "the window \"" << name << "\" came unexpected" << Expecting();
        Failed();
        CloseWindow(modal);
    }

    // What the helper waits for, to name in a failure.
    virtual std::string Expecting() const { return std::string(); }
    virtual void Failed() {}

    bool IsBackground(QWidget *window) const
    {
        return std::any_of(m_background.begin(), m_background.end(),
                           [window](const ShownWindow &shown) { return shown.Is(window); });
    }

    int m_deadlineMs;
    QTimer m_poll;
    QObject m_context;  // posted actions die with the helper

private:
    static std::vector<WindowHelper *> &Live()
    {
        static std::vector<WindowHelper *> helpers;
        return helpers;
    }
    bool ClaimedByAnother(QWidget *window) const
    {
        return std::any_of(Live().begin(), Live().end(), [this, window](const WindowHelper *helper) {
            return helper != this && helper->ClaimOf(window) != Claim::None;
        });
    }

    std::vector<ShownWindow> m_background;
    ShownWindow m_watched;
    QElapsedTimer m_watchClock;
};

} // namespace detail

// Answers the windows a test expects, in the order it expects them: each step
// waits until the active modal window is the one it names, then acts on it.
// Actions are posted, so a window that an action opens is answered by the
// next step while the action still runs.
class NamedWindows : public detail::WindowHelper {
public:
    struct Step {
        QString name;  // the window's objectName
        std::function<void(QWidget *)> act;  // none: the window is left to close by itself
    };

    explicit NamedWindows(std::vector<Step> steps, int deadlineMs = kWindowDeadlineMs)
        : WindowHelper(deadlineMs), m_steps(std::move(steps))
    {
        m_poll.start();
    }
    ~NamedWindows() override
    {
        if (m_next < m_steps.size() && !m_failed) {
            std::string missing;
            for (size_t i = m_next; i < m_steps.size(); ++i)
                missing += (missing.empty() ? "\"" : ", \"") + m_steps[i].name.toStdString() + "\"";
            ADD_FAILURE() << "the window" << (m_steps.size() - m_next > 1 ? "s " : " ") << missing << " never came";
        }
    }

    // How many of the steps have acted.
    size_t answered() const { return m_next; }

protected:
    Claim ClaimOf(QWidget *window) const override
    {
        const bool next = m_next < m_steps.size() && ExpectedName(window) == m_steps[m_next].name;
        for (const Answered &answered : m_answered)
            if (answered.shown.Is(window)) {
                if (answered.acting) return Claim::Own;
                // Back on top after the windows it opened: answered again when the next step names it.
                return answered.covered && next ? Claim::Expected : Claim::Answered;
            }
        // The test's own window keeps its name, but it is not the one to come.
        if (IsBackground(window)) return Claim::Background;
        return next ? Claim::Expected : Claim::None;
    }

    bool Answer(QWidget *window) override
    {
        for (Answered &answered : m_answered)
            if (!answered.shown.Is(window)) answered.covered = true;
        if (ClaimOf(window) != Claim::Expected || !detail::WindowShowings::Instance().Settled(window)) return false;
        const detail::ShownWindow shown = detail::ShownWindow::Of(window);
        m_answered.erase(std::remove_if(m_answered.begin(), m_answered.end(),
                                        [&](const Answered &answered) { return answered.shown.Is(window) && !answered.acting; }),
                         m_answered.end());
        m_answered.push_back({shown, false, false});
        const Step &step = m_steps[m_next++];
        if (!step.act) return true;
        m_answered.back().acting = true;
        detail::PostAsClick(&m_context, shown.window, [this, shown, act = step.act] {
            const auto entry = [&]() -> Answered * {
                for (Answered &answered : m_answered)
                    if (answered.shown.window == shown.window && answered.shown.serial == shown.serial) return &answered;
                return nullptr;
            };
            if (!shown.Is(shown.window) || !shown.window->isVisible()) {
                ADD_FAILURE() << "the window \"" << ExpectedName(shown.window).toStdString()
                              << "\" closed before it was answered";
            } else {
                act(shown.window);
            }
            if (Answered *answered = entry()) answered->acting = false;
        });
        return true;
    }

    std::string Expecting() const override
    {
        if (m_next >= m_steps.size()) return "; no more windows were expected";
        return "; expected was \"" + m_steps[m_next].name.toStdString() + "\"";
    }
    void Failed() override { m_failed = true; }

private:
    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_failed = false;
    struct Answered {
        detail::ShownWindow shown;
        bool covered = false;  // another window was on top since
        bool acting = false;   // its action runs; the window may stay up as long
    };
    std::vector<Answered> m_answered;
};

// Answers the one window named `name`.
class AnswerWindow : public NamedWindows {
public:
    AnswerWindow(const QString &name, std::function<void(QWidget *)> act, int deadlineMs = kWindowDeadlineMs)
        : NamedWindows({{name, std::move(act)}}, deadlineMs)
    {
    }
    bool acted() const { return answered() == 1; }
};

// No modal window may come while it lives: one that does fails the test and
// is closed at once.
class NoModalWindow : public NamedWindows {
public:
    NoModalWindow() : NamedWindows({}, 0) {}
};

// Steps on one window whose buttons run loops of their own (a polling loop
// runs inside its Start handler, so a test cannot wait beside it). Each step
// waits, with a deadline, until its condition holds, then posts its action,
// so an action that runs a loop does not hold up the steps after it. A step
// that misses its deadline fails the test and the window is closed, so the
// test ends; so does a window left open after the last step.
class WindowScript : public detail::WindowHelper {
public:
    explicit WindowScript(QString name, int deadlineMs = kWindowDeadlineMs)
        : WindowHelper(deadlineMs), m_name(std::move(name))
    {
    }

    // Waits for `condition`, then posts `action`.
    WindowScript &when(std::string what, std::function<bool()> condition, std::function<void()> action = {})
    {
        m_steps.push_back({std::move(what), std::move(condition), std::move(action)});
        return *this;
    }
    // Posts `action` as soon as the step before has begun.
    WindowScript &then(std::function<void()> action)
    {
        return when(std::string(), [] { return true; }, std::move(action));
    }

    // Runs `open`, which shows the window the steps act on, and returns when `open` does.
    void run(const std::function<void()> &open)
    {
        m_window = {};
        m_found = false;
        m_step = 0;
        m_done = false;
        m_acting = false;
        m_clock.start();
        m_poll.start();
        open();
        m_poll.stop();
        if (m_done) return;
        if (!m_found)
            ADD_FAILURE() << "the window \"" << m_name.toStdString() << "\" never came";
        else if (m_step < m_steps.size())
            ADD_FAILURE() << "the window \"" << m_name.toStdString() << "\" closed before " << StepName(m_step);
    }
    // Shows `window` modally and runs the steps on it.
    void exec(QDialog &window)
    {
        run([&window] { window.exec(); });
    }

    // The window the steps act on, once it came up.
    QDialog *window() const { return qobject_cast<QDialog *>(m_window.window.data()); }

protected:
    Claim ClaimOf(QWidget *window) const override
    {
        if (m_found) return m_window.Is(window) ? Claim::Own : Claim::None;
        if (IsBackground(window)) return Claim::Background;
        return m_poll.isActive() && ExpectedName(window) == m_name ? Claim::Expected : Claim::None;
    }

    bool Answer(QWidget *window) override
    {
        if (m_found || ClaimOf(window) != Claim::Expected || !detail::WindowShowings::Instance().Settled(window)) return false;
        m_window = detail::ShownWindow::Of(window);
        m_found = true;
        m_clock.restart();
        Steps();
        return true;
    }

    void Poll() override
    {
        WindowHelper::Poll();
        if (m_found && !m_done) Steps();
    }

    std::string Expecting() const override
    {
        if (!m_found) return "; expected was \"" + m_name.toStdString() + "\"";
        return "; the steps act on \"" + m_name.toStdString() + "\"";
    }

private:
    struct Step {
        std::string what;
        std::function<bool()> condition;
        std::function<void()> action;
    };

    std::string StepName(size_t step) const
    {
        if (step >= m_steps.size()) return "its close";
        if (m_steps[step].what.empty()) return "step " + std::to_string(step + 1);
        return "\"" + m_steps[step].what + "\"";
    }

    void Steps()
    {
        QWidget *window = m_window.window;
        if (!m_window.Is(window) || !window->isVisible()) return;
        // A step's condition is asked only once the action before it has
        // begun: it may rest on what that action set.
        while (!m_acting && m_step < m_steps.size() && m_steps[m_step].condition()) {
            if (std::function<void()> action = m_steps[m_step].action) {
                m_acting = true;
                detail::PostAsClick(&m_context, window, [this, shown = QPointer<QWidget>(window), action = std::move(action)] {
                    m_acting = false;
                    if (shown) action();
                });
            }
            ++m_step;
            m_clock.restart();
        }
        if (m_clock.elapsed() < m_deadlineMs) return;
        if (m_step < m_steps.size())
            ADD_FAILURE() << "in the window \"" << m_name.toStdString() << "\", " << StepName(m_step)
                          << " did not come in " << m_deadlineMs << " ms";
        else
            ADD_FAILURE() << "the window \"" << m_name.toStdString() << "\" was left open " << m_deadlineMs
                          << " ms after its last step";
        m_done = true;
        m_step = m_steps.size();
        window->close();
    }

    QString m_name;
    detail::ShownWindow m_window;
    bool m_found = false;
    std::vector<Step> m_steps;
    size_t m_step = 0;
    bool m_acting = false;  // a step's action is posted and has not begun yet
    bool m_done = false;
    QElapsedTimer m_clock;
};

// Runs `open`, which brings up Qt's colour dialog, sets `colour` in it and
// accepts or cancels it; false when no colour dialog came.
inline bool AnswerColourDialog(const std::function<void()> &open, const QColor &colour, bool accept)
{
    bool answered = false;
    {
        AnswerWindow answer(QStringLiteral("QColorDialog"), [&](QWidget *window) {
            auto *dialog = qobject_cast<QColorDialog *>(window);
            if (!dialog) {
                ADD_FAILURE() << "\"" << ExpectedName(window).toStdString() << "\" is no colour dialog";
                return;
            }
            dialog->setCurrentColor(colour);
            answered = true;
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        open();
    }
    return answered;
}

} // namespace pemtra::test
