#include "app/MainCommands.h"

#include <QAbstractButton>
#include <QDebug>
#include <QMouseEvent>

namespace pemtra {

QAction *MainCommands::get(const QString &handler)
{
    if (QAction *existing = find(handler)) return existing;
    auto *command = new QAction(handler, m_owner);
    command->setObjectName(handler);
    command->setEnabled(false);
    m_commands.emplace(handler, command);
    return command;
}

QAction *MainCommands::find(const QString &handler) const
{
    const auto it = m_commands.find(handler);
    return it == m_commands.end() ? nullptr : it->second;
}

bool MainCommands::wire(const QString &handler, std::function<void()> run)
{
    QAction *command = find(handler);
    if (!command) {
        qWarning().noquote() << "no main-window control offers the command" << handler;
        return false;
    }
    QObject::disconnect(command, &QAction::triggered, nullptr, nullptr);
    QObject::connect(command, &QAction::triggered, command, [run = std::move(run)] { run(); });
    command->setEnabled(true);
    return true;
}

void MainCommands::run(QAction *command)
{
    if (command && command->isEnabled()) command->trigger();
}

QAction *MainCommands::mirror(const QString &handler, const QString &caption, QObject *parent)
{
    QAction *command = get(handler);
    auto *item = new QAction(caption, parent);
    item->setEnabled(command->isEnabled());
    QObject::connect(command, &QAction::changed, item, [item, command] { item->setEnabled(command->isEnabled()); });
    QObject::connect(item, &QAction::triggered, command, [command] { run(command); });
    return item;
}

void MainCommands::bind(QAbstractButton *button, const QString &handler)
{
    QAction *command = get(handler);
    button->setEnabled(command->isEnabled());
    QObject::connect(command, &QAction::changed, button, [button, command] { button->setEnabled(command->isEnabled()); });
    QObject::connect(button, &QAbstractButton::clicked, command, [command] { run(command); });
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

void ClickLabel::bind(MainCommands &commands, const QString &handler, bool followEnabled)
{
    QAction *command = commands.get(handler);
    OnClick = [command] { MainCommands::run(command); };
    if (!followEnabled) return;
    setEnabled(command->isEnabled());
    QObject::connect(command, &QAction::changed, this, [this, command] { setEnabled(command->isEnabled()); });
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
}

} // namespace pemtra
