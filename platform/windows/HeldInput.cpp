#include "platform/windows/HeldInput.h"

#include "platform/Waits.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface_p.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace pemtra::platform {

namespace {

using HeldWsi = QWindowSystemInterfacePrivate;

// Set in the flags of a piece of input this rule put back into the queue.
// Qt reads only the two lowest bits of them.
constexpr int kPutBack = 0x40000000;

void WakeForHeldInput()
{
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(qApp->thread())) dispatcher->wakeUp();
}

// A copy of the input the rule keeps; none for the kinds it leaves to Qt
// (hovering, tablets, gestures and the like, which start no command).
std::unique_ptr<HeldWsi::WindowSystemEvent> CopyOfHeldInput(const HeldWsi::WindowSystemEvent *event)
{
    switch (event->type) {
    case HeldWsi::Mouse: return std::make_unique<HeldWsi::MouseEvent>(*static_cast<const HeldWsi::MouseEvent *>(event));
    case HeldWsi::Wheel: return std::make_unique<HeldWsi::WheelEvent>(*static_cast<const HeldWsi::WheelEvent *>(event));
    case HeldWsi::Key: return std::make_unique<HeldWsi::KeyEvent>(*static_cast<const HeldWsi::KeyEvent *>(event));
    case HeldWsi::Touch: return std::make_unique<HeldWsi::TouchEvent>(*static_cast<const HeldWsi::TouchEvent *>(event));
    case HeldWsi::Close: return std::make_unique<HeldWsi::CloseEvent>(*static_cast<const HeldWsi::CloseEvent *>(event));
    default: return nullptr;
    }
}

// The window a piece of input goes to, as Qt delivers it.
QWindow *WindowOfInput(const HeldWsi::WindowSystemEvent *event)
{
    switch (event->type) {
    case HeldWsi::Close: return static_cast<const HeldWsi::CloseEvent *>(event)->window;
    case HeldWsi::Key:
        if (event->nullWindow()) return QGuiApplication::focusWindow();
        return static_cast<const HeldWsi::KeyEvent *>(event)->window;
    case HeldWsi::Mouse:
    case HeldWsi::Wheel:
    case HeldWsi::Touch: return static_cast<const HeldWsi::UserEvent *>(event)->window;
    default: return nullptr;
    }
}

bool BlockedByABox(QWindow *window) { return QGuiApplicationPrivate::instance()->isWindowBlocked(window); }

class HeldInputRule final : public QObject, public QWindowSystemEventHandler {
public:
    explicit HeldInputRule(QObject *parent) : QObject(parent)
    {
        m_afterRequest = new TurnOutsideRequests(this, [this] { RequestEnded(); });
        m_afterRequest->afterEveryRequest();
        HeldWsi::installWindowSystemEventHandler(this);
        qApp->installEventFilter(this);
    }
    ~HeldInputRule() override { HeldWsi::removeWindowSystemEventhandler(this); }

    bool sendEvent(HeldWsi::WindowSystemEvent *event) override
    {
        if (event == m_mark) {
            PassMark();
            return true;
        }
        if (!(event->type & HeldWsi::UserInputEvent)) return QWindowSystemEventHandler::sendEvent(event);
        QWindow *window = WindowOfInput(event);
        bool keep = false;
        if (RequestInFlight())
            keep = !OfTheRequest(window);
        else if ((event->flags & kPutBack) || MayHoldInput())
            keep = window && BlockedByABox(window);
        if (keep) {
            if (std::unique_ptr<HeldWsi::WindowSystemEvent> copy = CopyOfHeldInput(event)) {
                m_kept.push_back(std::move(copy));
                return true;
            }
        }
        return QWindowSystemEventHandler::sendEvent(event);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show && object->isWindowType() && RequestInFlight())
            m_requestWindows.emplace_back(static_cast<QWindow *>(object));
        // Posted: the box that closes may still be handling the click that closed it.
        if (event->type() == QEvent::WindowUnblocked && !m_kept.empty() && !m_putBackPosted) {
            m_putBackPosted = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_putBackPosted = false;
                    PutBack();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    // Input for `window` goes to it while a request is in flight: the
    // request's own box is up and does not block the window (it is the box,
    // or belongs to it).
    bool OfTheRequest(QWindow *window) const
    {
        QWindow *modal = QGuiApplication::modalWindow();
        if (!modal || !window) return false;
        const bool own = std::any_of(m_requestWindows.begin(), m_requestWindows.end(),
                                     [modal](const QPointer<QWindow> &shown) { return shown == modal; });
        return own && !BlockedByABox(window);
    }

    // From a request's start until the input queued before its end has come
    // through: what comes meanwhile may be what the request held.
    bool MayHoldInput() const { return m_afterRequest->pending() || m_mark; }

    void RequestEnded()
    {
        m_requestWindows.clear();
        PutBack();
        // Behind everything queued now. The window system may still be
        // holding input of its own that it hands over only on its next turn;
        // that comes behind this mark, so the mark goes round once more.
        PlaceMark(true);
    }

    void PlaceMark(bool again)
    {
        m_markAgain = again;
        m_mark = new HeldWsi::FlushEventsEvent;
        HeldWsi::windowSystemEventQueue.append(m_mark);
        WakeForHeldInput();
    }

    void PassMark()
    {
        m_mark = nullptr;
        // A request began meanwhile: its own end places a mark of its own.
        if (RequestInFlight() || !m_markAgain) return;
        PlaceMark(false);
    }

    // The kept input, in order, in front of whatever the window system queued since.
    void PutBack()
    {
        if (m_kept.empty() || RequestInFlight()) return;
        while (!m_kept.empty()) {
            std::unique_ptr<HeldWsi::WindowSystemEvent> event = std::move(m_kept.back());
            m_kept.pop_back();
            event->flags |= kPutBack;
            HeldWsi::windowSystemEventQueue.prepend(event.release());
        }
        WakeForHeldInput();
    }

    TurnOutsideRequests *m_afterRequest = nullptr;
    std::deque<std::unique_ptr<HeldWsi::WindowSystemEvent>> m_kept;
    std::vector<QPointer<QWindow>> m_requestWindows;
    HeldWsi::WindowSystemEvent *m_mark = nullptr;  // owned by the queue until it comes through
    bool m_markAgain = false;
    bool m_putBackPosted = false;
};

} // namespace

void InstallHeldInputRule()
{
    static QPointer<HeldInputRule> rule;
    if (rule || !qApp) return;
    rule = new HeldInputRule(qApp);
}

} // namespace pemtra::platform
