/*
 * Builds a tabbed window of parameter rows from m_editor and keeps controls and rows in step.
 * FillControls creates the controls and files them in m_controls under their row index. Typing or
 * choosing then goes to the row and its rules in m_editor, and ShowRuleResults brings the outcome
 * back to the window. Accept reads the controls into the rows and stores them, while Cancel closes
 * without storing. One class serves two layouts, and the transmit, print, paging and calculator
 * buttons of the group layout do not exist in the other.
 */
#include "param_edit/windows/GroupEditorWindow.h"

#include "param_edit/ParamEditState.h"
#include "param_edit/windows/GainBiasWindow.h"
#include "platform/DialogResults.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/NumericEdit.h"
#include "platform/windows/PasswordDialog.h"
#include "platform/windows/Printers.h"
#include "platform/windows/WindowFit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace pemtra {

TGroupPRM *GroupPRM = nullptr;
TGroupPRM *GroupPRM2 = nullptr;

namespace {

constexpr int kEditorTypingLimit = 6;
constexpr int kEditorVisibleItems = 8;
constexpr int kFeedbackLabelTag = 11;

const char kEditorTagProperty[] = "tag";

QString RowName(const char *prefix, int32_t index) { return QLatin1String(prefix) + QString::number(index); }

// The fonts of the rows: Arial, 13 pixels high, black.
QFont EditorRowFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    return font;
}

} // namespace

TGroupPRM::TGroupPRM(EditorLayout layout, QWidget *parent)
    : QDialog(parent), m_editor(layout), m_metrics(RowMetricsFor(layout)),
      m_glyph(style()->standardIcon(QStyle::SP_ArrowRight))
{
    const bool group = layout == EditorLayout::Group;
    setObjectName(group ? QStringLiteral("TGroupPRM") : QStringLiteral("TGroupPRM2"));
    setWindowTitle(QStringLiteral("Pemtra Parameters"));

    ParameterTabs = new QTabWidget(this);
    ParameterTabs->setObjectName(QStringLiteral("ParameterTabs"));
    F3OK = platform::MakeButton(this, QStringLiteral("F3OK"), QStringLiteral("&Accept"));
    ESCCANCEL = platform::MakeButton(this, QStringLiteral("ESCCANCEL"), QStringLiteral("&Cancel"));
    Help_Button = platform::MakeButton(this, QStringLiteral("Help_Button"), QStringLiteral("&Help"));
    connect(F3OK, &QPushButton::clicked, this, &TGroupPRM::F3OKClick);
    connect(ESCCANCEL, &QPushButton::clicked, this, &TGroupPRM::ESCCANCELClick);
    connect(Help_Button, &QPushButton::clicked, this, &TGroupPRM::Help_ButtonClick);

    auto *bottom = new QHBoxLayout;
    // This layout is finished inside the branch and returns early. Code that touches one of the
    // buttons made further down has to check the layout first, as showEvent does for
    // GainBiasButton.
    if (!group) {
        // A window of its designed size that can only be maximised.
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint);
        ParameterTabs->setFixedSize(663, 96);
        bottom->addWidget(Help_Button);
        bottom->addStretch();
        bottom->addWidget(ESCCANCEL);
        bottom->addWidget(F3OK);
        auto *main = new QVBoxLayout(this);
        main->setContentsMargins(8, 4, 8, 4);
        main->addWidget(ParameterTabs);
        main->addLayout(bottom);
        // The width is the fixed 663 of the tabs plus the margins of 8 on either side, which makes
        // 679.
        resize(679, 142);
        return;
    }

    TransmitGroup = platform::MakeButton(this, QStringLiteral("TransmitGroup"), QStringLiteral("&Transmit Group"));
    TransmitTab = platform::MakeButton(this, QStringLiteral("TransmitTab"), QStringLiteral("&Transmit Page"));
    GainBiasButton =
        platform::MakeButton(this, QStringLiteral("GainBiasButton"), QStringLiteral("&Gain and Bias Calculator"));
    Print_Button = platform::MakeButton(this, QStringLiteral("Print_Button"), QStringLiteral("&Print"));
    FirstPage = platform::MakeButton(this, QStringLiteral("FirstPage"), QStringLiteral("&First page"));
    Prev_Page = platform::MakeButton(this, QStringLiteral("Prev_Page"), QStringLiteral("Pre&v. page"));
    Next_Page = platform::MakeButton(this, QStringLiteral("Next_Page"), QStringLiteral("&Next page"));
    LastPage = platform::MakeButton(this, QStringLiteral("LastPage"), QStringLiteral("&Last page"));
    connect(TransmitGroup, &QPushButton::clicked, this, &TGroupPRM::TransmitGroupClick);
    connect(TransmitTab, &QPushButton::clicked, this, &TGroupPRM::TransmitTabClick);
    connect(GainBiasButton, &QPushButton::clicked, this, &TGroupPRM::GainBiasButtonClick);
    connect(Print_Button, &QPushButton::clicked, this, &TGroupPRM::Print_ButtonClick);
    connect(FirstPage, &QPushButton::clicked, this, &TGroupPRM::FirstPageClick);
    connect(Prev_Page, &QPushButton::clicked, this, &TGroupPRM::Prev_PageClick);
    connect(Next_Page, &QPushButton::clicked, this, &TGroupPRM::Next_PageClick);
    connect(LastPage, &QPushButton::clicked, this, &TGroupPRM::LastPageClick);

    bottom->addWidget(F3OK);
    bottom->addWidget(ESCCANCEL);
    bottom->addWidget(TransmitGroup);
    bottom->addWidget(TransmitTab);
    bottom->addWidget(GainBiasButton);
    bottom->addStretch();
    auto *right = new QVBoxLayout;
    for (QPushButton *button : {Help_Button, Print_Button, FirstPage, Prev_Page, Next_Page, LastPage})
        right->addWidget(button);
    right->addStretch();
    // Every tab's title whole; the window widens to show its group's tabs
    // side by side (see showEvent), and only tabs beyond the screen's width
    // are left behind the scroll arrows.
    ParameterTabs->setElideMode(Qt::ElideNone);
    auto *top = new QHBoxLayout;
    top->addWidget(ParameterTabs, 1);
    top->addLayout(right);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addLayout(bottom);
    resize(1000, 700);
}

