/*
 * Builds the five-page options dialog and moves values between its controls and a
 * ProgramOptionsForm. Construction creates the controls and loads the global options; a later
 * showing reads a fresh form from the registry and fills the controls from it. Accepting collects
 * the controls back into the form and hands it to AcceptProgramOptions, while cancelling just
 * closes. The password is the exception: its edits go into the form as they are typed, because the
 * field itself is kept blank. Check boxes are found by control name in m_checks, so handlers rely
 * on names such as L1, L15 and L50 being in the option table.
 */
#include "platform/windows/ProgramOptionsWindow.h"

#include "platform/windows/ControlFactory.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/PasswordDialog.h"
#include "platform/MainCommand.h"
#include "platform/DialogResults.h"
#include "platform/ProgramOptions.h"
#include "platform/MessageLayer.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace pemtra {

namespace {

// A caption's index is its page number less one. The count must stay equal to the five pages that
// buildPages creates.
const char *const kPageCaptions[] = {
    " Software / Scan ",
    "Startup ",
    "Dialog Boxes / Parameter Overview / User Information ",
    "Digital Operator",
    "Security",
};

} // namespace

TPSetup::TPSetup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PSetup"));
    setWindowTitle(QStringLiteral("Program Properties"));
    buildPages();

    // Creating the window loads the options that every other window reads.
    m_tabs->setCurrentIndex(0);
    LoadProgramOptions(REGIST);
    // The other controls wait for FormShow; only the node count gets its text this early.
    QSignalBlocker block(m_scanNode);
    m_scanNode->setText(QString::number(ProgramOptions.ScanNodeCount));
}

