// The windows of drive operation as a user sees them on a laptop screen of
// 1366 by 728 (what a window may take below the task bar): every text of a
// label, button, box or list whole, nothing outside its window, no two
// controls over each other, on every page. And the colours of text on the
// coloured boxes read in every state.

#include "operation/windows/KeypadWarningWindow.h"
#include "operation/windows/KeypadWindow.h"
#include "operation/windows/MeterSelectionWindow.h"
#include "operation/windows/MonitorPanelWindow.h"
#include "operation/windows/SignalScalingWindow.h"
#include "operation/windows/StatusWindow.h"

#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "drive_model/DriveState.h"
#include "operation/MonitorState.h"
#include "platform/AppState.h"
#include "platform/windows/AnalogDisplay.h"
#include "platform/windows/ColourNumbers.h"
#include "tests/KeypadTestSupport.h"
#include "tests/WidgetPictures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace pemtra::test {
namespace {

constexpr QSize kScreen(1366, 728);

bool Shown(const QWidget *widget, const QWidget *window) { return widget->isVisibleTo(window) && !widget->size().isEmpty(); }

QString Name(const QWidget *widget)
{
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName();
}

// The width a list needs for its longest item, arrow and frame included, as
// the list itself measures its items.
int ListWidthNeeded(const QComboBox *list)
{
    int text = 0;
    for (int i = 0; i < list->count(); ++i) text = std::max(text, list->fontMetrics().boundingRect(list->itemText(i)).width());
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = list->isEditable();
    return list->style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(text, list->fontMetrics().height()), list).width();
}

QList<QRect> Geometries(const QWidget *window)
{
    QList<QRect> geometries{window->geometry()};
    for (const QWidget *w : window->findChildren<QWidget *>()) geometries << w->geometry();
    return geometries;
}

// A text set at run time reaches its label's size only through a layout
// request posted to the label's parent, whose layout posts one in turn to its
// own parent; the label keeps the size of its old text until then, a moment
// no one sees, as the requests are delivered before the label is painted.
// The status strips take their link state from a timer half a second after
// the window is made, which on a slow run fires in the events processed just
// before a check: the check would see "OFFLINE" in a label as narrow as the
// empty text before it. So the pending requests, and those they post, are
// delivered until that moves nothing; no timer runs meanwhile, so no text
// changes before the check. A window that never stops laying itself out is a
// fault of its own.
bool LayOutPendingTexts(QWidget *window)
{
    const QDeadlineTimer deadline(5000);
    QList<QRect> before = Geometries(window);
    while (!deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QList<QRect> after = Geometries(window);
        if (after == before) return true;
        before = std::move(after);
    }
    return false;
}

// What is wrong with the part of `window` that shows now, once laid out.
QStringList LayoutFaults(QWidget *window)
{
    QStringList faults;
    if (!LayOutPendingTexts(window)) faults << QStringLiteral("window never stops laying itself out");
    // As shown, and at the least its layout allows.
    for (const QSize size : {window->size(), window->minimumSizeHint()})
        if (size.width() > kScreen.width() || size.height() > kScreen.height())
            faults << QStringLiteral("window %1x%2").arg(size.width()).arg(size.height());
    const QRect inside = window->rect();
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (!Shown(w, window) || w->isWindow()) continue;
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!inside.contains(at)) faults << Name(w) + QStringLiteral(" outside its window");
        if (const auto *label = qobject_cast<QLabel *>(w); label && !label->text().isEmpty() && !label->wordWrap() &&
                                                               label->pixmap().isNull()) {
            const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->margin() +
                               2 * label->frameWidth() + label->indent() * (label->indent() > 0);
            if (label->width() < needed)
                faults << Name(w) + QStringLiteral(" \"%1\" cut: %2 of %3").arg(label->text()).arg(label->width()).arg(needed);
        } else if (const auto *button = qobject_cast<QAbstractButton *>(w); button && !button->text().isEmpty()) {
            if (button->width() < button->sizeHint().width())
                faults << Name(w) + QStringLiteral(" \"%1\" cut: %2 of %3")
                                        .arg(button->text()).arg(button->width()).arg(button->sizeHint().width());
        } else if (const auto *list = qobject_cast<QComboBox *>(w); list && list->count() > 0) {
            if (list->width() < ListWidthNeeded(list))
                faults << Name(w) + QStringLiteral(" cut: %1 of %2").arg(list->width()).arg(ListWidthNeeded(list));
        }
        // Siblings that both show may not cover each other.
        for (QWidget *other : w->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (other <= w || !Shown(other, window) || other->isWindow()) continue;
            if (w->geometry().intersects(other->geometry())) faults << Name(w) + QStringLiteral(" over ") + Name(other);
        }
    }
    return faults;
}

