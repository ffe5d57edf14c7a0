#include "platform/windows/WidgetMessagePresenter.h"


#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace pemtra::platform {

namespace {
struct ButtonMap {
    MessageButton ours;
    QMessageBox::StandardButton qt;
    ModalResult result;
};
constexpr std::array<ButtonMap, 8> kButtons{{
    {ButtonOk, QMessageBox::Ok, ModalResult::Ok},
    {ButtonYes, QMessageBox::Yes, ModalResult::Yes},
    {ButtonNo, QMessageBox::No, ModalResult::No},
    {ButtonCancel, QMessageBox::Cancel, ModalResult::Cancel},
    {ButtonAbort, QMessageBox::Abort, ModalResult::Abort},
    {ButtonRetry, QMessageBox::Retry, ModalResult::Retry},
    {ButtonIgnore, QMessageBox::Ignore, ModalResult::Ignore},
    {ButtonClose, QMessageBox::Close, ModalResult::Close},
}};

QMessageBox::Icon qtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Confirmation: return QMessageBox::Question;
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// A standard box is captioned by its type, a box without one by the
// application title; window titles carry nothing else.
QString caption(const MessageBoxRequest &request)
{
    if (!request.caption.isEmpty()) return request.caption;
    switch (request.icon) {
    case MessageIcon::Warning: return QStringLiteral("Warning");
    case MessageIcon::Error: return QStringLiteral("Error");
    case MessageIcon::Information: return QStringLiteral("Information");
    case MessageIcon::Confirmation: return QStringLiteral("Confirm");
    case MessageIcon::None: break;
    }
    return QString::fromLatin1(ApplicationTitle);
}

// The box sizes itself to its text and buttons; a short text would leave the
// title bar too narrow for the caption. The row of buttons spans the whole
// box, so its minimum widens the box the way the box's own sizing expects.
void WidenForCaption(QMessageBox &box)
{
    auto *buttons = box.findChild<QDialogButtonBox *>();
    if (!buttons || !box.layout()) return;
    const QMargins margins = box.layout()->contentsMargins();
    buttons->setMinimumWidth(CaptionWidth(box, box.windowTitle()) - margins.left() - margins.right());
}
} // namespace

int CaptionWidth(const QWidget &box, const QString &caption)
{
    // Title bars are commonly drawn in bold; beside the text sit the window
    // manager's buttons (menu, minimise, maximise, close) and its margins.
    QFont font = box.font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(caption) + 8 * metrics.height();
    const QScreen *screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    return screen ? std::min(width, screen->availableGeometry().width() * 9 / 10) : width;
}

ModalResult presentWithWidgets(const MessageBoxRequest &request)
{
    QMessageBox box(qtIcon(request.icon), caption(request), displayText(request.text), QMessageBox::NoButton);
    box.setObjectName(QStringLiteral("MessageBox"));
    QMessageBox::StandardButtons buttons;
    for (const auto &b : kButtons)
        if (request.buttons & b.ours) buttons |= b.qt;
    if (!buttons) buttons = QMessageBox::Ok;
    box.setStandardButtons(buttons);
    WidenForCaption(box);
    const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const auto &b : kButtons)
        if (b.qt == clicked) return b.result;
    // Escape or the close box on a box without Cancel.
    return ModalResult::Cancel;
}

void installWidgetMessagePresenter()
{
    setMessagePresenter([](const MessageBoxRequest &request) {
        if (const std::optional<ModalResult> own = showInOwnWindow(request)) return *own;
        return presentWithWidgets(request);
    });
}

} // namespace pemtra::platform
