/*
 * The dialog that lists the active warnings with a check box each and lets the user acknowledge
 * them or jump to one. It works directly on the shared WizardMessages: showEvent fills the list
 * from its items, and ticks and selection are written back as they happen. Row n of the list is
 * item n of the record, so the items must not be reordered while the dialog is open. A jump is
 * reported through SelectedWarningCode.
 */
#include "wizard/windows/WizardMessagesWindow.h"

#include "platform/windows/ControlFactory.h"
#include "platform/windows/WindowFit.h"
#include "wizard/WizardRecords.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace pemtra {

TWizardMessages *WizardMessagesWindow = nullptr;

TWizardMessages::TWizardMessages(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WizardMessages"));
    setWindowTitle(QStringLiteral("Active Warnings"));
    auto *layout = new QVBoxLayout(this);
    WarningListBox1 = new QListWidget(this);
    WarningListBox1->setObjectName(QStringLiteral("WarningListBox1"));
    layout->addWidget(WarningListBox1);
    auto *buttons = new QHBoxLayout;
    WarningReviewButton2 = platform::MakeButton(this, QStringLiteral("WarningReviewButton2"), QStringLiteral("Go to &Warning"));
    BitBtn1 = platform::MakeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("&Acknowledge All Active Warnings"));
    F3OK = platform::MakeButton(this, QStringLiteral("F3OK"), QStringLiteral("&Accept"));
    CloseB = platform::MakeButton(this, QStringLiteral("CloseB"), QStringLiteral("&Close"));
    for (QPushButton *button : {WarningReviewButton2, BitBtn1, F3OK, CloseB}) buttons->addWidget(button);
    layout->addLayout(buttons);
    connect(WarningReviewButton2, &QPushButton::clicked, this, &TWizardMessages::GoToWarning);
    connect(WarningListBox1, &QListWidget::itemDoubleClicked, this, &TWizardMessages::GoToWarning);
    // Changes the record and not the boxes on screen; the dialog closes at once, and the next
    // showing draws the boxes from the record.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        WizardMessages.AcknowledgeAll();
        accept();
    });
    connect(F3OK, &QPushButton::clicked, this, &QDialog::accept);
    // Close does not undo ticks, because ItemChecked has already stored each one.
    connect(CloseB, &QPushButton::clicked, this, &QDialog::reject);
    connect(WarningListBox1, &QListWidget::itemChanged, this, &TWizardMessages::ItemChecked);
    connect(WarningListBox1, &QListWidget::itemSelectionChanged, this, [this] { WizardMessages.selected = SelectedRow(); });
}

void TWizardMessages::showEvent(QShowEvent *event)
{
    // -1 means no warning was chosen to go to; only GoToWarning replaces it.
    SelectedWarningCode = -1;
    {
        // Changing an item's flags or check state emits itemChanged. Unblocked, ItemChecked would
        // run on a row whose box is not yet set and overwrite `acknowledged` with false before it
        // is read below.
        const QSignalBlocker blocker(WarningListBox1);
        WarningListBox1->clear();
        for (const ActiveWarningItem &warning : WizardMessages.items) {
            auto *item = new QListWidgetItem(warning.text, WarningListBox1);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // The state must be set even when it is unchecked, since an item without one shows no
            // check box.
            item->setCheckState(warning.acknowledged ? Qt::Checked : Qt::Unchecked);
        }
        WarningListBox1->setCurrentRow(WizardMessages.selected);
    }
    FitToWarnings();
    QDialog::showEvent(event);
}

void TWizardMessages::FitToWarnings()
{
    // As wide as the longest warning, its check box and a scroll bar where
    // the screen has the room; else as wide as the screen allows, the
    // warnings wrapped.
    WarningListBox1->setWordWrap(false);
    // Measured with wrapping off, so this is the full one-line width. If it is 900 and the room
    // 700, the list wraps at 700; if it is 400, it stays unwrapped and 400 wide.
    const int longest = WarningListBox1->sizeHintForColumn(0) + 2 * WarningListBox1->frameWidth() +
                        style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, WarningListBox1);
    const QMargins margins = layout()->contentsMargins();
    const int room = platform::WindowRoom(this).width() - margins.left() - margins.right();
    WarningListBox1->setWordWrap(longest > room);
    WarningListBox1->setMinimumWidth(std::min(longest, room));
    platform::FitWindowToText(this);
}

// The focus gives the list a current row without selecting it: only a
// selected item counts.
int TWizardMessages::SelectedRow() const
{
    const QList<QListWidgetItem *> selected = WarningListBox1->selectedItems();
    return selected.isEmpty() ? -1 : WarningListBox1->row(selected.first());
}

// Without a selected row the dialog stays open. Otherwise the warning's code is stored before
// accept(), ready for whoever opened the dialog.
void TWizardMessages::GoToWarning()
{
    const int row = SelectedRow();
    if (row < 0 || row >= static_cast<int>(WizardMessages.items.size())) return;
    SelectedWarningCode = WizardMessages.items[static_cast<size_t>(row)].code;
    accept();
}

// Stores a tick or its removal at once. The range check covers row() giving -1 and a record
// shorter than the list.
void TWizardMessages::ItemChecked(QListWidgetItem *item)
{
    const int row = WarningListBox1->row(item);
    if (row < 0 || row >= static_cast<int>(WizardMessages.items.size())) return;
    WizardMessages.items[static_cast<size_t>(row)].acknowledged = item->checkState() == Qt::Checked;
}

} // namespace pemtra
