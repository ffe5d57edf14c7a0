#include "platform/windows/WindowFit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWidget>
#include <algorithm>

namespace pemtra::platform {

void FitWindowToText(QWidget *window)
{
    QLayout *layout = window ? window->layout() : nullptr;
    if (!layout) return;
    window->ensurePolished();
    layout->invalidate();
    layout->activate();
    const bool fixed = window->minimumSize() == window->maximumSize();
    QSize size = window->sizeHint().expandedTo(window->minimumSize());
    if (layout->hasHeightForWidth()) size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
    if (const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    if (fixed)
        window->setFixedSize(size);
    else
        window->resize(size);
}

void FitWidthToTitle(QWidget *window)
{
    if (!window || window->windowTitle().isEmpty()) return;
    // Window managers draw the caption in bold, beside the window's icon and its
    // minimize, maximize and close buttons, each about as wide as the bar is high.
    QStyleOptionTitleBar option;
    option.initFrom(window);
    const int bar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, window);
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    int need = QFontMetrics(font).horizontalAdvance(window->windowTitle()) + 4 * bar;
    if (const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
        need = std::min(need, screen->availableGeometry().width());
    if (window->minimumWidth() < need) window->setMinimumWidth(need);
}

} // namespace pemtra::platform
