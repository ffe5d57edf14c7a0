// Every window the program shows, on the screen of a 1366 by 768 laptop less
// its 40 pixel panel: the windows made at start with the main window, the ones
// made for each use as that use fills them, the boxes of the message layer,
// each setup wizard and each page of each. A window fails when it does not fit
// that screen with the frame a desktop draws around it, when one of its
// controls is cut by its window or page, when a text is wider than the room
// its control gives it (a grid's column captions as they read once a row is
// selected), or when two controls lie over each other. One failure per window
// names every finding with its page and control.

#include "app/AboutBox.h"
#include "app/OverviewCommands.h"
#include "app/LongLivedWindows.h"
#include "app/MainForm.h"
#include "app/DiagnosticsCommand.h"
#include "app/ProjectView.h"
#include "app/SplashWindow.h"
#include "comm/windows/CommWindowPresenters.h"
#include "comm/windows/NetworkWindows.h"
#include "comm/windows/UsbSetupWindow.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/ValueConversions.h"
#include "param_edit/ParamEditState.h"
#include "param_edit/ParameterOverview.h"
#include "param_edit/windows/BackupQuestion.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"
#include "platform/windows/ActionBoxes.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/HelpWindow.h"
#include "platform/windows/PasswordDialog.h"
#include "platform/windows/WidgetFileDialogs.h"
#include "platform/windows/WidgetMessagePresenter.h"
#include "tests/ActiveValues.h"
#include "tests/LaptopScreen.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "wizard/WizardRecords.h"
#include "wizard/WizardWarnings.h"
#include "wizard/windows/QuickSetupWindow.h"
#include "wizard/windows/SimulatorWindow.h"
#include "wizard/windows/WizardMessagesWindow.h"
#include "wizard/windows/WizardEntryWindows.h"
#include "wizard/windows/WizardResultsWindow.h"
#include "tests/ScriptedFileDialogs.h"
#include "tests/ScriptedMessages.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QStyleOptionHeader>
#include <QStyleOptionTitleBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#ifndef PEMTRA_LAPTOP_SCREEN
#error "PEMTRA_LAPTOP_SCREEN names the offscreen platform's screen configuration"
#endif

namespace {

// The offscreen platform reports the laptop's available screen, so the
// windows bound themselves by it as they would there. Set before the shared
// main makes the application object; another platform asked for by hand stays.
const bool LaptopScreenAsked = [] {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + PEMTRA_LAPTOP_SCREEN);
    return true;
}();

} // namespace

namespace pemtra::test {
namespace {

// The window with the frame a desktop draws around it; one without a frame keeps its size.
QSize Framed(const QWidget *window, QSize size)
{
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint)) return size;
    return size + QSize(DesktopFrame.left() + DesktopFrame.right(), DesktopFrame.top() + DesktopFrame.bottom());
}

QString Quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// A control as a finding names it: its name, or its kind and text and the
// named control it lies in.
QString ControlName(const QWidget *widget)
{
    if (!widget->objectName().isEmpty()) return widget->objectName();
    QString text;
    if (const auto *label = qobject_cast<const QLabel *>(widget)) text = label->text();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) text = button->text();
    else if (const auto *group = qobject_cast<const QGroupBox *>(widget)) text = group->title();
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!text.isEmpty()) name += QLatin1Char(' ') + Quoted(text.left(40).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    for (const QWidget *up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        if (!up->objectName().isEmpty() && !up->objectName().startsWith(QLatin1String("qt_")))
            return name + QStringLiteral(" in ") + up->objectName();
    return name;
}

// The pages a control lies on, outermost first: the tab's text, else the page's name.
QString PageOf(const QWidget *widget)
{
    QStringList pages;
    for (const QWidget *page = widget; page && !page->isWindow(); page = page->parentWidget()) {
        const auto *stack = qobject_cast<const QStackedWidget *>(page->parentWidget());
        if (!stack) continue;
        const auto *tabs = qobject_cast<const QTabWidget *>(stack->parentWidget());
        const int index = tabs ? tabs->indexOf(const_cast<QWidget *>(page)) : -1;
        if (tabs && index >= 0 && !tabs->tabText(index).isEmpty())
            pages.prepend(QStringLiteral("page ") + Quoted(tabs->tabText(index)));
        else
            pages.prepend(QStringLiteral("page ") +
                          (page->objectName().isEmpty() ? QString::number(stack->indexOf(const_cast<QWidget *>(page)))
                                                        : page->objectName()));
    }
    return pages.join(QStringLiteral(", "));
}

// Controls whose children Qt itself places: their children are no controls of ours.
bool PlacesItsOwnChildren(const QWidget *widget)
{
    return qobject_cast<const QTabWidget *>(widget) || qobject_cast<const QAbstractScrollArea *>(widget) ||
           qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget) ||
           qobject_cast<const QTabBar *>(widget) || qobject_cast<const QToolBar *>(widget) ||
           qobject_cast<const QSplitter *>(widget) || qobject_cast<const QStatusBar *>(widget);
}