// Replaces all tabs with those built for the given index. The old controls are neither read nor
// stored first, so typed values that are still to be kept must be saved before the call.
void TGroupPRM::FillControls(int32_t index, bool highlight)
{
    // The previous build goes first, while the rows its controls name still exist.
    ParameterTabs->setUpdatesEnabled(false);
    m_controls.clear();
    // removeTab() takes the page out without deleting it, hence the delete, which also destroys
    // the controls inside. Index 0 is right each time because the remaining tabs move down.
    while (ParameterTabs->count() > 0) {
        QWidget *page = ParameterTabs->widget(0);
        ParameterTabs->removeTab(0);
        delete page;
    }
    m_editor.Build(index, highlight);
    for (const EditorTab &tab : m_editor.Tabs()) BuildTab(tab);
    ParameterTabs->setUpdatesEnabled(true);
}

// Places one tab's rows by hand, without a layout: y is the top of the current row and right the
// furthest edge reached so far, and together they give the scrolled area its size. Row indexes
// must be unique across all tabs, since a second row with the same index would replace the first
// one's entry in m_controls.
void TGroupPRM::BuildTab(const EditorTab &tab)
{
    auto *page = new QWidget;
    page->setObjectName(tab.Name);
    auto *scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("SB_") + tab.Letter + tab.Digit);
    auto *fill = new QVBoxLayout(page);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scroll);

    auto *content = new QWidget;
    // Font and palette are set on the container so that the labels made inside inherit them. A
    // highlighted row changes copies of them for its own label.
    content->setFont(EditorRowFont());
    QPalette black = content->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    content->setPalette(black);
    const int editLeft = m_metrics.EditLeft;
    int right = 0;
    int y = m_metrics.FirstTop;
    for (const EditorRow &row : tab.Rows) {
        const int32_t index = row.Index;
        RowControls controls;
        platform::LabelStyle labelStyle;
        labelStyle.Name = RowName("Label_", index);
        labelStyle.PlainText = true;
        controls.Label = platform::MakeLabel(content, row.Caption, labelStyle);
        if (row.Highlighted) {
            QPalette palette = controls.Label->palette();
            palette.setColor(QPalette::WindowText, Qt::red);
            controls.Label->setPalette(palette);
            QFont font = controls.Label->font();
            font.setBold(m_metrics.HighlightBold);
            controls.Label->setFont(font);
        }
        // No layout manages the label, so it has to be fitted to its text here. Its right edge
        // and, at the end of the row, its height are both read afterwards.
        controls.Label->adjustSize();
        controls.Label->move(m_metrics.LabelLeft, y);
        right = std::max(right, controls.Label->geometry().right());

        if (row.Kind != EditorRowKind::Label) {
            controls.Transmit = new QPushButton(content);
            controls.Transmit->setIcon(m_glyph);
            // Push buttons in a dialog are auto-default unless told otherwise, and Return typed in
            // an edit could then press one and start a transmission.
            controls.Transmit->setAutoDefault(false);
            controls.Transmit->setProperty(kEditorTagProperty, index);
            controls.Transmit->setGeometry(m_metrics.ButtonLeft, y - 4, m_metrics.ButtonSize, m_metrics.ButtonSize);
            // The index is captured, not the row's address. The other handlers likewise look their
            // row up by index when they run, so they hold no pointer into rows that a later Build
            // may replace.
            connect(controls.Transmit, &QPushButton::clicked, this, [this, index] { TRClick(index); });
        }

        if (row.Kind == EditorRowKind::Edit) {
            auto *edit = new platform::NumericEdit(content, RowName("Edt_", index), kEditorTypingLimit);
            edit->setText(row.Text);
            edit->setEnabled(row.Enabled);
            edit->setProperty(kEditorTagProperty, index);
            edit->setGeometry(editLeft, y - 3, m_metrics.EditWidth, edit->sizeHint().height());
            // textEdited comes from the user's typing and not from setText(), so texts written
            // back by the program do not run the rules again.
            connect(edit, &QLineEdit::textEdited, this, [this, index](const QString &text) {
                if (EditorRow *r = m_editor.FindRow(index)) m_editor.EditChanged(*r, text);
                ShowRuleResults();
            });
            connect(edit, &platform::NumericEdit::left, this, [this, index, edit] {
                EditorRow *r = m_editor.FindRow(index);
                if (!r) return;
                // The final text goes into the row before LeaveEdit, which may correct it. The
                // edit is rewritten if the row's text then differs from what it shows.
                r->Text = edit->text();
                m_editor.LeaveEdit(*r);
                if (edit->text() != r->Text) {
                    const QSignalBlocker blocker(edit);
                    edit->setText(r->Text);
                }
                ShowRuleResults();
            });
            controls.Edit = edit;

            platform::LabelStyle unitStyle;
            unitStyle.Name = RowName("Ext_", index);
            unitStyle.PlainText = true;
            controls.Unit = platform::MakeLabel(content, row.Unit, unitStyle);
            // The tag here is the row's dependency class, unlike the edit, list and button, whose
            // tag is the row index.
            controls.Unit->setProperty(kEditorTagProperty, row.DependencyClass);
            controls.Unit->move(editLeft + m_metrics.EditWidth + 5, y);
            controls.Unit->adjustSize();
            if (row.HasFeedbackLabel()) {
                platform::LabelStyle feedbackStyle;
                feedbackStyle.Name = QStringLiteral("FEEDBACK_CALC_EXT");
                feedbackStyle.PlainText = true;
                controls.Feedback = platform::MakeLabel(content, row.FeedbackText, feedbackStyle);
                controls.Feedback->setProperty(kEditorTagProperty, kFeedbackLabelTag);
                controls.Feedback->move(editLeft + m_metrics.EditWidth + 50, y);
                controls.Feedback->adjustSize();
                right = std::max(right, controls.Feedback->geometry().right() + 60);
            }
            // The extra 60 pixels leave space for a longer unit: ShowRuleResults refits the label
            // to a new text but does not widen the scrolled area.
            right = std::max(right, controls.Unit->geometry().right() + 60);
        } else if (row.Kind == EditorRowKind::List) {
            QComboBox *list = platform::MakeList(content, RowName("Cmb_", index), row.Items, platform::ListDrop::BelowBox);
            list->setCurrentIndex(row.Selected);
            list->setMaxVisibleItems(kEditorVisibleItems);
            list->setEnabled(row.Enabled);
            list->setProperty(kEditorTagProperty, index);
            list->setGeometry(m_metrics.ListLeft, y - 3, m_metrics.ListWidth, list->sizeHint().height());
            // Connected after the starting selection is set, so building the list does not count
            // as a change by the user.
            connect(list, &QComboBox::currentIndexChanged, this, [this, index](int selected) {
                if (EditorRow *r = m_editor.FindRow(index)) m_editor.ListChanged(*r, selected);
                ShowRuleResults();
            });
            controls.List = list;
            right = std::max(right, list->geometry().right());
        }
        m_controls.insert(index, controls);
        // The step follows the label's real height, so a caption that wraps over several lines
        // pushes the next row down. A label 16 pixels high with a gap of 8, for example, puts the
        // next row 24 lower.
        y += controls.Label->height() + m_metrics.RowGap;
    }
    // The scroll area leaves its widget at the size given here, so this size decides when scroll
    // bars appear. If the widest row ends at 400, the content becomes 408 wide.
    content->setMinimumSize(right + 8, y);
    content->resize(right + 8, y);
    scroll->setWidget(content);
    ParameterTabs->addTab(page, tab.Caption);
}

