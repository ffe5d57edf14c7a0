#include "platform/windows/WindowFit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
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

} // namespace pemtra::platform