bool InScrolledViewport(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    return parent && qobject_cast<const QAbstractScrollArea *>(parent->parentWidget()) &&
           parent == static_cast<const QAbstractScrollArea *>(parent->parentWidget())->viewport();
}

QString Mnemonicless(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

int TextWidth(const QFont &font, const QString &text)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The room the style leaves a push button's caption: its width less the
// style's margin and frame (the style's least button width is no need of the text's).
int PushButtonNeed(const QPushButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    const QStyle *style = button->style();
    int need = TextWidth(button->font(), Mnemonicless(button->text()));
    if (!button->icon().isNull()) need += button->iconSize().width() + 4;
    if (button->menu()) need += style->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button);
    need += style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) +
            2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
    if (button->autoDefault() || button->isDefault())
        need += 2 * style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, &option, button);
    return need;
}

int ComboRoom(const QComboBox *list)
{
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = list->isEditable();
    option.frame = list->hasFrame();
    option.subControls = QStyle::SC_All;
    option.iconSize = list->iconSize();
    // The style draws the text one pixel in from either side of the field.
    return list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list).width() - 2;
}

// What one walk found in one window, each finding once, in the order found.
class Findings {
public:
    void add(const QString &finding)
    {
        if (m_seen.insert(finding).second) m_list << finding;
    }
    const QStringList &list() const { return m_list; }

private:
    std::set<QString> m_seen;
    QStringList m_list;
};

// Processes events until the window's controls stop moving, so the window is
// measured as laid out; gives up at the deadline (a window that keeps moving
// is measured as it is then).
QByteArray Geometries(const QWidget *window)
{
    QByteArray all;
    QDataStream out(&all, QIODevice::WriteOnly);
    out << window->geometry() << window->isVisible();
    for (const QWidget *child : window->findChildren<QWidget *>()) out << child->geometry() << child->isVisible();
    return all;
}

void Settle(QWidget *window)
{
    QDeadlineTimer deadline(3000);
    QByteArray last;
    int still = 0;
    while (!deadline.hasExpired() && still < 2) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const QByteArray now = Geometries(window);
        still = now == last ? still + 1 : 0;
        last = now;
        if (still < 2) QThread::msleep(1);
    }
}

bool SpansTheScreen(const QWidget *window)
{
    return Framed(window, window->size()).width() >= LaptopScreen.width();
}

bool AsTallAsTheScreen(const QWidget *window)
{
    return Framed(window, window->size()).height() >= LaptopScreen.height();
}

// The cells of a grid or a tree in sight, column by column, each whole in its
// column, and rows enough in sight to work with where the window could be
// taller.
void CheckCells(const QAbstractItemView *view, const QString &where, Findings &found)
{
    const QAbstractItemModel *model = view->model();
    const auto *tree = qobject_cast<const QTreeView *>(view);
    const auto *table = qobject_cast<const QTableView *>(view);
    const QHeaderView *header = tree ? tree->header() : table->horizontalHeader();
    if (!model || !header) return;
    const QWidget *viewport = view->viewport();
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    int rowsInSight = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) continue;
        const int x = header->sectionViewportPosition(column);
        if (x >= viewport->width() || x + header->sectionSize(column) <= 0) continue;
        int rows = 0;
        for (int y = 0; y < viewport->height();) {
            const QModelIndex index = view->indexAt(QPoint(x + 1, y));
            if (!index.isValid()) break;
            const QRect cell = view->visualRect(index);
            if (cell.height() <= 0) break;
            y = std::max(y, cell.bottom()) + 1;
            if (cell.bottom() < viewport->height()) ++rows;
            // A cell spanning columns (a group's heading) is no column's.
            if (table && table->columnSpan(index.row(), index.column()) > 1) continue;
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty()) continue;
            QFont font = view->font();
            if (const QVariant own = index.data(Qt::FontRole); own.canConvert<QFont>()) font = own.value<QFont>();
            int need = TextWidth(font, text) + 2 * margin;
            if (!index.data(Qt::DecorationRole).isNull()) need += view->iconSize().width() + margin;
            if (need > cell.width())
                found.add(QStringLiteral("%1: cell %2 of column %3 needs %4 px, has %5")
                              .arg(where, Quoted(text.left(60)),
                                   Quoted(model->headerData(column, Qt::Horizontal).toString()))
                              .arg(need)
                              .arg(cell.width()));
        }
        rowsInSight = std::max(rowsInSight, rows);
    }
    const int rows = model->rowCount(view->rootIndex());
    constexpr int FewestRows = 3;
    if (rowsInSight < std::min(rows, FewestRows) && !AsTallAsTheScreen(view->window()))
        found.add(QStringLiteral("%1 shows %2 of its %3 rows whole, %4 px high")
                      .arg(where)
                      .arg(rowsInSight)
                      .arg(rows)
                      .arg(viewport->height()));
}