// Each page of each tab control in turn, and the window as it shows.
QStringList LayoutFaultsOnEveryPage(QWidget *window)
{
    QStringList faults = LayoutFaults(window);
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        if (!Shown(tabs, window)) continue;
        const int shown = tabs->currentIndex();
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            QApplication::processEvents();
            for (const QString &fault : LayoutFaults(window))
                if (!faults.contains(fault)) faults << tabs->tabText(page) + QStringLiteral(": ") + fault;
        }
        tabs->setCurrentIndex(shown);
    }
    return faults;
}

class OperationWindowsFit : public ::testing::Test, protected KeypadTestParts {
protected:
    void SetUp() override
    {
        PrepareKeypadMonitors();
        DriveSelection.SoftwareVersionIndex = 6;
        DriveSelection.SoftwareNumber = 30031;
        AppState.DemoMode = true;
    }

    // Shows `window` as it comes up and gives what does not fit.
    static QStringList FaultsOf(QWidget &window)
    {
        window.show();
        QApplication::processEvents();
        QStringList faults = LayoutFaultsOnEveryPage(&window);
        window.close();
        return faults;
    }
};

TEST_F(OperationWindowsFit, EveryTextIsWholeAndNothingOverlapsOnAScreenOf1366By728)
{
    const struct {
        const char *name;
        std::function<std::unique_ptr<QWidget>()> make;
    } windows[] = {
        {"status window", [] { return std::make_unique<TStatFault>(); }},
        {"monitor panel", [] { return std::make_unique<TMoni>(); }},
        {"keypad", [] { return std::make_unique<TOPERATOR>(); }},
        {"keypad warning", [] { return std::make_unique<TWarning>(); }},
        {"meter selection", [] { return std::make_unique<TSETMONI>(); }},
        {"signal scaling", [] { return std::make_unique<TSCALE>(); }},
    };
    for (const auto &w : windows) {
        SCOPED_TRACE(w.name);
        const std::unique_ptr<QWidget> window = w.make();
        const QStringList faults = FaultsOf(*window);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
}

// The monitor panel while its loop would run: the lists disabled, a signal
// chosen in one slot and none in another, the values shown and not.
TEST_F(OperationWindowsFit, TextOnTheMonitorPanelsColouredBoxesReadsInEveryState)
{
    TMoni w;
    w.show();
    MonitorMeterSlot &chosen = w.Slots[1];
    MonitorMeterSlot &none = w.Slots[2];
    chosen.MonSig->setCurrentIndex(2);
    none.MonSig->setCurrentIndex(0);
    for (const bool enabled : {true, false}) {
        for (int slot = 1; slot <= 4; ++slot) w.Slots[static_cast<size_t>(slot)].MonSig->setEnabled(enabled);
        for (MonitorMeterSlot *s : {&chosen, &none}) {
            SCOPED_TRACE(testing::Message() << (s == &chosen ? "signal chosen" : "no signal") << ", "
                                            << (enabled ? "enabled" : "disabled"));
            const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
            const QPalette palette = s->MonSig->palette();
            EXPECT_GE(platform::ContrastRatio(palette.color(group, QPalette::ButtonText), palette.color(group, QPalette::Button)),
                      platform::ReadableContrast);
            EXPECT_GE(platform::ContrastRatio(palette.color(group, QPalette::Text), palette.color(group, QPalette::Base)),
                      platform::ReadableContrast);
            for (platform::AnalogDisplay *display : {s->V, s->VA}) {
                display->setEnabled(enabled);
                EXPECT_GE(platform::ContrastRatio(display->textColour(), display->backgroundColour()),
                          platform::ReadableContrast)
                    << display->objectName().toStdString();
            }
        }
    }
    // The list's text as drawn while it is disabled on yellow: dark, not the style's grey.
    chosen.MonSig->setEnabled(false);
    const QImage list = chosen.MonSig->grab().toImage();
    int darkest = 255;
    for (int y = 0; y < list.height(); ++y)
        for (int x = 0; x < list.width() / 2; ++x) darkest = std::min(darkest, qGray(list.pixel(x, y)));
    EXPECT_LT(darkest, 60);
    w.close();
}

} // namespace
} // namespace pemtra::test
