#include "platform/windows/WindowFit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionTitleBar>
#include <QWidget>
#include <algorithm>

namespace pemtra::platform {

namespace {

// Borders on three sides and a title bar above, as desktop window managers
// commonly draw them around a dialog.
constexpr QMargins CommonFrame(4, 30, 4, 4);

const QScreen *ScreenOf(const QWidget *window)
{
    return window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

} // namespace

QMargins WindowFrame(const QWidget *window)
{
    if (!window) return CommonFrame;
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins reported(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                            outer.bottom() - inner.bottom());
    return QMargins(std::max(reported.left(), CommonFrame.left()), std::max(reported.top(), CommonFrame.top()),
                    std::max(reported.right(), CommonFrame.right()), std::max(reported.bottom(), CommonFrame.bottom()));
}

QSize WindowRoom(const QWidget *window)
{
    const QScreen *screen = ScreenOf(window);
    if (!screen) return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QMargins frame = WindowFrame(window);
    return screen->availableGeometry().size() -
           QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

void FitWindowToText(QWidget *window)
{
    QLayout *layout = window ? window->layout() : nullptr;
    if (!layout) return;
    window->ensurePolished();
    // Inner layouts learn of new texts through posted requests; measured before
    // those run, a panel would still give the size of its last texts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    layout->invalidate();
    layout->activate();
    const bool fixed = window->minimumSize() == window->maximumSize();
    QSize size = window->sizeHint().expandedTo(window->minimumSize());
    if (layout->hasHeightForWidth()) size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
    size = size.boundedTo(WindowRoom(window));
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
    need = std::min(need, WindowRoom(window).width());
    if (window->minimumWidth() < need) window->setMinimumWidth(need);
}

void FitColumnsToBoldCaptions(QHeaderView *header)
{
    if (!header || !header->model()) return;
    QStyleOptionHeader option;
    option.initFrom(header);
    QFont bold = header->font();
    bold.setBold(true);
    option.fontMetrics = QFontMetrics(bold);
    option.orientation = header->orientation();
    option.sortIndicator = header->isSortIndicatorShown() ? QStyleOptionHeader::SortDown : QStyleOptionHeader::None;
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section)) continue;
        option.section = section;
        option.text = header->model()->headerData(section, header->orientation()).toString();
        const int need = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
        if (header->sectionSize(section) < need) header->resizeSection(section, need);
    }
}

} // namespace pemtra::platform