void CheckText(const QWidget *widget, const QString &where, Findings &found)
{
    const auto tooNarrow = [&](const QString &what, const QString &text, int need, int room) {
        if (need > room)
            found.add(QStringLiteral("%1: %2 %3 needs %4 px, has %5").arg(where, what, Quoted(text)).arg(need).arg(room));
    };
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        if (label->text().isEmpty()) return;
        const QString text = label->text().left(60);
        if (label->wordWrap()) {
            const int need = label->heightForWidth(label->width());
            if (need > label->height())
                found.add(QStringLiteral("%1: word-wrapped text %2 needs %3 px high, has %4")
                              .arg(where, Quoted(text))
                              .arg(need)
                              .arg(label->height()));
            tooNarrow(QStringLiteral("longest word of"), text, label->minimumSizeHint().width(), label->width());
        } else {
            tooNarrow(QStringLiteral("text"), text, label->sizeHint().width(), label->width());
            if (label->sizeHint().height() > label->height())
                found.add(QStringLiteral("%1: text %2 needs %3 px high, has %4")
                              .arg(where, Quoted(text))
                              .arg(label->sizeHint().height())
                              .arg(label->height()));
        }
    } else if (const auto *button = qobject_cast<const QPushButton *>(widget)) {
        if (!button->text().isEmpty()) tooNarrow(QStringLiteral("caption"), button->text(), PushButtonNeed(button), button->width());
    } else if (qobject_cast<const QCheckBox *>(widget) || qobject_cast<const QRadioButton *>(widget) ||
               qobject_cast<const QToolButton *>(widget)) {
        const auto *box = static_cast<const QAbstractButton *>(widget);
        if (!box->text().isEmpty()) tooNarrow(QStringLiteral("caption"), box->text(), box->sizeHint().width(), box->width());
    } else if (const auto *group = qobject_cast<const QGroupBox *>(widget)) {
        if (group->title().isEmpty()) return;
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.textAlignment = group->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (group->isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
        if (group->isFlat()) option.features |= QStyleOptionFrame::Flat;
        const QRect label =
            group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        if (!group->rect().contains(label))
            tooNarrow(QStringLiteral("title"), group->title(), label.right() + 1, group->width());
    } else if (const auto *list = qobject_cast<const QComboBox *>(widget)) {
        const int room = ComboRoom(list);
        const int icon = list->itemIcon(list->currentIndex()).isNull() ? 0 : list->iconSize().width() + 4;
        tooNarrow(QStringLiteral("current text"), list->currentText(), TextWidth(list->font(), list->currentText()) + icon,
                  room);
        QString widest;
        for (int i = 0; i < list->count(); ++i)
            if (TextWidth(list->font(), list->itemText(i)) > TextWidth(list->font(), widest)) widest = list->itemText(i);
        tooNarrow(QStringLiteral("widest item"), widest, TextWidth(list->font(), widest), room);
    } else if (const auto *bar = qobject_cast<const QTabBar *>(widget)) {
        const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i)) continue;
            const QString text = bar->tabText(i);
            const QRect tab = bar->tabRect(i);
            tooNarrow(QStringLiteral("tab"), text, TextWidth(bar->font(), Mnemonicless(text)) + space, tab.width());
            // Behind the bar's scroll arrows only when the window cannot be wider.
            if (!bar->rect().contains(tab) && !SpansTheScreen(bar->window()))
                found.add(QStringLiteral("%1: tab %2 lies outside the tab bar (%3 px wide)")
                              .arg(where, Quoted(text))
                              .arg(bar->width()));
        }
    } else if (const auto *items = qobject_cast<const QListWidget *>(widget)) {
        // Scrolled sideways only when the window cannot be wider.
        if (items->horizontalScrollBar()->isVisible() && SpansTheScreen(items->window())) return;
        const int room = items->viewport()->width();
        const QStyle *style = items->style();
        const int checkBox = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, items) +
                             2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, items) + 1);
        for (int i = 0; i < items->count(); ++i) {
            const QListWidgetItem *item = items->item(i);
            if (item->isHidden()) continue;
            const bool checkable = item->flags().testFlag(Qt::ItemIsUserCheckable);
            if (items->wordWrap()) {
                // A wrapped item needs its longest word beside its check box, and its lines' height.
                int word = 0;
                for (const QString &part : item->text().split(QLatin1Char(' ')))
                    word = std::max(word, TextWidth(items->font(), part));
                tooNarrow(QStringLiteral("longest word of item"), item->text().left(60),
                          word + 4 + (checkable ? checkBox : 0), room);
                const QRect rect = items->visualItemRect(item);
                const int lines = items->fontMetrics()
                                      .boundingRect(QRect(0, 0, std::max(1, room - 4 - (checkable ? checkBox : 0)), 10000),
                                                    Qt::TextWordWrap, item->text())
                                      .height();
                if (lines > rect.height())
                    found.add(QStringLiteral("%1: wrapped item %2 needs %3 px high, has %4")
                                  .arg(where, Quoted(item->text().left(60)))
                                  .arg(lines)
                                  .arg(rect.height()));
                continue;
            }
            tooNarrow(QStringLiteral("item"), item->text().left(60),
                      TextWidth(items->font(), item->text()) + 4 + (checkable ? checkBox : 0), room);
        }
    } else if (const auto *header = qobject_cast<const QHeaderView *>(widget)) {
        if (header->orientation() != Qt::Horizontal || !header->model()) return;
        // A selected row turns the captions of its columns bold; the sort
        // mark may come to any column the user clicks.
        QStyleOptionHeader option;
        option.initFrom(header);
        QFont bold = header->font();
        bold.setBold(true);
        option.fontMetrics = QFontMetrics(bold);
        option.orientation = Qt::Horizontal;
        option.sortIndicator =
            header->isSortIndicatorShown() ? QStyleOptionHeader::SortDown : QStyleOptionHeader::None;
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section)) continue;
            option.text = header->model()->headerData(section, Qt::Horizontal).toString();
            if (option.text.isEmpty()) continue;
            option.section = section;
            const int need =
                header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
            tooNarrow(QStringLiteral("column caption"), option.text, need, header->sectionSize(section));
            // Scrolled sideways only when the window cannot be wider.
            const int end = header->sectionViewportPosition(section) + header->sectionSize(section);
            if (end > header->viewport()->width() && !SpansTheScreen(header->window()))
                found.add(QStringLiteral("%1: column %2 ends at %3 px, past the grid's %4 px")
                              .arg(where, Quoted(option.text))
                              .arg(end)
                              .arg(header->viewport()->width()));
        }
    } else if (qobject_cast<const QTreeView *>(widget) || qobject_cast<const QTableView *>(widget)) {
        CheckCells(static_cast<const QAbstractItemView *>(widget), where, found);
    }
}

