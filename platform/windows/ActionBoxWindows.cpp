/*
 * Builds and runs two kinds of stay-on-top dialog and turns their exit code into a ModalResult.
 * presentActionBoxWindow() takes the plain warning window for a Notice request and the action box
 * for any other kind, then blocks in exec() until the user has answered. The action box joins the
 * request's title and text with fixed lines chosen by its box number, and shows just the buttons
 * in the request's mask. The code a button passes to done() is what exec() returns.
 */
#include "platform/windows/ActionBoxWindows.h"

#include "platform/windows/ControlFactory.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace pemtra {

using platform::ModalResult;

namespace {

// CustomizeWindowHint switches off the default decorations, so only the title bar and close button
// named here are asked for.
constexpr Qt::WindowFlags kWindowFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                         Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;

// Plain text always: the texts hold "<M>" and "<->", which must not be read as markup.
QLabel *textLabel(const QString &text, QWidget *parent, const QString &name = QString())
{
    return platform::MakeLabel(parent, platform::displayText(text),
                               {.Name = name, .WordWrap = true, .PlainText = true});
}

// The icon comes from the parent's style, so it follows the desktop's look.
QLabel *pictureLabel(QStyle::StandardPixmap pixmap, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(parent->style()->standardIcon(pixmap).pixmap(48, 48));
    label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    return label;
}

QFrame *whitePanel(QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("ClientPanel"));
    // Without this a plain child widget does not paint its Window colour, and the panel would keep
    // the dialog's background.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    // Set together with the white: under a dark theme the inherited light text would be
    // unreadable. The labels inside take over both colours from the panel.
    palette.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(palette);
    return panel;
}

// The fixed content that differs between the four boxes.
void addFixedContent(int box, int node, QWidget *panel, QVBoxLayout *column)
{
    switch (box) {
    case 2:
        column->addWidget(textLabel(QStringLiteral("Remove Digital Operator"), panel));
        column->addWidget(textLabel(QStringLiteral("Connect Computer to Pemtra."), panel));
        column->addWidget(textLabel(QStringLiteral("Press Start when ready!"), panel));
        break;
    case 3:
        column->addWidget(textLabel(QStringLiteral("Insert Operator"), panel));
        column->addWidget(textLabel(QStringLiteral("Remove Cable"), panel));
        column->addWidget(textLabel(QStringLiteral("Turn off power and Press Ok when done!"), panel));
        break;
    case 4:
        column->addWidget(textLabel(QStringLiteral("Communication OK: Master"), panel));
        column->addWidget(textLabel(QStringLiteral("Communication OK: Follower"), panel));
        column->addWidget(textLabel(QStringLiteral("No Communication"), panel));
        column->addWidget(textLabel(
            QStringLiteral("If there is an Pemtra controller with \"U1-67 = 0 <->\":\r\r"
                           "- Check communication wiring\r\r"
                           "- Verify the serial communication address (H5-01), each Pemtra controller should "
                           "have a different address.\r\r"
                           "- Confirm P9-25 and P9-27 settings on all drives. P9-25 should be set to the "
                           "highest H5-01 address.\r\r"
                           "- At least one Pemtra controller should have P9-27 = 0.\r\r"
                           "- Cycle power to all Pemtra controllers."),
            panel, QStringLiteral("CheckList")));
        break;
    // The braces give the local variables a scope of their own; without them the jump to `default`
    // would cross their initialisation and not compile.
    case 5: {
        column->addWidget(textLabel(QStringLiteral("EX410/20 Ethernet Card"), panel));
        column->addWidget(textLabel(QStringLiteral("Pemtra Connected to Network?"), panel));
        auto *row = new QHBoxLayout;
        row->addWidget(textLabel(QStringLiteral("Program Pemtra:"), panel));
        // Two digits, so nodes up to 99 fit. For a larger number QLCDNumber signals an overflow
        // instead of showing it.
        auto *display = new QLCDNumber(2, panel);
        display->setObjectName(QStringLiteral("NodeDrive"));
        display->setSegmentStyle(QLCDNumber::Filled);
        display->display(node);
        display->setMinimumSize(64, 40);
        row->addWidget(display);
        row->addStretch();
        column->addLayout(row);
        column->addWidget(textLabel(QStringLiteral("Press Start when ready!"), panel));
        break;
    }
    default: break;
    }
}

} // namespace