// Goes through all rows and not just the edited one, because a rule may change the caption, unit
// or enabled state of another row. The value texts are left alone, so nothing is overwritten while
// the user types; ShowRowValues does that part.
void TGroupPRM::ShowRuleResults()
{
    for (const EditorRow *row : m_editor.AllRows()) {
        const auto found = m_controls.constFind(row->Index);
        if (found == m_controls.constEnd()) continue;
        const RowControls &c = found.value();
        if (c.Label->text() != row->Caption) {
            c.Label->setText(row->Caption);
            c.Label->adjustSize();
        }
        if (c.Unit && c.Unit->text() != row->Unit) {
            c.Unit->setText(row->Unit);
            c.Unit->adjustSize();
        }
        if (c.Feedback && c.Feedback->text() != row->FeedbackText) {
            c.Feedback->setText(row->FeedbackText);
            c.Feedback->adjustSize();
        }
        if (c.Edit) c.Edit->setEnabled(row->Enabled);
    }
}

// Copies what the controls show into the rows, the opposite direction to ShowRowValues. Texts are
// taken as they stand, without the LeaveEdit step that an edit goes through when it is left. Label
// rows have neither an edit nor a list and stay unchanged.
void TGroupPRM::ReadControls()
{
    for (EditorRow *row : m_editor.AllRows()) {
        const auto found = m_controls.constFind(row->Index);
        if (found == m_controls.constEnd()) continue;
        if (found->Edit) row->Text = found->Edit->text();
        if (found->List) row->Selected = found->List->currentIndex();
    }
}