// The window's title in a desktop's title bar as wide as the window: beside
// the window's icon and its minimize, maximize and close buttons, each about as
// wide as the bar is high, in the bold face window managers use for titles.
void CheckTitle(const QWidget *window, Findings &found)
{
    const QString title = window->windowTitle();
    if (title.isEmpty() || window->windowFlags().testFlag(Qt::FramelessWindowHint)) return;
    QStyleOptionTitleBar option;
    option.initFrom(window);
    const int barHeight = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, window);
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int need = QFontMetrics(font).horizontalAdvance(title) + 4 * barHeight;
    if (need > window->width())
        found.add(QStringLiteral("title bar: caption %1 needs %2 px, the window is %3 wide")
                      .arg(Quoted(title))
                      .arg(need)
                      .arg(window->width()));
}

// The checks on the window as it is now.
void CheckNow(QWidget *window, Findings &found)
{
    QSize minimum = window->minimumSize();
    if (const QLayout *layout = window->layout()) minimum = minimum.expandedTo(layout->totalMinimumSize());
    const auto overScreen = [&](const char *what, QSize size) {
        const QSize framed = Framed(window, size);
        if (framed.width() > LaptopScreen.width() || framed.height() > LaptopScreen.height())
            found.add(QStringLiteral("%1 %2x%3 is %4x%5 with its frame, larger than the screen")
                          .arg(QLatin1String(what))
                          .arg(size.width())
                          .arg(size.height())
                          .arg(framed.width())
                          .arg(framed.height()));
    };
    overScreen("minimum size", minimum);
    overScreen("shown size", window->size());
    CheckTitle(window, found);

    const QList<QWidget *> all = window->findChildren<QWidget *>();
    for (QWidget *widget : all) {
        if (widget->isWindow() || !widget->isVisibleTo(window)) continue;
        // Controls of a window of their own (a list's drop-down) are not this window's.
        if (widget->window() != window) continue;
        QString where = ControlName(widget);
        if (const QString page = PageOf(widget); !page.isEmpty()) where = page + QStringLiteral(", ") + where;
        CheckText(widget, where, found);

        const QWidget *parent = widget->parentWidget();
        if (PlacesItsOwnChildren(parent) || InScrolledViewport(widget) || widget->size().isEmpty()) continue;
        if (!parent->rect().contains(widget->geometry()))
            found.add(QStringLiteral("%1 lies partly outside %2 (%3,%4 %5x%6 in %7x%8)")
                          .arg(where, parent->isWindow() ? QStringLiteral("its window") : ControlName(parent))
                          .arg(widget->x())
                          .arg(widget->y())
                          .arg(widget->width())
                          .arg(widget->height())
                          .arg(parent->width())
                          .arg(parent->height()));
    }
    // Overlapping siblings, among the controls our windows place.
    for (QWidget *parent : QList<QWidget *>{window} + all) {
        if (parent != window && (parent->isWindow() || !parent->isVisibleTo(window) || parent->window() != window))
            continue;
        if (PlacesItsOwnChildren(parent)) continue;
        QList<QWidget *> children;
        for (QObject *child : parent->children())
            if (auto *widget = qobject_cast<QWidget *>(child);
                widget && !widget->isWindow() && widget->isVisibleTo(window) && !widget->size().isEmpty() &&
                !qobject_cast<QSizeGrip *>(widget))
                children << widget;
        for (int a = 0; a < children.size(); ++a)
            for (int b = a + 1; b < children.size(); ++b)
                if (children[a]->geometry().intersects(children[b]->geometry())) {
                    QString where = PageOf(children[a]);
                    if (!where.isEmpty()) where += QStringLiteral(", ");
                    found.add(QStringLiteral("%1%2 and %3 overlap")
                                  .arg(where, ControlName(children[a]), ControlName(children[b])));
                }
    }
}