// Creates the controls once, in the order they appear. The password row is added before the option
// loop so that it stands above the check boxes of page 5, and the stretches come last so that the
// contents stay at the top of their pages.
void TPSetup::buildPages()
{
    auto *outer = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("SetupTabs"));
    // Every caption in full and every page in sight: the window is as wide as its tabs.
    m_tabs->setElideMode(Qt::ElideNone);
    m_tabs->setUsesScrollButtons(false);
    outer->addWidget(m_tabs, 1);

    std::array<QWidget *, 5> pages{};
    std::array<QVBoxLayout *, 5> layouts{};
    for (int i = 0; i < 5; ++i) {
        pages[i] = new QWidget(m_tabs);
        layouts[i] = new QVBoxLayout(pages[i]);
        m_tabs->addTab(pages[i], QString::fromLatin1(kPageCaptions[i]));
    }

    // Page 4 groups its options by the keypad command they confirm.
    auto *sequence = new QGroupBox(QStringLiteral("Sequence Control"), pages[3]);
    auto *reference = new QGroupBox(QStringLiteral("Reference Control"), pages[3]);
    auto *program = new QGroupBox(QStringLiteral("Program Control"), pages[3]);
    auto *sequenceLayout = new QVBoxLayout(sequence);
    auto *referenceLayout = new QVBoxLayout(reference);
    auto *programLayout = new QVBoxLayout(program);
    // Entry pages count from 1 and the arrays from 0, so page 5 uses layouts[4]. On page 4, L19
    // goes to the reference group, L21 and L28 to the program group, and any other control to the
    // sequence group. A page number outside 1 to 5 would index past the arrays.
    auto layoutFor = [&](const ProgramOptionEntry &entry) -> QVBoxLayout * {
        if (entry.page != 4) return layouts[entry.page - 1];
        const QString control = QString::fromLatin1(entry.control);
        if (control == QLatin1String("L19")) return referenceLayout;
        if (control == QLatin1String("L21") || control == QLatin1String("L28")) return programLayout;
        return sequenceLayout;
    };

    // Page 5 shows the password first.
    auto *passwordRow = new QHBoxLayout;
    passwordRow->addWidget(
        platform::MakeLabel(pages[4], QStringLiteral("Program Properties Password:"), {.PlainText = true}));
    m_password = new QLineEdit(pages[4]);
    m_password->setObjectName(QStringLiteral("PasswordEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(20);  // what the password dialog accepts
    passwordRow->addWidget(m_password);
    m_passwordDisabled = platform::MakeLabel(pages[4], QStringLiteral("Password disabled"), {.PlainText = true});
    m_passwordDisabled->setObjectName(QStringLiteral("PasswordDisabledLabel"));
    passwordRow->addWidget(m_passwordDisabled);
    passwordRow->addStretch();
    layouts[4]->addLayout(passwordRow);
    layouts[4]->addWidget(
        platform::MakeLabel(pages[4], QStringLiteral("Password protected functions"), {.PlainText = true}));
    // Sits inside the edit field; showPasswordState shows it only while a stored password is set
    // and untouched.
    m_removePassword = m_password->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton),
                                             QLineEdit::TrailingPosition);
    m_removePassword->setObjectName(QStringLiteral("RemovePassword"));
    m_removePassword->setToolTip(QStringLiteral("Remove password"));
    connect(m_removePassword, &QAction::triggered, this, &TPSetup::RemovePassword);
    // textEdited reports typing but not setText, so only the user's own changes mark the password
    // as edited.
    connect(m_password, &QLineEdit::textEdited, this, &TPSetup::PasswordEditChange);

    // The table's order is the order of the boxes on a page. An entry that is not shown still gets
    // its control, hidden, so its value is filled and collected like the others.
    for (const auto &entry : ProgramOptionEntries()) {
        QVBoxLayout *layout = layoutFor(entry);
        QWidget *page = pages[entry.page - 1];
        const QString control = QString::fromLatin1(entry.control);
        // L24 is the one entry that becomes a pair of radio buttons instead of a check box. It is
        // not put in m_checks, so fillControls and collectControls treat it separately.
        if (control == QLatin1String("L24")) {
            // Radio buttons with the same parent exclude one another; a widget of their own keeps
            // this pair a closed group.
            auto *motor = new QWidget(page);
            auto *row = new QVBoxLayout(motor);
            row->setContentsMargins(0, 0, 0, 0);
            m_l24 = new QRadioButton(QString::fromLatin1(entry.caption), motor);
            m_l24->setObjectName(QStringLiteral("L24"));
            m_l25 = new QRadioButton(QStringLiteral("230V/460V (60Hz Motor)"), motor);
            m_l25->setObjectName(QStringLiteral("L25"));
            m_l25->setChecked(true);
            row->addWidget(m_l24);
            row->addWidget(m_l25);
            motor->setVisible(entry.shown);
            layout->addWidget(motor);
            continue;
        }
        auto *box = new QCheckBox(QString::fromLatin1(entry.caption), page);
        box->setObjectName(control);
        box->setVisible(entry.shown);
        layout->addWidget(box);
        m_checks[control] = box;
        if (control == QLatin1String("L15")) {
            box->setToolTip(QStringLiteral("Allow upgrading Pemtra Drive"));
            // clicked comes from the user and not from setChecked, so the service code is asked
            // for only on a real click.
            connect(box, &QCheckBox::clicked, this, &TPSetup::L15Click);
        }
    }

    // Page 1: the node count of a network scan (kept, not shown).
    auto *scanRow = new QWidget(pages[0]);
    auto *scanLayout = new QHBoxLayout(scanRow);
    scanLayout->setContentsMargins(0, 0, 0, 0);
    scanLayout->addWidget(
        platform::MakeLabel(scanRow, QStringLiteral("Maximum Number of Nodes to Scan:"), {.PlainText = true}));
    m_scanNode = new QLineEdit(scanRow);
    m_scanNode->setObjectName(QStringLiteral("SCANNODE"));
    // The pattern limits characters, not form: "1.-2" and an empty text both pass, which leaves it
    // to ScanNodeTextOnLeave to settle the final text.
    m_scanNode->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.\\-]*")), m_scanNode));
    connect(m_scanNode, &QLineEdit::editingFinished, this, &TPSetup::SCANNODEExit);
    scanLayout->addWidget(m_scanNode);
    // Hidden, yet still filled by fillControls and read by collectControls, so the stored count
    // passes through a save.
    scanRow->setVisible(false);
    layouts[0]->addWidget(scanRow);

    // Page 2: the update dialog's proxy page.
    auto *proxy = new QLabel(QStringLiteral("<a href=\"proxy\">Use Proxy Server</a>"), pages[1]);
    proxy->setObjectName(QStringLiteral("URL"));
    // The link needs rich text to be clickable. Its target "proxy" is only a placeholder, since
    // the handler ignores the argument.
    proxy->setTextFormat(Qt::RichText);
    proxy->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    proxy->setCursor(Qt::PointingHandCursor);
    connect(proxy, &QLabel::linkActivated, this, [this](const QString &) { ProxyLinkClick(); });
    layouts[1]->addWidget(proxy);

    layouts[3]->addWidget(sequence);
    layouts[3]->addWidget(reference);
    layouts[3]->addWidget(program);
    for (auto *layout : layouts) layout->addStretch();

    auto *buttons = new QHBoxLayout;
    auto *back = platform::MakeButton(this, QStringLiteral("BackStepButton"), QStringLiteral("&Page"),
                                      QStringLiteral("Go to previous page"));
    // The "&" in the caption gives the button Alt+A, the same as "&Accept", which is why the
    // shortcut is cleared further down. Setting the caption again later would bring it back.
    auto *next = platform::MakeButton(this, QStringLiteral("NextStepButton"), QStringLiteral("P&age"),
                                      QStringLiteral("Go to the next page"));
    auto *help =
        platform::MakeButton(this, QStringLiteral("HelpButton"), QStringLiteral("&Help"), QStringLiteral("Get Help!"));
    auto *ok = platform::MakeButton(this, QStringLiteral("CtrlOK"), QStringLiteral("&Accept"),
                                    QStringLiteral("Accept and save setup"));
    auto *cancel = platform::MakeButton(this, QStringLiteral("Cancel"), QStringLiteral("&Cancel"),
                                        QStringLiteral("Discard changes"));
    // The two "Page" buttons are told apart by their arrows.
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    next->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    // Puts the arrow behind the text, so that it points away from the caption.
    next->setLayoutDirection(Qt::RightToLeft);
    // Alt+A belongs to Accept: two buttons sharing it would each only take the
    // focus in turn, and neither would ever run.
    next->setShortcut(QKeySequence());
    buttons->addWidget(back);
    buttons->addWidget(next);
    buttons->addStretch();
    buttons->addWidget(help);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(back, &QPushButton::clicked, this, &TPSetup::BackStepButtonClick);
    connect(next, &QPushButton::clicked, this, &TPSetup::NextStepButtonClick);
    connect(help, &QPushButton::clicked, this, &TPSetup::HelpClick);
    connect(ok, &QPushButton::clicked, this, &TPSetup::SaveClick);
    connect(cancel, &QPushButton::clicked, this, &TPSetup::CancelClick);
}