void TGroupPRM::ShowRowValues()
{
    for (const EditorRow *row : m_editor.AllRows()) {
        const auto found = m_controls.constFind(row->Index);
        if (found == m_controls.constEnd()) continue;
        if (found->Edit && found->Edit->text() != row->Text) {
            const QSignalBlocker blocker(found->Edit);
            found->Edit->setText(row->Text);
        }
        if (found->List && found->List->currentIndex() != row->Selected) {
            // Blocked so that showing a value the program has set does not come back through
            // ListChanged as if the user had chosen it.
            const QSignalBlocker blocker(found->List);
            found->List->setCurrentIndex(row->Selected);
        }
    }
}

void TGroupPRM::SaveControls()
{
    // Must come before Store(), which works on the rows and knows nothing of the controls.
    ReadControls();
    m_editor.Store();
}

// Accept is switched in every case. A rowIndex of 0 or less stops there, while 12 also switches
// Cancel and the transmit button of row 12, if that row has one.
void TGroupPRM::SetTransmitButtonsEnabled(bool enabled, int32_t rowIndex)
{
    F3OK->setEnabled(enabled);
    if (rowIndex <= 0) return;
    ESCCANCEL->setEnabled(enabled);
    const auto found = m_controls.constFind(rowIndex);
    if (found != m_controls.constEnd() && found->Transmit) found->Transmit->setEnabled(enabled);
}

void TGroupPRM::F3OKClick()
{
    // With the option off, the question is skipped and the password check comes next. Anything but
    // Yes, or a password that is not granted, returns with the window open and nothing stored.
    if (ProgramOptions.ConfirmProgramChange &&
        platform::showMessage(platform::MessageIcon::Warning,
                              QStringLiteral("Settings will now be changed in program memory!, Continue?"),
                              platform::ButtonYes | platform::ButtonCancel) != platform::ModalResult::Yes)
        return;
    if (!SettingsPasswordGranted(ProgramOptions.PasswordForEdit)) return;
    SaveControls();
    accept();
}

void TGroupPRM::ESCCANCELClick() { reject(); }

void TGroupPRM::Help_ButtonClick() { GetHelp(QString::fromLatin1(HelpTopic::EditParameters)); }

void TGroupPRM::Print_ButtonClick()
{
    // Just a failed print is reported; any other result returns without a message.
    if (platform::PrintWindowImage(this) == platform::PrintResult::Failed)
        platform::showWarning(QStringLiteral("The selected printer is currently unavailable."));
}

void TGroupPRM::FirstPageClick() { ParameterTabs->setCurrentIndex(0); }

void TGroupPRM::Prev_PageClick()
{
    if (ParameterTabs->currentIndex() > 0) ParameterTabs->setCurrentIndex(ParameterTabs->currentIndex() - 1);
}