// The page containers directly below `root`: not inside another container below it.
QList<QWidget *> ContainersBelow(QWidget *root)
{
    QList<QWidget *> containers;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (widget->isWindow()) continue;
        const bool tabs = qobject_cast<QTabWidget *>(widget) != nullptr;
        const auto *stack = qobject_cast<QStackedWidget *>(widget);
        // A tab widget's own stack is walked through its tabs.
        if (!tabs && !(stack && !qobject_cast<QTabWidget *>(stack->parentWidget()))) continue;
        bool nested = false;
        for (QWidget *up = widget->parentWidget(); up && up != root; up = up->parentWidget())
            if (qobject_cast<QTabWidget *>(up) ||
                (qobject_cast<QStackedWidget *>(up) && !qobject_cast<QTabWidget *>(up->parentWidget())))
                nested = true;
        if (!nested) containers << widget;
    }
    return containers;
}

// Each page of each container below `root` current in turn, its own
// containers walked within it; every container is left on the page it had.
void WalkPages(QWidget *window, QWidget *root, Findings &found)
{
    for (QWidget *container : ContainersBelow(root)) {
        if (!container->isVisibleTo(window)) continue;
        auto *tabs = qobject_cast<QTabWidget *>(container);
        auto *stack = qobject_cast<QStackedWidget *>(container);
        const int count = tabs ? tabs->count() : stack->count();
        const int before = tabs ? tabs->currentIndex() : stack->currentIndex();
        const auto current = [&] { return tabs ? tabs->currentIndex() : stack->currentIndex(); };
        const auto makeCurrent = [&](int page) {
            if (tabs) tabs->setCurrentIndex(page);
            else stack->setCurrentIndex(page);
        };
        for (int page = 0; page < count; ++page) {
            makeCurrent(page);
            // A page the window's own rules turn away from (a wizard that
            // sends the user elsewhere first) is shown without them.
            if (current() != page) {
                const QSignalBlocker quiet(container);
                makeCurrent(page);
            }
            Settle(window);
            CheckNow(window, found);
            WalkPages(window, tabs ? tabs->widget(page) : stack->widget(page), found);
        }
        {
            const QSignalBlocker quiet(container);
            makeCurrent(before);
        }
        Settle(window);
    }
}

QString WindowName(const QWidget *window)
{
    const QString name = window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                                         : window->objectName();
    return window->windowTitle().isEmpty() ? name : name + QStringLiteral(" (") + Quoted(window->windowTitle()) + QLatin1Char(')');
}

