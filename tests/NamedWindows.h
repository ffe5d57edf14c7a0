#pragma once
// Answers the program's modal windows by name, in the order a test expects
// them: each step waits until the active modal window is the one it names,
// then acts on it from inside that window's event loop. A window that does
// not come by its deadline fails the test, naming the window expected and the
// one up instead; the modal windows open then are closed, so the test ends
// instead of hanging. Steps never reached fail the test as well.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace pemtra::test {

class NamedWindows {
public:
    struct Step {
        QString name;  // the window's objectName
        std::function<void(QWidget *)> act;
    };

    explicit NamedWindows(std::vector<Step> steps, int deadlineMs = 20000)
        : m_steps(std::move(steps)), m_deadlineMs(deadlineMs)
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
        m_clock.start();
        m_poll.start();
    }
    ~NamedWindows()
    {
        if (!m_failed && m_next < m_steps.size())
            ADD_FAILURE() << "the window \"" << m_steps[m_next].name.toStdString() << "\" never came";
    }
    NamedWindows(const NamedWindows &) = delete;
    NamedWindows &operator=(const NamedWindows &) = delete;

    // How many of the steps have acted.
    size_t answered() const { return m_next; }

private:
    void Poll()
    {
        if (m_acting || m_failed) return;
        if (m_next >= m_steps.size()) {
            m_poll.stop();
            return;
        }
        QWidget *modal = QApplication::activeModalWidget();
        // The window just answered may still be up while it closes.
        if (m_answered && modal == m_answered && modal->isVisible()) return;
        m_answered.clear();
        if (modal && modal->isVisible() && modal->objectName() == m_steps[m_next].name) {
            m_answered = modal;
            m_acting = true;
            if (m_steps[m_next].act) m_steps[m_next].act(modal);
            m_acting = false;
            ++m_next;
            m_clock.restart();
            return;
        }
        if (m_clock.elapsed() < m_deadlineMs) return;
        m_failed = true;
        m_poll.stop();
        ADD_FAILURE() << "the window \"" << m_steps[m_next].name.toStdString() << "\" did not come in "
                      << m_deadlineMs << " ms; the active modal window is \""
                      << (modal ? modal->objectName().toStdString() : std::string("none")) << "\"";
        for (int i = 0; i < 20; ++i) {
            QWidget *open = QApplication::activeModalWidget();
            if (!open) break;
            if (auto *dialog = qobject_cast<QDialog *>(open))
                dialog->reject();
            else
                open->close();
        }
    }

    std::vector<Step> m_steps;
    int m_deadlineMs;
    size_t m_next = 0;
    bool m_acting = false;
    bool m_failed = false;
    QPointer<QWidget> m_answered;
    QTimer m_poll;
    QElapsedTimer m_clock;
};

// The child of `window` named `name`; a test failure, not a crash, when it is missing.
template <class T>
T *NamedChild(QWidget *window, const char *name)
{
    T *child = window ? window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    if (!child) ADD_FAILURE() << "no \"" << name << "\" in \"" << (window ? window->objectName().toStdString() : "") << "\"";
    return child;
}

// Clicks the button named `name` of `window`, when there is one.
inline void ClickNamed(QWidget *window, const char *name)
{
    if (auto *button = NamedChild<QAbstractButton>(window, name)) button->click();
}

} // namespace pemtra::test
