/*
 * Gives every main command one QAction that menu items, buttons and labels share. The constructor
 * creates the actions disabled, and wire() attaches the code to run and enables them. Controls
 * made by mirror() or bind() copy the action's enabled state, follow its changed signal and send
 * their clicks back through run(). Controls may therefore be created before or after the command
 * is wired.
 */
#include "app/MainCommands.h"

#include "platform/ProgramStop.h"
#include "platform/Waits.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QVariant>

namespace pemtra {

namespace {

// The property of a control that names the command it offers.
constexpr char OfferProperty[] = "mainCommand";

} // namespace

MainCommands::MainCommands(QObject *owner)
{
    for (MainCommand command : AllMainCommands) {
        const QString handler = QString::fromLatin1(MainCommandHandler(command));
        auto *action = new QAction(handler, owner);
        action->setObjectName(handler);
        action->setEnabled(false);
        m_actions[index(command)] = action;
    }
}

void MainCommands::wire(MainCommand command, std::function<void()> run)
{
    // A second wiring would run two handlers for one click, so it stops the program with the
    // command's name.
    if (wired(command))
        platform::showErrorAndStop(QStringLiteral("Command wired twice: ") +
                                   QString::fromLatin1(MainCommandHandler(command)));
    m_wired[index(command)] = true;
    QAction *target = action(command);
    // A command never runs inside a request's wait (a click cannot come
    // there, but another window's timer could ask for one): it waits for the
    // request to end.
    auto *turn = new TurnOutsideRequests(target, std::move(run));
    QObject::connect(target, &QAction::triggered, turn, &TurnOutsideRequests::run);
    // Enabling emits changed, which also enables the items and buttons already attached.
    target->setEnabled(true);
}

void MainCommands::run(QAction *command)
{
    if (command && command->isEnabled()) command->trigger();
}

QAction *MainCommands::mirror(MainCommand command, const QString &caption, QObject *parent)
{
    QAction *target = action(command);
    auto *item = new QAction(caption, parent);
    markOffer(item, command);
    // The changed signal reports only later changes, so the present state has to be copied once.
    item->setEnabled(target->isEnabled());
    QObject::connect(target, &QAction::changed, item, [item, target] { item->setEnabled(target->isEnabled()); });
    QObject::connect(item, &QAction::triggered, target, [target] { run(target); });
    return item;
}

void MainCommands::bind(QAbstractButton *button, MainCommand command)
{
    QAction *target = action(command);
    markOffer(button, command);
    button->setEnabled(target->isEnabled());
    QObject::connect(target, &QAction::changed, button, [button, target] { button->setEnabled(target->isEnabled()); });
    QObject::connect(button, &QAbstractButton::clicked, target, [target] { run(target); });
}

std::optional<MainCommand> MainCommands::offeredBy(const QObject *control)
{
    const QVariant offered = control->property(OfferProperty);
    // Validity is tested, not the number, because a command whose value is 0 is a proper offer
    // too.
    if (!offered.isValid()) return std::nullopt;
    return static_cast<MainCommand>(offered.toInt());
}

void MainCommands::markOffer(QObject *control, MainCommand command)
{
    control->setProperty(OfferProperty, static_cast<int>(command));
}

ClickLabel::ClickLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

void ClickLabel::makeLink()
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QLabel { color: #0645ad; } QLabel:disabled { color: gray; }"));
}

void ClickLabel::bind(MainCommands &commands, MainCommand command, bool followEnabled)
{
    QAction *target = commands.action(command);
    MainCommands::markOffer(this, command);
    // Replaces an earlier OnClick. Without followEnabled the label stays enabled, but run() still
    // ignores a disabled command.
    OnClick = [target] { MainCommands::run(target); };
    if (!followEnabled) return;
    setEnabled(target->isEnabled());
    QObject::connect(target, &QAction::changed, this, [this, target] { setEnabled(target->isEnabled()); });
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // Releasing outside the label cancels the click: with a width of 80, x counts from 0 to 79.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
}

} // namespace pemtra
