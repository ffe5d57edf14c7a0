#pragma once
// The main window's commands. Every command is one action named after its
// handler ("OpenFileClick"); the menu items, page links, icons, hot spots and
// tool-strip buttons that offer it all run that action and follow its enabled
// state. A command stays disabled until the window that carries it out is
// wired to it.

#include <QAction>
#include <QLabel>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>

class QAbstractButton;

namespace pemtra {

class MainCommands {
public:
    explicit MainCommands(QObject *owner) : m_owner(owner) {}

    // The command of `handler`, made (disabled) on first use.
    QAction *get(const QString &handler);
    // The command of `handler`, or nullptr when no control offers it.
    QAction *find(const QString &handler) const;
    // Makes the command run `run` and enables it. False for a handler that no control offers.
    bool wire(const QString &handler, std::function<void()> run);

    // Runs the command when it is enabled.
    static void run(QAction *command);

    // A menu item or tool-strip action that runs `command` and follows its enabled state.
    QAction *mirror(const QString &handler, const QString &caption, QObject *parent);

    // A button that runs `command` and follows its enabled state.
    void bind(QAbstractButton *button, const QString &handler);

private:
    QObject *m_owner;
    std::map<QString, QAction *> m_commands;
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
    // Runs the command of `handler` on a click; with `followEnabled` the label
    // also greys out while the command is disabled.
    void bind(MainCommands &commands, const QString &handler, bool followEnabled);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace pemtra