// A row selected in every grid that has rows, as the user's first click leaves it.
void SelectARowInEachGrid(QWidget *window)
{
    for (QAbstractItemView *grid : window->findChildren<QAbstractItemView *>()) {
        if (qobject_cast<QListWidget *>(grid) || grid->window() != window) continue;
        const QAbstractItemModel *rows = grid->model();
        QItemSelectionModel *selection = grid->selectionModel();
        if (!rows || !selection || rows->rowCount() == 0 || selection->hasSelection()) continue;
        selection->select(rows->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

// Walks a window that is up: as shown and with every page current in turn.
// One failure for the window holds every finding.
void WalkShownWindow(QWidget *window, const QString &note = QString())
{
    SelectARowInEachGrid(window);
    Settle(window);
    Findings found;
    CheckNow(window, found);
    WalkPages(window, window, found);
    if (!found.list().isEmpty())
        ADD_FAILURE() << "window " << WindowName(window).toStdString()
                      << (note.isEmpty() ? std::string() : " " + note.toStdString()) << " does not fit:\n  "
                      << found.list().join(QStringLiteral("\n  ")).toStdString();
}

// Shows a window as the program does, walks it and puts it away again.
void ShowAndWalk(QWidget *window, const QString &note = QString())
{
    window->show();
    if (!WaitFor([window] { return window->isVisible(); }, std::chrono::seconds(5))) {
        ADD_FAILURE() << WindowName(window).toStdString() << " did not show";
        return;
    }
    WalkShownWindow(window, note);
    if (auto *dialog = qobject_cast<QDialog *>(window)) dialog->reject();
    else window->hide();
    WaitFor([window] { return !window->isVisible(); }, std::chrono::seconds(5));
}

// Runs `open`, which shows a window modally; once the window named `name` is
// up it is walked (after `first`, where given, has looked at it as it came up)
// and closed. A test failure when that window does not come.
void WalkModal(const QString &name, const std::function<void()> &open, const QString &note = QString(),
               const std::function<void(QWidget *)> &first = {})
{
    bool walked = false;
    {
        AnswerWindow walk(name, [&](QWidget *modal) {
            if (first) first(modal);
            WalkShownWindow(modal, note);
            walked = true;
            CloseWindow(modal);
        });
        open();
        // A window shown without a loop of its own is walked from this wait.
        if (!walked) WaitFor([&] { return walked; });
    }
}

// The drive differs from the program in every parameter, with the widest
// texts the comparison can show: each list parameter of the drive's control
// mode holds its widest option in the program and its next widest in the
// drive, each number its least value in the program and its largest in the drive.
void WidestComparison()
{
    const auto column = static_cast<size_t>(DriveSelection.ControlMode);
    const QFontMetrics metrics(QApplication::font());
    for (int32_t p = 1; p <= ParameterTable.Count; ++p) {
        ParameterDef &def = ParameterTable[p];
        if (def.Type != 1 && def.Type != 2) {
            def.Values[column] = def.Minimum;
            def.StagedValue = def.Maximum;
            continue;
        }
        std::vector<std::pair<int, int32_t>> options;  // width, code
        for (int i = 1; i <= def.Options.Count && i <= OptionList::Capacity; ++i) {
            const QString &item = def.Options.Items[static_cast<size_t>(i)];
            const int32_t code = OptionItemCode(item, def.Type);
            if (code >= 0 && def.Options.ModeFlags[static_cast<size_t>(i)][column])
                options.emplace_back(metrics.horizontalAdvance(item), code);
        }
        if (options.size() < 2) continue;
        std::sort(options.begin(), options.end(), std::greater<>());
        def.Values[column] = static_cast<float>(options[0].second);
        def.StagedValue = static_cast<float>(options[1].second);
    }
}

class WindowFit : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->availableGeometry().size(), LaptopScreen)
            << "the offscreen platform must report the laptop's screen (" << PEMTRA_LAPTOP_SCREEN << ")";
        // Putting the main window away must not end the application's event loops.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override { QApplication::setQuitOnLastWindowClosed(true); }

    SettingsSandbox settings;
    ProgramTables tables;
};

TEST_F(WindowFit, MainWindowAndTheWindowsMadeAtStart)
{
    platform::ScriptedMessages boxes;
    platform::ScriptedFileDialogs files;
    RunningProgram program;
    ShowAndWalk(&program.form);
    program.form.show();
    WaitFor([&] { return program.form.isVisible(); });
    // The three wizards share one class: each configuration is walked on its own.
    for (TQuickSetup *wizard : QuickSetupWindows) {
        ASSERT_NE(wizard, nullptr);
        ShowAndWalk(wizard, QStringLiteral("configuration ") + wizard->objectName());
    }
    // Every other window made at start: the main window's windows.
    int walked = 0;
    for (QWidget *child : program.form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() || qobject_cast<TQuickSetup *>(child)) continue;
        ShowAndWalk(child);
        ++walked;
    }
    EXPECT_GE(walked + static_cast<int>(QuickSetupWindows.size()), static_cast<int>(LongLivedWindows().size()));
}