// Restoring a minimised window also sends a show event, but a spontaneous one; refilling then
// would throw away what the user has entered so far.
void TPSetup::showEvent(QShowEvent *event)
{
    // Each showing starts from what is stored, so nothing cancelled survives.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TPSetup::FormShow()
{
    // Replaces the whole form, so password edits from a cancelled showing go with the old one.
    m_form = ShowProgramOptions(REGIST);
    fillControls(m_form);
    // Kept for SaveClick, which compares L1 with this state to see whether the user changed it.
    m_l1WhenShown = m_checks.at(QStringLiteral("L1"))->isChecked();
}

void TPSetup::fillControls(const ProgramOptionsForm &form)
{
    // Filling asks nothing: no handler runs, "Flash Mode" included.
    for (auto &[control, box] : m_checks) {
        QSignalBlocker block(box);
        box->setChecked(form.checked(control.toLatin1().constData()));
    }
    {
        QSignalBlocker block24(m_l24);
        QSignalBlocker block25(m_l25);
        (form.checked("L24") ? m_l24 : m_l25)->setChecked(true);
    }
    {
        // The field is blank even when a password is stored; showPasswordState announces that
        // through the placeholder instead.
        QSignalBlocker block(m_password);
        m_password->clear();
    }
    {
        QSignalBlocker block(m_scanNode);
        m_scanNode->setText(form.scanNodeText);
    }
    showPasswordState();
}

// Leaves the password out on purpose: PasswordEditChange and RemovePassword have already put it in
// the form, and reading the blank field here would look like a removal. L25 needs no entry because
// it is the opposite of L24.
void TPSetup::collectControls()
{
    for (const auto &[control, box] : m_checks) m_form.checks[control] = box->isChecked();
    m_form.checks[QStringLiteral("L24")] = m_l24->isChecked();
    m_form.scanNodeText = m_scanNode->text();
}

// Must run after every change to the form's password fields. With a stored password and no edit,
// the placeholder and the remove action appear; the first typed character sets passwordEdited and
// both vanish.
void TPSetup::showPasswordState()
{
    // The stored password is never shown; a set one is only announced.
    const bool untouchedAndSet = !m_form.passwordEdited && !m_form.storedPassword.isEmpty();
    m_password->setPlaceholderText(untouchedAndSet ? QStringLiteral("Password set") : QString());
    m_removePassword->setVisible(untouchedAndSet);
    m_passwordDisabled->setVisible(m_form.passwordDisabled());
}

// Takes the whole field at each edit. Typing something and deleting it again leaves an edited,
// empty password, the same form state that RemovePassword produces.
void TPSetup::PasswordEditChange()
{
    m_form.passwordEdited = true;
    m_form.passwordText = m_password->text();
    showPasswordState();
}

// Only the form changes here; the stored password stays in force until the dialog is accepted.
void TPSetup::RemovePassword()
{
    {
        QSignalBlocker block(m_password);
        m_password->clear();
    }
    m_form.passwordEdited = true;
    m_form.passwordText.clear();
    showPasswordState();
}

// The controls must be collected before the form is handed over. Afterwards L50 and the password
// state are taken back from the form, so the controls match what it then holds.
void TPSetup::SaveClick()
{
    collectControls();
    AcceptProgramOptions(REGIST, m_form);
    {
        QSignalBlocker block(m_checks.at(QStringLiteral("L50")));
        m_checks.at(QStringLiteral("L50"))->setChecked(m_form.checked("L50"));
    }
    {
        QSignalBlocker block(m_password);
        m_password->clear();
    }
    showPasswordState();

    // AcceptProgramOptions has already run, so answering No only skips the drive selection and the
    // dialog still closes as accepted. On Yes the command runs while this dialog is still open.
    if (m_checks.at(QStringLiteral("L1"))->isChecked() != m_l1WhenShown) {
        const auto answer = platform::showMessage(
            platform::MessageIcon::Warning,
            QStringLiteral("Standard software setup has been changed, to activate this function select drive model. "
                           "Proceed?"),
            platform::ButtonYes | platform::ButtonNo);
        if (answer == platform::ModalResult::Yes) RunMainCommand(MainCommand::ControllerSelection);
    }
    accept();
}

void TPSetup::CancelClick() { reject(); }

void TPSetup::HelpClick()
{
    GetHelp(QStringLiteral("Program_Setup"));
}

// Adding count before subtracting keeps the remainder from going negative: from page 0 of 5, (0 +
// 5 - 1) % 5 gives 4, the last page.
void TPSetup::BackStepButtonClick()
{
    const int count = m_tabs->count();
    m_tabs->setCurrentIndex((m_tabs->currentIndex() + count - 1) % count);
}

// Wraps at the end: from index 4 of 5, (4 + 1) % 5 gives 0.
void TPSetup::NextStepButtonClick() { m_tabs->setCurrentIndex((m_tabs->currentIndex() + 1) % m_tabs->count()); }

// By the time this runs the box is already checked, so a refused or cancelled code has to uncheck
// it again. Switching the option off needs no code.
void TPSetup::L15Click(bool checked)
{
    if (!checked) return;
    ShowServiceCodeDialog();
    if (DialogResults.PasswordAccepted) return;
    QCheckBox *box = m_checks.at(QStringLiteral("L15"));
    QSignalBlocker block(box);
    box->setChecked(false);
}

void TPSetup::SCANNODEExit()
{
    const QString text = ScanNodeTextOnLeave(m_scanNode->text());
    // Rewriting an unchanged text would needlessly move the cursor and drop the undo history.
    if (text == m_scanNode->text()) return;
    QSignalBlocker block(m_scanNode);
    m_scanNode->setText(text);
}

// Does nothing when no update dialog is registered. Otherwise L50 is set again from the update
// dialog, whose notification setting may differ from the box by then; the form picks it up only
// when SaveClick collects the controls.
void TPSetup::ProxyLinkClick()
{
    UpdateDialogView *updateDialog = RegisteredUpdateDialogView();
    if (!updateDialog) return;
    updateDialog->ShowProxySettingDialog();
    QCheckBox *box = m_checks.at(QStringLiteral("L50"));
    QSignalBlocker block(box);
    box->setChecked(updateDialog->UpdateNotification());
}

} // namespace pemtra
