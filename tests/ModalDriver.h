#pragma once
// Acts on the next modal window once it is up (from inside its event loop), so
// a test can click the real window's buttons. A window still open after the
// deadline is rejected, so a failing test ends instead of hanging.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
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

} // namespace pemtra::test
