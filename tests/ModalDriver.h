#pragma once
// Acts on the next modal window once it is up (from inside its event loop), so
// a test can click the real window's buttons. A window still open after the
// deadline is rejected, so a failing test ends instead of hanging.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>
#include <utility>

namespace pemtra::test {

class ModalDriver {
public:
    explicit ModalDriver(std::function<void(QWidget *)> act, int deadlineMs = 10000) : m_act(std::move(act))
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            m_poll.stop();
            m_acted = true;
            m_act(modal);
        });
        m_poll.start();
        m_guard.setSingleShot(true);
        m_guard.setInterval(deadlineMs);
        QObject::connect(&m_guard, &QTimer::timeout, [] {
            while (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget())) modal->reject();
        });
        m_guard.start();
    }
    ModalDriver(const ModalDriver &) = delete;
    ModalDriver &operator=(const ModalDriver &) = delete;

    bool acted() const { return m_acted; }

private:
    std::function<void(QWidget *)> m_act;
    QTimer m_poll;
    QTimer m_guard;
    bool m_acted = false;
};

// Acts on each modal window the program opens, in turn, and records which
// opened; one that opens beyond the planned actions is closed at once.
class ModalWindows {
public:
    explicit ModalWindows(std::vector<std::function<void(QWidget *)>> actions) : m_actions(std::move(actions))
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || modal == m_current) return;
            m_current = modal;
            opened << modal->objectName();
            if (m_next < m_actions.size())
                m_actions[m_next++](modal);
            else if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        });
        m_poll.start();
    }

    QStringList opened;

private:
    std::vector<std::function<void(QWidget *)>> m_actions;
    size_t m_next = 0;
    QPointer<QWidget> m_current;
    QTimer m_poll;
};

} // namespace pemtra::test
