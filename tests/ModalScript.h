#pragma once
// Steps acted on a modal window from inside its event loop, for windows whose
// buttons run loops of their own (a polling loop runs inside its Start
// handler, so a test cannot wait beside it). Each step waits, with a
// deadline, until its condition holds, then posts its action, so an action
// that runs a loop does not hold up the steps after it. A step that misses
// its deadline is reported and the window closed, so a failing test ends.

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pemtra::test {

class ModalScript {
public:
    explicit ModalScript(int deadlineMs = 10000) : m_deadlineMs(deadlineMs)
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
    }
    ModalScript(const ModalScript &) = delete;
    ModalScript &operator=(const ModalScript &) = delete;

    // Waits for `condition`, then posts `action`.
    ModalScript &when(std::string what, std::function<bool()> condition, std::function<void()> action = {})
    {
        m_steps.push_back({std::move(what), std::move(condition), std::move(action)});
        return *this;
    }
    // Posts `action` as soon as the step before was posted.
    ModalScript &then(std::function<void()> action)
    {
        return when("", [] { return true; }, std::move(action));
    }

    // Runs `open`, which shows the modal window the steps act on (the first
    // one that comes up), and returns when `open` does.
    void run(const std::function<void()> &open)
    {
        m_window.clear();
        m_step = 0;
        m_missed.clear();
        m_clock.start();
        m_poll.start();
        open();
        m_poll.stop();
    }
    // Shows `window` modally and runs the steps on it.
    void exec(QDialog &window)
    {
        run([&window] { window.exec(); });
    }

    // The window the steps act on, once it came up.
    QDialog *window() const { return m_window; }

    // The steps whose condition did not come in time (the window was closed
    // then), "window left open" when it outlived the last step's deadline, or
    // "no window" when none came up.
    const std::vector<std::string> &missed() const { return m_missed; }

private:
    struct Step {
        std::string what;
        std::function<bool()> condition;
        std::function<void()> action;
    };

    void poll()
    {
        if (!m_window) m_window = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!m_window || !m_window->isVisible()) {
            if (!m_window && m_clock.elapsed() >= m_deadlineMs) miss("no window");
            return;
        }
        while (m_step < m_steps.size() && m_steps[m_step].condition()) {
            if (std::function<void()> action = m_steps[m_step].action)
                QTimer::singleShot(0, m_window, std::move(action));
            ++m_step;
            m_clock.restart();
        }
        if (m_clock.elapsed() >= m_deadlineMs)
            miss(m_step < m_steps.size() ? m_steps[m_step].what : std::string("window left open"));
    }

    void miss(const std::string &what)
    {
        m_missed.push_back(what);
        m_step = m_steps.size();
        m_poll.stop();
        if (m_window) m_window->close();
    }

    QPointer<QDialog> m_window;
    int m_deadlineMs;
    std::vector<Step> m_steps;
    size_t m_step = 0;
    std::vector<std::string> m_missed;
    QTimer m_poll;
    QElapsedTimer m_clock;
};

// Runs `open`, which brings up the colour dialog, sets `colour` in it and
// accepts or cancels it; false when no colour dialog came up in time.
inline bool AnswerColourDialog(const std::function<void()> &open, const QColor &colour, bool accept)
{
    ModalScript script;
    bool answered = false;
    script.then([&] {
        auto *dialog = qobject_cast<QColorDialog *>(script.window());
        if (!dialog) return;
        dialog->setCurrentColor(colour);
        answered = true;
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
    script.run(open);
    return answered && script.missed().empty();
}

} // namespace pemtra::test