TEST_F(WindowFit, WindowsMadeForEachUse)
{
    platform::ScriptedMessages boxes;
    platform::ScriptedFileDialogs files;
    RunningProgram program;
    program.form.show();
    WaitFor([&] { return program.form.isVisible(); });

    WalkModal(QStringLiteral("AboutBox"), [] { AboutClick(); });
    WalkModal(QStringLiteral("PasswordDlg"), [] { ShowPasswordDialog(); }, QStringLiteral("(settings password)"));
    WalkModal(QStringLiteral("PasswordDlg"), [] { ShowServiceCodeDialog(); }, QStringLiteral("(service code)"));
    WalkModal(QStringLiteral("BackupView"), [&] { AskBackupFirst(&program.form); });
    WalkModal(QStringLiteral("NETWSCAN"), [] { ShowNetworkScanDialog(); });
    WalkModal(QStringLiteral("StatFault"), [] { DiagnosticsClick(); });
    {
        TProjectView launcher(&program.form);
        WalkModal(QStringLiteral("ProjectView"), [&] { launcher.exec(); });
    }
    {
        TUSBSetup usb(&program.form);
        WalkModal(QStringLiteral("USBSetup"), [&] { usb.exec(); });
    }
    {
        TWizardView2 systemType(&program.form);
        WalkModal(QStringLiteral("WizardView2"), [&] { systemType.exec(); });
    }
    {
        TWizardView results(&program.form);
        WalkModal(QStringLiteral("WizardView"), [&] { results.exec(); });
    }
    {
        TLOADING splash;
        ShowAndWalk(&splash);
    }
    {
        // The help window as it opens on a topic, with the help file the program ships.
        const QString programPath = ProgramPaths.ProgramPath;
        const auto restored = qScopeGuard([&] { ProgramPaths.ProgramPath = programPath; });
        ProgramPaths.ProgramPath = QStringLiteral(PEMTRA_RESOURCES_DIR);
        GetHelp(QString::fromLatin1(HelpTopic::Welcome));
        THelpWindow &help = HelpWindow();
        if (WaitFor([&] { return help.isVisible(); }, std::chrono::seconds(5)))
            WalkShownWindow(&help);
        else
            ADD_FAILURE() << "the help window did not show";
        help.hide();
    }
    {
        // A folder with more files than the list shows at once: their names,
        // sizes, types and dates, beside the scroll bar the list then needs.
        const QTemporaryDir folder;
        constexpr int kFiles = 40;
        for (int n = 1; n <= kFiles; ++n)
            WriteFileBytes(QDir(folder.path()).filePath(QStringLiteral("Pump house %1.PTP").arg(n)), "[PROJECT]\r\n");
        const auto filesListed = [](QWidget *dialog) {
            const auto *files = dialog->findChild<QTreeView *>();
            ASSERT_NE(files, nullptr);
            EXPECT_TRUE(WaitFor([files] { return files->model()->rowCount(files->rootIndex()) == kFiles; }))
                << "the folder's files are not listed";
        };
        platform::installWidgetFileDialogPresenter();
        for (const auto &[mode, note] : {std::pair{platform::FileDialogMode::Open, "(open)"},
                                         std::pair{platform::FileDialogMode::Save, "(save)"}}) {
            platform::FileDialogRequest request;
            request.mode = mode;
            request.title = QStringLiteral("Open Pemtra Project File");
            request.filter = platform::qtFileFilter(QStringLiteral("Pemtra Project (*.PTP)|*.PTP"));
            request.folder = folder.path();
            WalkModal(QStringLiteral("FileDialog"), [&] { platform::askFileName(request); }, QLatin1String(note),
                      filesListed);
        }
        platform::setFileDialogPresenter(&files);
    }
}

// The windows whose content comes with their use, as that use fills them.
TEST_F(WindowFit, WindowsAsTheirUseFillsThem)
{
    platform::ScriptedMessages boxes;
    platform::ScriptedFileDialogs files;
    RunningProgram program;
    program.form.show();
    WaitFor([&] { return program.form.isVisible(); });

    // The parameter grid as the overview, the comparison with the drive and the search fill it.
    WalkModal(QStringLiteral("PRMVIEW1"), [] { ParameterOverviewClick(); }, QStringLiteral("(program memory)"));
    {
        // The overview as the setup wizard's Results window opens it.
        AnswerWindow results(QStringLiteral("WizardView"), [](QWidget *window) {
            WalkModal(QStringLiteral("PRMVIEW1"), [window] { ClickNamed(window, "Image1"); },
                      QStringLiteral("(from the Results window)"));
            CloseWindow(window);
        });
        ShowResultsWindow();
    }
    WidestComparison();
    WalkModal(QStringLiteral("PRMVIEW1"), [] {
        PRMVIEW1->Panel2_Comments(OverviewCaption::Differences);
        FillParameterOverview(static_cast<int16_t>(DriveSelection.ControlMode), DriveSelection.CapacityCode, QString(),
                              DriveSelection.SoftwareNumber, DriveSelection.CapacityCode, OverviewView::Differences,
                              false);
        PRMVIEW1->exec();
    }, QStringLiteral("(comparison with the drive, widest texts)"), [](QWidget *) {
        // Every group open, as the user opens them to read the texts.
        for (int group = 0; group < static_cast<int>(OverviewReportRows.Rows.size()); ++group)
            PRMVIEW1->SetGroupExpanded(group, true);
    });
    DialogResults.SearchText = QStringLiteral("Pump");
    WalkModal(QStringLiteral("PRMVIEW1"), [] { SearchForIt(); }, QStringLiteral("(search results)"));

    // The group editor on each group's parameters.
    QStringList groups;
    for (int32_t index = 1; index <= ParameterTable.Count; ++index) {
        const QString letter = QString(ParameterTable[index].GroupLetter);
        if (groups.contains(letter)) continue;
        groups << letter;
        WalkModal(QStringLiteral("TGroupPRM"), [&] {
            GroupPRM->FillControls(index, false);
            GroupPRM->exec();
        }, QStringLiteral("(group ") + letter + QLatin1Char(')'));
    }

    // Active Warnings listing every warning the wizards know.
    {
        const ActiveWarningList kept = WizardMessages;
        const auto restored = qScopeGuard([&] { WizardMessages = kept; });
        WizardMessages.items.clear();
        for (const WizardWarningRule &rule : WizardWarningRules())
            WizardMessages.items.push_back({QString::fromLatin1(rule.caption), rule.code, false});
        WalkModal(QStringLiteral("WizardMessages"), [] { WizardMessagesWindow->exec(); },
                  QStringLiteral("(every warning)"));
    }

    // The simulator with its unit labels filled as it comes up, so it is laid out with them.
    SetTable("P1-02", 1);
    WalkModal(QStringLiteral("TSimulator"), [] { SimulatorClick(); }, QStringLiteral("(units PSI)"),
              [](QWidget *simulator) {
                  for (const char *name : {"SP_UNIT", "FB_UNIT", "FB_UNIT1", "FB_UNIT2", "FB_UNIT3"}) {
                      const auto *unit = simulator->findChild<QLabel *>(QLatin1String(name));
                      ASSERT_NE(unit, nullptr) << name;
                      EXPECT_EQ(unit->text(), QStringLiteral("PSI")) << name;
                  }
              });
}