void TGroupPRM::Next_PageClick()
{
    // Stops at the last page instead of wrapping round: with three tabs, index 2 stays. Without
    // tabs the current index is -1 and so is count() - 1, so nothing happens.
    if (ParameterTabs->currentIndex() < ParameterTabs->count() - 1)
        ParameterTabs->setCurrentIndex(ParameterTabs->currentIndex() + 1);
}

void TGroupPRM::LastPageClick() { ParameterTabs->setCurrentIndex(ParameterTabs->count() - 1); }

void TGroupPRM::TRClick(int32_t index)
{
    if (!SettingsPasswordGranted(ProgramOptions.PasswordForDrive)) return;
    // The window passes itself along with the row index. The layout chooses the ending of the
    // offline text: plain for the group layout, with an exclamation for the other.
    TransmitEditorRow(*this, index,
                      m_editor.Layout() == EditorLayout::Group ? OfflineTextEnding::Plain
                                                               : OfflineTextEnding::Exclamation);
}

void TGroupPRM::TransmitTabClick()
{
    if (!SettingsPasswordGranted(ProgramOptions.PasswordForDrive)) return;
    const int active = ParameterTabs->currentIndex();
    // The current index is -1 when there are no tabs. Otherwise it can be used for m_editor.Tabs()
    // directly, because FillControls adds the pages in that order.
    if (active < 0 || active >= static_cast<int>(m_editor.Tabs().size())) return;
    TransmitEditorPage(*this, m_editor.Letter(), m_editor.Tabs()[static_cast<size_t>(active)].Digit);
    repaint();
}

void TGroupPRM::TransmitGroupClick()
{
    if (!SettingsPasswordGranted(ProgramOptions.PasswordForDrive)) return;
    TransmitEditorGroup(*this, m_editor.Letter());
    repaint();
}

void TGroupPRM::GainBiasButtonClick()
{
    // exec() returns when the calculator is closed, so the result is applied after the user has
    // finished. Closing it without a transfer leaves both flags cleared, and no analog parameters
    // are set.
    ShowGainBiasCalculator();
    ApplyGainBiasResult();
}

void TGroupPRM::ShowGainBiasCalculator()
{
    if (BG) BG->exec();
}

void TGroupPRM::ApplyGainBiasResult()
{
    // Brings typed but not yet stored values into the rows first. ShowRowValues later writes every
    // row back to its controls and would otherwise overwrite them with older values.
    ReadControls();
    if (GainBiasResult.A1Transferred) {
        // The rows are shown again whatever the outcome, while the message depends on something
        // having been written. A1 is tested first, so A2 is looked at when A1 was not transferred.
        const bool written = m_editor.SetA1AnalogParameters();
        ShowRowValues();
        if (written)
            platform::showMessage(platform::MessageIcon::Information,
                                  QStringLiteral("Parameters for terminal A1 transferred!\r\rClick OK button to save "
                                                 "changes, CANCEL to discard."),
                                  platform::ButtonYes);
    } else if (GainBiasResult.A2Transferred) {
        m_editor.SetA2AnalogParameters();
        ShowRowValues();
    }
}

int TGroupPRM::WidthForAllTabs()
{
    // Settles pending layout changes so that the widths read below are current, which matters
    // because this runs before the window appears.
    layout()->activate();
    const QTabBar *bar = ParameterTabs->tabBar();
    int tabs = 2 * ParameterTabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, ParameterTabs);
    for (int i = 0; i < bar->count(); ++i)
        if (bar->isTabVisible(i)) tabs += bar->tabRect(i).width();
    // The tab widget takes what the window leaves it; the rest keeps its width.
    return width() - ParameterTabs->width() + tabs;
}

void TGroupPRM::showEvent(QShowEvent *event)
{
    setWindowTitle(QStringLiteral("Pemtra Parameters"));
    if (m_editor.Layout() == EditorLayout::Group) {
        // Set before the sizes are worked out, because a hidden button takes no space in the
        // bottom row and so changes the minimum size.
        GainBiasButton->setVisible(m_editor.HasAnalogInputEdits());
        QSize size = parentWidget() ? parentWidget()->size() : this->size();
        size.setWidth(std::max(size.width(), WidthForAllTabs()));
        // The order of the limits matters: the wanted size is first cut to the room available,
        // then raised to the minimum, so the minimum wins if the two conflict. With a parent 1280
        // wide, tabs needing 1500 and room for 1440, the window becomes 1440 wide.
        resize(size.boundedTo(platform::WindowRoom(this)).expandedTo(minimumSizeHint()));
    }
    QDialog::showEvent(event);
    raise();
}

} // namespace pemtra