// Shows one text beside a warning icon, with Close as its only button. The answer carries no
// choice, so the button just closes the dialog.
TShowMessageVKWindow::TShowMessageVKWindow(const QString &text, QWidget *parent) : QDialog(parent, kWindowFlags)
{
    setObjectName(QStringLiteral("ShowMessageVK"));
    setWindowTitle(QString());
    auto *outer = new QVBoxLayout(this);
    auto *panel = whitePanel(this);
    auto *row = new QHBoxLayout(panel);
    row->addWidget(pictureLabel(QStyle::SP_MessageBoxWarning, panel));
    auto *label = textLabel(text, panel, QStringLiteral("Label1"));
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    label->setMinimumWidth(320);
    // The stretch gives all spare width to the text and leaves the icon at its own size.
    row->addWidget(label, 1);
    outer->addWidget(panel, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = platform::MakeButton(this, QStringLiteral("CloseB"), QStringLiteral("&Close"));
    close->setToolTip(QStringLiteral("Close information screen"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(close);
    outer->addLayout(buttons);
}

// Lays out icon, bold title, text and fixed lines in the white panel, with the button row below.
// All five buttons are created whatever the mode, and the mask then decides which are visible.
TActionBoxWindow::TActionBoxWindow(const platform::MessageBoxRequest &request, QWidget *parent)
    : QDialog(parent, kWindowFlags)
{
    // The box number becomes part of the object name: box 4 is "ShowMessageVK4".
    setObjectName(QStringLiteral("ShowMessageVK%1").arg(request.actionBox));
    setWindowTitle(QString());
    auto *outer = new QVBoxLayout(this);
    auto *panel = whitePanel(this);
    auto *row = new QHBoxLayout(panel);
    row->addWidget(pictureLabel(QStyle::SP_MessageBoxInformation, panel));
    auto *column = new QVBoxLayout;
    auto *mainLabel = textLabel(request.title, panel, QStringLiteral("MainLabel"));
    mainLabel->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    QFont bold = mainLabel->font();
    bold.setBold(true);
    mainLabel->setFont(bold);
    column->addWidget(mainLabel);
    column->addWidget(textLabel(request.text, panel, QStringLiteral("CommentsLabel")));
    addFixedContent(request.actionBox, request.node, panel, column);
    column->addStretch();
    row->addLayout(column, 1);
    panel->setMinimumWidth(420);
    outer->addWidget(panel, 1);

    // The fixed lines of boxes 2 and 5 tell the user to press Start, so the Yes button has to bear
    // that caption there. Its result stays Yes.
    const bool yesIsStart = request.actionBox == 2 || request.actionBox == 5;
    auto *closeB = platform::MakeButton(this, QStringLiteral("CloseB"), QStringLiteral("&Close"));
    auto *ok = platform::MakeButton(this, QStringLiteral("OkButton"), QStringLiteral("&Ok"));
    auto *cancel = platform::MakeButton(this, QStringLiteral("CancelButton"), QStringLiteral("&Cancel"));
    auto *no = platform::MakeButton(this, QStringLiteral("NoButton"), QStringLiteral("&No"));
    auto *yes = platform::MakeButton(this, QStringLiteral("YesButton"),
                                     yesIsStart ? QStringLiteral("&Start") : QStringLiteral("&yes"));
    // Unlike the four below it passes no ModalResult: closing rejects the dialog, and exec()
    // returns 0, as with the title bar's close button.
    connect(closeB, &QPushButton::clicked, this, &QDialog::close);
    // done() hides the dialog and makes exec() return this value, which presentActionBoxWindow()
    // casts back.
    connect(ok, &QPushButton::clicked, this, [this] { done(static_cast<int>(ModalResult::Ok)); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(static_cast<int>(ModalResult::Cancel)); });
    connect(no, &QPushButton::clicked, this, [this] { done(static_cast<int>(ModalResult::No)); });
    connect(yes, &QPushButton::clicked, this, [this] { done(static_cast<int>(ModalResult::Yes)); });

    // The buttons of the mode are shown, every other one hidden.
    const platform::MessageButtons shown = request.buttons;
    // Each flag is tested by itself, so modes combine: a mask of Ok and Cancel shows those two. A
    // button hidden here stays hidden when the dialog is shown, and takes no room in the row.
    closeB->setVisible((shown & platform::ButtonClose) != 0);
    ok->setVisible((shown & platform::ButtonOk) != 0);
    cancel->setVisible((shown & platform::ButtonCancel) != 0);
    no->setVisible((shown & platform::ButtonNo) != 0);
    yes->setVisible((shown & platform::ButtonYes) != 0);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // Fixes the order from left to right; the stretch before it pushes the visible buttons to the
    // right edge.
    for (QPushButton *b : {closeB, ok, cancel, no, yes}) buttons->addWidget(b);
    outer->addLayout(buttons);
}

// The windows live on the stack and get no parent. Each is gone when its branch ends, so only the
// exit code is carried on.
ModalResult presentActionBoxWindow(const platform::MessageBoxRequest &request)
{
    int code = 0;
    if (request.kind == platform::MessageKind::Notice) {
        TShowMessageVKWindow window(request.text);
        // Centred on the screen, not on the window it belongs to.
        window.adjustSize();
        if (const QScreen *screen = window.screen())
            window.move(screen->availableGeometry().center() - window.rect().center());
        code = window.exec();
    } else {
        TActionBoxWindow window(request);
        code = window.exec();
    }
    // Callers get one of four answers. A code other than Ok, Yes or No counts as Cancel, so an
    // unexpected exit is never taken for consent.
    switch (static_cast<ModalResult>(code)) {
    case ModalResult::Ok: return ModalResult::Ok;
    case ModalResult::Yes: return ModalResult::Yes;
    case ModalResult::No: return ModalResult::No;
    default: return ModalResult::Cancel;
    }
}

} // namespace pemtra