// The boxes of the message layer in the windows the program shows them in.
TEST_F(WindowFit, MessageBoxesAndTheProgramsOwnMessageWindows)
{
    RunningProgram program;
    program.form.show();
    WaitFor([&] { return program.form.isVisible(); });
    platform::installWidgetMessagePresenter();
    installActionBoxPresenter();
    installCommWindowPresenters();
    const auto presentersRemoved = qScopeGuard([] {
        platform::setMessagePresenter(nullptr);
        platform::setOwnWindowPresenter(nullptr);
        for (const platform::MessageKind kind : {platform::MessageKind::CommError, platform::MessageKind::ScanResults,
                                                 platform::MessageKind::DriveConnected})
            platform::setOwnWindowPresenter(kind, nullptr);
    });

    using platform::MessageIcon;
    struct StandardBox {
        MessageIcon icon;
        const char *text;
        platform::MessageButtons buttons;
    };
    const StandardBox standard[] = {
        {MessageIcon::Warning, "Please select a drive first.", platform::ButtonOk},
        {MessageIcon::Warning, "FILE ERROR!", platform::ButtonOk},
        {MessageIcon::Error, "File not found!", platform::ButtonOk},
        {MessageIcon::Information, "Done.", platform::ButtonOk},
        {MessageIcon::Confirmation, "End Pemtra Software?", platform::ButtonYes | platform::ButtonNo},
        {MessageIcon::None, "OK", platform::ButtonOk},
    };
    for (const StandardBox &box : standard)
        WalkModal(QStringLiteral("MessageBox"),
                  [&] { platform::showMessage(box.icon, QString::fromLatin1(box.text), box.buttons); },
                  QStringLiteral("(text ") + Quoted(QString::fromLatin1(box.text)) + QLatin1Char(')'));

    WalkModal(QStringLiteral("ShowMessageVK"),
              [] { ShowMessageVK(QStringLiteral("Parameters were saved.\rThe drive must be restarted.")); });
    struct ActionBox {
        int box;
        ActionBoxMode mode;
    };
    for (const ActionBox box : {ActionBox{2, 0}, ActionBox{2, 1}, ActionBox{2, 2}, ActionBox{3, 2}, ActionBox{4, 3},
                                ActionBox{5, 2}}) {
        const QString note = QStringLiteral("(mode %1)").arg(box.mode);
        const QString title = QStringLiteral("Write parameters to drive");
        const QString comment = QStringLiteral("Connect the computer to the drive.");
        WalkModal(QStringLiteral("ShowMessageVK%1").arg(box.box), [&] {
            switch (box.box) {
            case 2: TShowMessageVK2::Execute(comment, title, box.mode); break;
            case 3: TShowMessageVK3::Execute(comment, title, box.mode); break;
            case 4: TShowMessageVK4::Execute(comment, title, box.mode); break;
            default: TShowMessageVK5::Execute(comment, title, 7, box.mode); break;
            }
        }, note);
    }

    for (int errorType = 1; errorType <= 5; ++errorType) {
        platform::MessageBoxRequest request;
        request.kind = platform::MessageKind::CommError;
        request.errorType = errorType;
        request.text = QStringLiteral("No response from the drive.");
        request.buttons = platform::ButtonAbort | platform::ButtonRetry | platform::ButtonIgnore;
        WalkModal(QStringLiteral("ERRFORM"), [&] { platform::showMessageBox(request); },
                  QStringLiteral("(error type %1)").arg(errorType));
    }
    {
        platform::MessageBoxRequest request;
        request.kind = platform::MessageKind::ScanResults;
        request.text = QStringLiteral("30031");
        request.title = QStringLiteral("CIMR-P7U2011");
        WalkModal(QStringLiteral("WinV"), [&] { platform::showMessageBox(request); });
    }
    {
        platform::MessageBoxRequest request;
        request.kind = platform::MessageKind::DriveConnected;
        request.text = QStringLiteral("A different drive is connected. Read its parameters?");
        request.title = QStringLiteral("The parameters in the program are not those of the drive.");
        request.buttons = platform::ButtonYes | platform::ButtonNo;
        WalkModal(QStringLiteral("ConnectedWindow"), [&] { platform::showMessageBox(request); });
    }
}

} // namespace
} // namespace pemtra::test
