#include "platform/windows/HeldInput.h"

#include "platform/ProgramEvents.h"
#include "platform/Waits.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

#include <deque>
#include <memory>
#include <type_traits>
#include <unordered_map>

namespace pemtra::platform {

namespace {

using HeldWsi = QWindowSystemInterfacePrivate;

// What the rule takes from Qt's window-system queue. The kinds it keeps are
// user input, which a request's waits leave queued; its mark is not, so a
// loop that takes no user input still lets it through. Each kind is kept as
// a copy, since Qt deletes what it handed over.
static_assert((HeldWsi::Mouse & HeldWsi::UserInputEvent) && (HeldWsi::Wheel & HeldWsi::UserInputEvent) &&
              (HeldWsi::Key & HeldWsi::UserInputEvent) && (HeldWsi::Touch & HeldWsi::UserInputEvent) &&
              (HeldWsi::Close & HeldWsi::UserInputEvent) && !(HeldWsi::FlushEvents & HeldWsi::UserInputEvent));
static_assert(std::is_copy_constructible_v<HeldWsi::MouseEvent> && std::is_copy_constructible_v<HeldWsi::WheelEvent> &&
              std::is_copy_constructible_v<HeldWsi::KeyEvent> && std::is_copy_constructible_v<HeldWsi::TouchEvent> &&
              std::is_copy_constructible_v<HeldWsi::CloseEvent>);

void WakeForHeldInput()
{
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(qApp->thread())) dispatcher->wakeUp();
}

// The kinds of input the rule keeps; it leaves the others to Qt (hovering,
// tablets, gestures and the like, which start no command).
bool KeptKind(const HeldWsi::WindowSystemEvent *event)
{
    switch (event->type) {
    case HeldWsi::Mouse:
    case HeldWsi::Wheel:
    case HeldWsi::Key:
    case HeldWsi::Touch:
    case HeldWsi::Close: return true;
    default: return false;
    }
}

// A copy of a piece of input of a kind the rule keeps.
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

// A key goes to the window that was active when it was typed, and a press
// made its window active.
bool ActivatesItsWindow(const HeldWsi::WindowSystemEvent *event)
{
    if (event->type == HeldWsi::Key) return static_cast<const HeldWsi::KeyEvent *>(event)->keyType == QEvent::KeyPress;
    if (event->type == HeldWsi::Mouse)
        return static_cast<const HeldWsi::MouseEvent *>(event)->buttonType == QEvent::MouseButtonPress;
    return false;
}

QWindow *BlockingBox(QWindow *window)
{
    QWindow *box = nullptr;
    return QGuiApplicationPrivate::instance()->isWindowBlocked(window, &box) ? box : nullptr;
}

class HeldInputRule final : public QObject, public QWindowSystemEventHandler {
public:
    explicit HeldInputRule(QObject *parent) : QObject(parent)
    {
        m_afterRequest = new TurnOutsideRequests(this, [this] { RequestEnded(); });
        m_afterRequest->afterEveryRequest();
        connect(&ProgramEvents::instance(), &ProgramEvents::requestBegan, this, [this] { m_requestStart = m_showings; });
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
        // Put back by this rule: it keeps the start of the request it was held in.
        const auto putBack = m_putBack.find(event);
        const bool wasPutBack = putBack != m_putBack.end();
        const quint64 heldIn = wasPutBack ? putBack->second : m_requestStart;
        if (wasPutBack) m_putBack.erase(putBack);

        QWindow *window = WindowOfInput(event);
        if (RequestInFlight()) {
            if (OfTheRequest(window) || !Keep(event, heldIn)) return QWindowSystemEventHandler::sendEvent(event);
            return true;
        }
        if ((!wasPutBack && !MayHoldInput()) || !KeptKind(event)) return QWindowSystemEventHandler::sendEvent(event);

        // Input the request held: for a window that would take it now, or not at all.
        if (!window || !window->isVisible()) return true;  // closed or hidden meanwhile
        if (QWindow *box = BlockingBox(window)) {
            // A box that was up before the request began blocked the window
            // when the user gave it the input: the desktop drops it. One that
            // came with the request or after keeps it until it has closed.
            if (ShownAt(box) <= heldIn) return true;
            Keep(event, heldIn);
            return true;
        }
        if (wasPutBack && ActivatesItsWindow(event)) ActivateAsGiven(window);
        return QWindowSystemEventHandler::sendEvent(event);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object->isWindowType()) {
            if (event->type() == QEvent::Show) m_shownAt.insert(object, ++m_showings);
            if (event->type() == QEvent::Hide) m_shownAt.remove(object);
        }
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
    struct Held {
        std::unique_ptr<HeldWsi::WindowSystemEvent> event;
        quint64 heldIn;  // the showings counted when the request it was held in began
    };

    // How many windows had been shown when `window` was last shown.
    quint64 ShownAt(const QWindow *window) const { return m_shownAt.value(window, 0); }

    // Input for `window` goes to it while a request is in flight: the
    // request's own box is up (a modal window shown since the request began)
    // and does not block the window (it is the box, or belongs to it).
    bool OfTheRequest(QWindow *window) const
    {
        QWindow *modal = QGuiApplication::modalWindow();
        return modal && window && ShownAt(modal) > m_requestStart && !BlockingBox(window);
    }

    bool Keep(const HeldWsi::WindowSystemEvent *event, quint64 heldIn)
    {
        std::unique_ptr<HeldWsi::WindowSystemEvent> copy = CopyOfHeldInput(event);
        if (!copy) return false;
        m_kept.push_back({std::move(copy), heldIn});
        return true;
    }

    // A box that came and went since the user gave the input may have left
    // another window active, or none: a shortcut then finds no window, so
    // the window is made active again first, and the window system told.
    static void ActivateAsGiven(QWindow *window)
    {
        while (QWindow *parent = window->parent()) window = parent;
        if (window == QGuiApplication::focusWindow() || window->type() == Qt::Popup || window->type() == Qt::ToolTip ||
            (window->flags() & Qt::WindowDoesNotAcceptFocus))
            return;
        QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(
            window, Qt::ActiveWindowFocusReason);
        window->requestActivate();
    }

    // From a request's start until the input queued before its end has come
    // through: what comes meanwhile may be what the request held.
    bool MayHoldInput() const { return m_afterRequest->pending() || m_mark; }

    void RequestEnded()
    {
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
            Held held = std::move(m_kept.back());
            m_kept.pop_back();
            m_putBack.emplace(held.event.get(), held.heldIn);
            HeldWsi::windowSystemEventQueue.prepend(held.event.release());
        }
        WakeForHeldInput();
    }

    TurnOutsideRequests *m_afterRequest = nullptr;
    std::deque<Held> m_kept;
    // What was put back and not yet handed over again, owned by the queue.
    std::unordered_map<const HeldWsi::WindowSystemEvent *, quint64> m_putBack;
    QHash<const QObject *, quint64> m_shownAt;  // the windows up now
    quint64 m_showings = 0;
    quint64 m_requestStart = 0;  // m_showings when the last request began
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
