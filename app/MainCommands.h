#pragma once
// The main window's commands. Every command is one action named after its
// handler ("OpenFileClick"); the menu items, page links, icons, hot spots and
// tool-strip buttons that offer it all run that action and follow its enabled
// state. A command stays disabled until the window that carries it out is
// wired to it.

#include "platform/MainCommand.h"

#include <QAction>
#include <QLabel>
#include <QString>
#include <QUrl>
#include <array>
#include <functional>
#include <optional>

class QAbstractButton;

namespace pemtra {

class MainCommands {
public:
    // Makes the action of every command, disabled until it is wired.
    explicit MainCommands(QObject *owner);

    QAction *action(MainCommand command) const { return m_actions[index(command)]; }
    // Makes the command run `run` and enables it. Each command has one
    // carrier: wiring it a second time is a programming error that stops the
    // program.
    void wire(MainCommand command, std::function<void()> run);
    bool wired(MainCommand command) const { return m_wired[index(command)]; }

    // Runs the command when it is enabled.
    static void run(QAction *command);

    // A menu item or tool-strip action that runs `command` and follows its enabled state.
    QAction *mirror(MainCommand command, const QString &caption, QObject *parent);

    // A button that runs `command` and follows its enabled state.
    void bind(QAbstractButton *button, MainCommand command);

    // The command a control offers, as the controls made here record it.
    static std::optional<MainCommand> offeredBy(const QObject *control);
    static void markOffer(QObject *control, MainCommand command);

private:
    static size_t index(MainCommand command) { return static_cast<size_t>(command); }

    std::array<QAction *, MainCommandCount> m_actions{};
    std::array<bool, MainCommandCount> m_wired{};
};

// A label that runs a function on a click: the underlined links of the pages,
// the status panels and the password icons.
class ClickLabel : public QLabel {
public:
    explicit ClickLabel(const QString &text = QString(), QWidget *parent = nullptr);
    std::function<void()> OnClick;
    // The address a link opens (empty for a link that runs a command).
    QUrl Url;

    // Underlined link look with a hand cursor.
    void makeLink();
    // Runs `command` on a click; with `followEnabled` the label also greys out
    // while the command is disabled.
    void bind(MainCommands &commands, MainCommand command, bool followEnabled);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace pemtra
