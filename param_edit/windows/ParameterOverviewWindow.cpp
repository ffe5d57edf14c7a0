/*
 * Shows the drive parameters in a grid, nested under collapsible groups, and opens the editors and
 * reports from there. The rows come from the shared OverviewModel through a proxy that filters and
 * sorts them, and each fill or change of the visible rows makes the window renew its labels,
 * widths and header spans. A click records the parameter in OverviewSelectedParameter, which the
 * edit button reads. Editing runs modally; afterwards a short timer refreshes the overview if the
 * edit marked it stale. Print, preview, export and mail all take this window as their report
 * source.
 */
#include "param_edit/windows/ParameterOverviewWindow.h"

#include "drive_model/ProjectInformation.h"
#include "param_edit/ParamEditState.h"
#include "param_edit/windows/GroupEditorWindow.h"
#include "param_edit/windows/ParameterReport.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptionsStore.h"
#include "platform/Waits.h"
#include "platform/windows/BusyIndicator.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/WindowFit.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <optional>
#include <set>

namespace pemtra {

TPRMVIEW1 *PRMVIEW1 = nullptr;

// Nests the rows under their group headers: a collapsed group shows its
// header only, and sorting orders the parameters within each group while the
// groups keep the order of the fill.
class OverviewGroupProxy : public QSortFilterProxyModel {
public:
    explicit OverviewGroupProxy(QObject *parent) : QSortFilterProxyModel(parent)
    {
        // The proxy does not own this model; the labels and column widths are read from the same
        // one. Clearing the open groups before the reset rather than after it means the filter
        // finds none open when it goes through the new rows.
        setSourceModel(&OverviewModel());
        // A rebuilt grid starts with every group collapsed.
        connect(&OverviewModel(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_expanded.clear(); });
    }

    bool expanded(int group) const { return m_expanded.count(group) > 0; }
    // Refilters only on a real change. The filter run then inserts or removes the group's rows,
    // and those signals make the window place the header spans again.
    void setExpanded(int group, bool expanded)
    {
        if (this->expanded(group) == expanded) return;
        if (expanded)
            m_expanded.insert(group);
        else
            m_expanded.erase(group);
        invalidateFilter();
    }

    // Takes source and proxy indexes alike, because data() below passes this role through
    // unchanged; the same holds for groupOf.
    static bool isHeader(const QModelIndex &index)
    {
        return index.data(ParameterOverviewModel::GroupHeaderRole).toBool();
    }
    static int groupOf(const QModelIndex &index) { return index.data(ParameterOverviewModel::GroupRole).toInt(); }

    // The sign before a group's name depends on the open groups, which only the proxy knows, so
    // the header text is composed here and not in the source model. A closed group named "Motor"
    // reads "+ Motor", an open one "- Motor". Other cells and roles go to the base class.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const bool shown = role == Qt::DisplayRole || role == Qt::FontRole;
        if (shown && index.column() == ParameterOverviewModel::Title && isHeader(index)) {
            if (role == Qt::DisplayRole)
                return (expanded(groupOf(index)) ? QStringLiteral("- ") : QStringLiteral("+ ")) +
                       index.data(ParameterOverviewModel::GroupNameRole).toString();
            if (role == Qt::FontRole) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
        }
        return QSortFilterProxyModel::data(index, role);
    }

protected:
    // The row number is the source model's, so the index must come from there too. Headers pass
    // whatever their group's state, otherwise a closed group would leave nothing to click to open
    // it again.
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override
    {
        const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
        return isHeader(index) || expanded(groupOf(index));
    }

    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        // The view turns the comparison round for a descending sort; the
        // groups and their headers must keep their places all the same.
        const bool descending = sortOrder() == Qt::DescendingOrder;
        // Compares by group first, then header before parameters, then cell content, then fill
        // order. For a descending sort the first two tests are reversed to cancel the view's own
        // reversal: with groups 2 and 3 the view asks whether 3 is less than 2, gets true here,
        // and so still puts 2 first.
        const int leftGroup = groupOf(left);
        const int rightGroup = groupOf(right);
        if (leftGroup != rightGroup) return descending ? leftGroup > rightGroup : leftGroup < rightGroup;
        const bool leftHeader = isHeader(left);
        const bool rightHeader = isHeader(right);
        if (leftHeader != rightHeader) return descending ? rightHeader : leftHeader;
        const QString a = left.data().toString();
        const QString b = right.data().toString();
        bool aNumber = false;
        bool bNumber = false;
        const double x = a.toDouble(&aNumber);
        const double y = b.toDouble(&bNumber);
        // Two numbers compare by value, so "9" comes before "10", which as text would be the other
        // way round. Equal values in different spelling, such as "1" and "1.0", and pairs with
        // just one number go on to the text comparison.
        if (aNumber && bNumber && x != y) return x < y;
        const int order = QString::compare(a, b, Qt::CaseInsensitive);
        if (order != 0) return order < 0;
        // These are source indexes, so equal cells fall back to the order of the fill, and two
        // different rows never compare as equal.
        return left.row() < right.row();
    }

private:
    // The groups now open, by group number; empty means that all are collapsed.
    std::set<int> m_expanded;
};

namespace {

// The columns' widths at the start, by ParameterOverviewModel::Column. The
// two info columns widen to their widest text at each fill; the others hold
// texts of a known length.
constexpr std::array<int, ParameterOverviewModel::ColumnCount> ColumnWidths = {360, 110, 110, 60, 220, 220, 40};

bool IsInfoColumn(int column)
{
    return column == ParameterOverviewModel::Description || column == ParameterOverviewModel::Description2;
}

// Gives nullptr for a code without a caption, which Panel2_Comments takes as a sign to keep the
// present title.
const char *OverviewCaptionText(int code)
{
    switch (code) {
    case OverviewCaption::ProgramMemory: return "Active Parameters: Program Memory";
    case OverviewCaption::DriveMemory: return "Active Parameters: Drive Memory";
    case OverviewCaption::Differences: return "Differences between Pemtra Parameters and Program Parameters";
    case OverviewCaption::Modified: return "Modified Parameters: Program Memory";
    case OverviewCaption::SearchResults: return "Search results";
    default: return nullptr;
    }
}

// Created empty; FormShow fills in the project name and ShowFillLabels the others.
QLabel *OverviewValueLabel(QWidget *parent, const char *name)
{
    return platform::MakeLabel(parent, QString(), {.Name = QString::fromLatin1(name), .PlainText = true});
}

} // namespace

// ---------------------------------------------------------------- the grid

OverviewTableView::OverviewTableView(QWidget *parent) : QTableView(parent) {}

// Typing jumps to a group by the start of its name. Keys that follow each other within the
// system's input interval build up a prefix: "m" and then a quick "o" look for "mo", while "o"
// after a pause starts afresh. Without a match the current row stays where it is.
void OverviewTableView::keyboardSearch(const QString &search)
{
    if (search.isEmpty()) return;
    const bool goingOn = m_lastTyped.isValid() && m_lastTyped.elapsed() < QApplication::keyboardInputInterval();
    m_typed = goingOn ? m_typed + search : search;
    // Restarted at each key, so the interval is measured from the previous key and not from the
    // first one.
    m_lastTyped.start();
    QAbstractItemModel *rows = model();
    if (!rows) return;
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QModelIndex index = rows->index(row, ParameterOverviewModel::Title);
        if (!OverviewGroupProxy::isHeader(index)) continue;
        // Matches the bare name from GroupNameRole, since the displayed text begins with the plus
        // or minus sign.
        if (!index.data(ParameterOverviewModel::GroupNameRole).toString().startsWith(m_typed, Qt::CaseInsensitive))
            continue;
        setCurrentIndex(index);
        scrollTo(index);
        return;
    }
}

QString OverviewTableView::SelectedRowsText() const
{
    // The selection model promises no row order, so the rows are sorted to be copied as they stand
    // in the grid. Without a selection the result is an empty string.
    QModelIndexList selected = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex &first : selected) {
        // A header contributes its group's name alone, without the sign and without tabs for the
        // columns it spans.
        if (OverviewGroupProxy::isHeader(first)) {
            lines << first.data(ParameterOverviewModel::GroupNameRole).toString();
            continue;
        }
        QStringList fields;
        // Hidden columns are left out, so the copied text has the columns the user sees: the
        // parameter number is missing, and the second drive's columns appear only in a comparison.
        for (int column = 0; column < model()->columnCount(); ++column)
            if (!isColumnHidden(column)) fields << model()->index(first.row(), column).data().toString();
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

void OverviewTableView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(SelectedRowsText());
        return;
    }
    // A dynamic_cast because the proxy class has no Q_OBJECT, which qobject_cast would need. Plus
    // and minus act on the current row's group, whether that row is the header or a parameter, and
    // must be caught before the base class, which would pass them to keyboardSearch as typed text.
    auto *proxy = dynamic_cast<OverviewGroupProxy *>(model());
    const QModelIndex current = currentIndex();
    if (proxy && current.isValid() && (event->text() == QLatin1String("+") || event->text() == QLatin1String("-"))) {
        proxy->setExpanded(OverviewGroupProxy::groupOf(current), event->text() == QLatin1String("+"));
        return;
    }
    QTableView::keyPressEvent(event);
}

// ---------------------------------------------------------------- the window

TPRMVIEW1::TPRMVIEW1(QWidget *parent)
    : QDialog(parent), ReportSource(ParameterReportTemplateName, ParameterReportSubject), REGIST(kSetupRegistryPath),
      m_mainWindow(parent)
{
    setObjectName(QStringLiteral("PRMVIEW1"));
    setWindowTitle(QStringLiteral("Parameter Overview"));
    setModal(true);

    m_projectName = OverviewValueLabel(this, "PROJECTNAMELABEL");
    m_drvt = OverviewValueLabel(this, "DRVT");
    m_drvsoft = OverviewValueLabel(this, "DRVSOFT");
    m_drvt2 = OverviewValueLabel(this, "DRVT2");
    m_drvsoft2 = OverviewValueLabel(this, "DRVSOFT2");
    m_drive2Label = platform::MakeLabel(this, QStringLiteral("Drive Type / Model:"), {.Name = QStringLiteral("Drive2Label")});
    m_drive2LabelSoft = platform::MakeLabel(this, QStringLiteral("Software / Firmware Version:"),
                                            {.Name = QStringLiteral("Drive2LabelSoft")});
    m_drive2CompLabel = platform::MakeLabel(this, QStringLiteral("Drive Comparison"),
                                            {.Name = QStringLiteral("DRIVE2COMPLABEL")});
    m_footerInfo = OverviewValueLabel(this, "FooterInfo");
    m_creatingOverview = platform::MakeLabel(this, QStringLiteral("Please wait...."),
                                             {.Name = QStringLiteral("Creating_overview")});
    // Appears while an editor is being built, when OpenEditor hands it to the busy indicator.
    m_creatingOverview->hide();

    m_proxy = new OverviewGroupProxy(this);
    m_grid = new OverviewTableView(this);
    m_grid->setObjectName(QStringLiteral("PRMGRID"));
    m_grid->setToolTip(QStringLiteral("Double click to edit parameter"));
    // The model goes in before the header is set up: the sections that are sized and hidden below
    // exist only once the view has columns.
    m_grid->setModel(m_proxy);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->hide();
    // Fixed row heights: measuring every row's text would make each fill slow.
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView *columns = m_grid->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(true);
    for (int column = 0; column < ParameterOverviewModel::ColumnCount; ++column)
        columns->resizeSection(column, ColumnWidths[static_cast<size_t>(column)]);
    // The fill's order until a column header is clicked; a third click returns to it.
    columns->setSortIndicatorClearable(true);
    columns->setSortIndicator(-1, Qt::AscendingOrder);
    m_grid->setSortingEnabled(true);
    m_grid->setColumnHidden(ParameterOverviewModel::PRMNUM, true);
    platform::FitColumnsToBoldCaptions(columns);

    m_reportSelection = new QTabWidget(this);
    m_reportSelection->setObjectName(QStringLiteral("ReportSelection"));
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("OverviewPage"));
    m_single = new QRadioButton(QStringLiteral("Single Parameter"), page);
    m_single->setObjectName(QStringLiteral("S1"));
    m_single->setToolTip(QStringLiteral("Only show selected parameter not the entire parameter group"));
    m_group = new QRadioButton(QStringLiteral("Parameter Group"), page);
    m_group->setObjectName(QStringLiteral("S2"));
    m_group->setToolTip(QStringLiteral("Show all parameters in group of which the selected parameter is part of"));
    // A first choice only; FormShow replaces it with the stored one.
    m_single->setChecked(true);
    QPushButton *help = platform::MakeButton(page, QStringLiteral("HelpButton"), QStringLiteral("&Help"));
    QPushButton *edit = platform::MakeButton(page, QStringLiteral("Edit_Parameter"), QStringLiteral("&Edit Parameter"),
                                             QStringLiteral("Edit selected parameter"));
    QPushButton *close = platform::MakeButton(page, QStringLiteral("CloseButton"), QStringLiteral("Close"));
    PrintButton = platform::MakeButton(page, QStringLiteral("PrintButton"), QStringLiteral("&Print"),
                                       QStringLiteral("Print parameter overview"));
    PreviewButton = platform::MakeButton(page, QStringLiteral("PreviewButton"), QStringLiteral("&Preview"),
                                         QStringLiteral("Preview parameter overview before printing"));
    auto *pageRow = new QHBoxLayout;
    pageRow->addWidget(PrintButton);
    pageRow->addWidget(PreviewButton);
    pageRow->addWidget(help);
    pageRow->addWidget(edit);
    pageRow->addWidget(m_single);
    pageRow->addWidget(m_group);
    pageRow->addStretch(1);
    pageRow->addWidget(close);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(
        platform::MakeLabel(page, QStringLiteral("Click Preview to review parameter print-out."), {.PlainText = true}));
    pageLayout->addLayout(pageRow);
    m_reportSelection->addTab(page, QStringLiteral("Overview"));
    m_reportSelection->addTab(BuildExportPage(), QStringLiteral("Export"));
    m_reportSelection->addTab(BuildMailPage(), QStringLiteral("E-Mail"));
    // The e-mail page needs the room of its message.
    const auto fitPages = [this](int page) { m_reportSelection->setFixedHeight(page == 2 ? 289 : 121); };
    // The first page is already current, so no currentChanged arrives for it and its height is set
    // by hand.
    fitPages(0);
    connect(m_reportSelection, &QTabWidget::currentChanged, this, fitPages);
    // Must come before the layout is put together, because setMenuBar below takes the menu bar
    // created here.
    BuildMenus();

    auto *drives = new QGridLayout;
    drives->addWidget(platform::MakeLabel(this, QStringLiteral("Project:")), 0, 0);
    drives->addWidget(m_projectName, 0, 1);
    drives->addWidget(platform::MakeLabel(this, QStringLiteral("Drive Type / Model:")), 1, 0);
    drives->addWidget(m_drvt, 1, 1);
    drives->addWidget(platform::MakeLabel(this, QStringLiteral("Software / Firmware Version:")), 2, 0);
    drives->addWidget(m_drvsoft, 2, 1);
    drives->addWidget(m_drive2CompLabel, 0, 2, 1, 2);
    drives->addWidget(m_drive2Label, 1, 2);
    drives->addWidget(m_drvt2, 1, 3);
    drives->addWidget(m_drive2LabelSoft, 2, 2);
    drives->addWidget(m_drvsoft2, 2, 3);
    drives->setColumnStretch(1, 1);
    drives->setColumnStretch(3, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu1);
    layout->addLayout(drives);
    layout->addWidget(m_creatingOverview);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_footerInfo);
    layout->addWidget(m_reportSelection);
    resize(1000, 700);

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setSingleShot(true);
    // Started by EditParameter once the editor has closed; the refresh then runs from the event
    // loop and not inside the click that opened the editor.
    m_timer1->setInterval(10);
    // The refresh may tell things in boxes, so never inside a request's wait.
    auto *refresh = new TurnOutsideRequests(this, [this] { Timer1Timer(); });
    connect(m_timer1, &QTimer::timeout, refresh, &TurnOutsideRequests::run);

    connect(m_grid, &QAbstractItemView::clicked, this, &TPRMVIEW1::ParameterCellClick);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &TPRMVIEW1::ParameterCellDblClick);
    connect(edit, &QPushButton::clicked, this, &TPRMVIEW1::Edit_ParameterClick);
    connect(help, &QPushButton::clicked, this,
            [] { GetHelp(QString::fromLatin1(HelpTopic::ParametersOperations)); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(PrintButton, &QPushButton::clicked, this, &TPRMVIEW1::PrintClick);
    connect(PreviewButton, &QPushButton::clicked, this, &TPRMVIEW1::PreviewButtonClick);
    // Header rows span the grid wherever filtering or sorting puts them.
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &TPRMVIEW1::SpanGroupHeaders);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &TPRMVIEW1::SpanGroupHeaders);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &TPRMVIEW1::SpanGroupHeaders);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, &TPRMVIEW1::SpanGroupHeaders);
    connect(&OverviewModel(), &ParameterOverviewModel::filled, this, &TPRMVIEW1::ShowFillLabels);

    // The model may have been filled before this window existed, and the signals connected above
    // do not come for that, so the present state is taken over once by hand.
    ShowFillLabels();
    SpanGroupHeaders();
    // Comes last, when all controls exist. The destructor registers nullptr in its place, so that
    // no pointer to a destroyed window is left registered.
    RegisterOverviewWindow(this);
}

TPRMVIEW1::~TPRMVIEW1() { RegisterOverviewWindow(nullptr); }

QWidget *TPRMVIEW1::BuildExportPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("ExportPage"));
    auto *row = new QHBoxLayout;
    // The buttons come from the shared factory, which gets this window as the source of the report
    // to export.
    for (const auto &[format, button] : platform::MakeReportExportButtons(page, *this)) row->addWidget(button);
    row->addStretch(1);
    QPushButton *close = platform::MakeButton(page, QStringLiteral("CloseExport"), QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(platform::MakeLabel(page, QStringLiteral("Select export format to export parameter overview."),
                                          {.PlainText = true}));
    layout->addLayout(row);
    return page;
}

// The entry fields, the status label and the button are kept in members because CreateMailClick
// passes them together to the mailing routine. The returned page has no parent yet; addTab in the
// constructor gives it one, and with it an owner.
QWidget *TPRMVIEW1::BuildMailPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("MailPage"));
    Addr = platform::MakeEdit(page, QStringLiteral("Addr"));
    SUBJECT = platform::MakeEdit(page, QStringLiteral("SUBJECT"));
    Memo1 = new QPlainTextEdit(page);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    MAILSTAT = platform::MakeLabel(page, QStringLiteral("-"), {.Name = QStringLiteral("MAILSTAT"), .PlainText = true});
    CreateMail = platform::MakeButton(page, QStringLiteral("CreateMail"), QStringLiteral("Create &E-Mail"));
    connect(CreateMail, &QPushButton::clicked, this, &TPRMVIEW1::CreateMailClick);
    auto *grid = new QGridLayout(page);
    grid->addWidget(platform::MakeLabel(page, QStringLiteral("To:"), {.Buddy = Addr}), 0, 0);
    grid->addWidget(Addr, 0, 1);
    grid->addWidget(platform::MakeLabel(page, QStringLiteral("Subject:"), {.Buddy = SUBJECT}), 1, 0);
    grid->addWidget(SUBJECT, 1, 1);
    grid->addWidget(platform::MakeLabel(page, QStringLiteral("Message:"), {.Buddy = Memo1}), 2, 0, Qt::AlignTop);
    grid->addWidget(Memo1, 2, 1);
    grid->addWidget(platform::MakeLabel(page, QStringLiteral("Status:"), {.PlainText = true}), 3, 0);
    grid->addWidget(MAILSTAT, 3, 1);
    grid->addWidget(platform::MakeLabel(
                        page,
                        QStringLiteral("Click on create e-mail to send parameter overview as a PDF attachment to recipient."),
                        {.WordWrap = true, .PlainText = true}),
                    4, 0, 1, 2);
    grid->addWidget(CreateMail, 5, 1, Qt::AlignLeft);
    return page;
}

void TPRMVIEW1::BuildMenus()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    QMenu *file = MainMenu1->addMenu(QStringLiteral("&File"));
    auto addItem = [file](const char *name, const QString &caption) { return platform::MakeMenuItem(file, name, caption); };
    Print1 = addItem("Print1", QStringLiteral("Print..."));
    Print1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    PrintPreview1 = addItem("PrintPreview1", QStringLiteral("Print preview"));
    file->addSeparator();
    Export1 = addItem("Export1", QStringLiteral("&Export"));
    EMail1 = addItem("EMail1", QStringLiteral("E-&Mail"));
    file->addSeparator();
    Exit1 = addItem("Exit1", QStringLiteral("E&xit"));
    connect(Print1, &QAction::triggered, this, &TPRMVIEW1::PrintClick);
    connect(PrintPreview1, &QAction::triggered, this, &TPRMVIEW1::PreviewButtonClick);
    // The tab numbers follow the order of the addTab calls in the constructor: 0 overview, 1
    // export, 2 e-mail. These two menu items merely turn to the page; exporting or mailing starts
    // from the buttons there.
    connect(Export1, &QAction::triggered, this, [this] { m_reportSelection->setCurrentIndex(1); });
    connect(EMail1, &QAction::triggered, this, [this] { m_reportSelection->setCurrentIndex(2); });
    connect(Exit1, &QAction::triggered, this, &QDialog::reject);
}

void TPRMVIEW1::PrintClick() { platform::PrintReportOf(*this); }

void TPRMVIEW1::PreviewButtonClick() { platform::PreviewReportOf(*this); }

void TPRMVIEW1::ExportClick(platform::ReportFormat format) { platform::ExportReportOf(*this, format); }

void TPRMVIEW1::CreateMailClick()
{
    platform::MailReportOf(*this, {Addr, SUBJECT, Memo1, MAILSTAT, CreateMail});
}

// Worked out at each call from the present overview mode and pump mode, so a report made after
// another fill gets the template that goes with it. ReportContents likewise reads the current
// input afresh.
QString TPRMVIEW1::ReportTemplateName() const
{
    return ParameterReportTemplate(ParameterViewState.OverviewMode, CurrentParameterReportInput().PumpMode);
}

platform::ReportFill TPRMVIEW1::ReportContents() const { return ParameterReportFill(CurrentParameterReportInput()); }

QWidget *TPRMVIEW1::ReportOwner() const { return window(); }

void TPRMVIEW1::Panel2_Comments(int code)
{
    if (const char *caption = OverviewCaptionText(code)) setWindowTitle(QString::fromLatin1(caption));
}

bool TPRMVIEW1::GroupExpanded(int group) const { return m_proxy->expanded(group); }

void TPRMVIEW1::SetGroupExpanded(int group, bool expanded) { m_proxy->setExpanded(group, expanded); }

// Runs at each fill and once from the constructor. The second drive's labels and columns follow
// the Comparison flag together, so a plain overview after a comparison hides them again.
void TPRMVIEW1::ShowFillLabels()
{
    const OverviewLabels &labels = OverviewModel().labels();
    m_drvt->setText(labels.DRVT);
    m_drvsoft->setText(labels.DRVSOFT);
    m_drvt2->setText(labels.DRVT2);
    m_drvsoft2->setText(labels.DRVSOFT2);
    m_footerInfo->setText(labels.FooterInfo);
    for (QWidget *control : {static_cast<QWidget *>(m_drvt2), static_cast<QWidget *>(m_drvsoft2),
                             static_cast<QWidget *>(m_drive2Label), static_cast<QWidget *>(m_drive2LabelSoft),
                             static_cast<QWidget *>(m_drive2CompLabel)})
        control->setVisible(labels.Comparison);
    m_grid->setColumnHidden(ParameterOverviewModel::DriveSetting, !labels.Comparison);
    m_grid->setColumnHidden(ParameterOverviewModel::Description2, !labels.Comparison);
    // New texts may need another width, so a fill replaces what the user dragged these two columns
    // to; the other columns keep their widths.
    for (const int column : {ParameterOverviewModel::Description, ParameterOverviewModel::Description2})
        m_grid->horizontalHeader()->resizeSection(column, ColumnWidth(column));
}

// The start width is the lower limit. With a start of 220 and a margin of 3, a widest text of 300
// gives 306, while one of 200 would need 206 and leaves the column at 220.
int TPRMVIEW1::ColumnWidth(int column) const
{
    const auto start = ColumnWidths[static_cast<size_t>(column)];
    if (!IsInfoColumn(column)) return start;
    const QFontMetrics metrics(m_grid->font());
    int widest = 0;
    // Goes through the source model's rows, so collapsed groups are measured too and opening one
    // later needs no wider column.
    for (const OverviewGridRow &row : OverviewModel().rows()) {
        if (row.Prmnum == 0) continue;  // a group's heading spans the grid
        const QString &text = column == ParameterOverviewModel::Description ? row.Texts.Info : row.Texts.Info2;
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    // Item views keep this margin on both sides of a cell's text; without it the widest text would
    // be cut short with an ellipsis.
    const int margin = m_grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_grid) + 1;
    return std::max(start, widest + 2 * margin);
}

// Spans belong to row numbers and not to the headers themselves, so they are cleared and set again
// after each change. If the first group opens with 5 parameters, the second header moves from row
// 1 to row 6.
void TPRMVIEW1::SpanGroupHeaders()
{
    m_grid->clearSpans();
    for (int row = 0; row < m_proxy->rowCount(); ++row)
        if (OverviewGroupProxy::isHeader(m_proxy->index(row, 0)))
            m_grid->setSpan(row, 0, 1, ParameterOverviewModel::ColumnCount);
}

void TPRMVIEW1::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for instance on restoring a minimized
    // window. Running FormShow for those would throw away the user's page, size and choice of
    // editor.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TPRMVIEW1::FormShow()
{
    m_projectName->setText(ProjectInfo.ProjectName);
    m_reportSelection->setCurrentIndex(0);
    FitToMainWindow();
    // Without a stored value the single-parameter editor is the choice.
    const bool single = REGIST.ReadBool(QStringLiteral("PRG"), QStringLiteral("OVERVIEW"), true);
    m_single->setChecked(single);
    // Qt refuses to uncheck the checked button of an exclusive set, so for a stored false the line
    // above has no effect by itself; checking this button is what switches the other one off.
    m_group->setChecked(!single);
}

// Starts from the main window's size, or its own without a parent, and widens it to show all
// columns. The limits are applied in turn, the last one winning: a main window of 900 by 600,
// columns needing 1100 and room for 1024 by 740 give 1024 by 600, unless the minimum size is
// larger.
void TPRMVIEW1::FitToMainWindow()
{
    QSize size = m_mainWindow ? m_mainWindow->size() : this->size();
    size.setWidth(std::max(size.width(), WidthForAllColumns()));
    resize(size.boundedTo(platform::WindowRoom(this)).expandedTo(minimumSizeHint()));
}

int TPRMVIEW1::WidthForAllColumns()
{
    // Brings the geometry up to date first; before the first show the widths subtracted below
    // would otherwise not yet reflect the layout.
    layout()->activate();
    const QHeaderView *columns = m_grid->horizontalHeader();
    // Stays -1 if all columns are hidden, and the summing loop below then adds nothing.
    int last = -1;
    for (int column = 0; column < columns->count(); ++column)
        if (!columns->isSectionHidden(column)) last = column;
    // The grid takes what the window leaves it, and scrolls its rows; the
    // last column shown is stretched to the grid's edge, so it counts at its
    // own width.
    int need = width() - m_grid->width() + 2 * m_grid->frameWidth() +
               m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_grid);
    // With a window of 1000, a grid of 976, a frame of 1 and a scroll bar of 16, the surroundings
    // take 24 + 2 + 16 = 42; shown columns of 360, 110, 110 and 220 bring the result to 842.
    for (int column = 0; column <= last; ++column)
        if (!columns->isSectionHidden(column))
            need += column == last ? ColumnWidth(column) : columns->sectionSize(column);
    return need;
}

// Close, Exit, Escape and the title bar's close button all end here by way of reject, so the
// closing work is done once for every one of them.
void TPRMVIEW1::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TPRMVIEW1::FormClose()
{
    // Forgets the selection, so the next showing starts without one; Edit_ParameterClick takes 0
    // and below as none.
    OverviewSelectedParameter = -1;
    REGIST.WriteBool(QStringLiteral("PRG"), QStringLiteral("OVERVIEW"), m_single->isChecked());
}

// A click on a header opens or closes its group and leaves the selected parameter alone. On
// another row the selection is cleared first, so a row without a positive number ends with none
// selected.
void TPRMVIEW1::ParameterCellClick(const QModelIndex &index)
{
    if (!index.isValid()) return;
    if (OverviewGroupProxy::isHeader(index)) {
        const int group = OverviewGroupProxy::groupOf(index);
        m_proxy->setExpanded(group, !m_proxy->expanded(group));
        return;
    }
    OverviewSelectedParameter = -1;
    const int prmnum = index.data(ParameterOverviewModel::PrmnumRole).toInt();
    if (prmnum > 0) OverviewSelectedParameter = prmnum;
}

// The radio buttons decide here between the single and the group editor. Headers are ignored, as
// their clicks are dealt with in ParameterCellClick.
void TPRMVIEW1::ParameterCellDblClick(const QModelIndex &index)
{
    if (!index.isValid() || OverviewGroupProxy::isHeader(index)) return;
    const int prmnum = index.data(ParameterOverviewModel::PrmnumRole).toInt();
    if (prmnum > 0) EditParameter(prmnum, m_single->isChecked(), true);
}

void TPRMVIEW1::Edit_ParameterClick()
{
    if (OverviewSelectedParameter <= 0) {
        platform::showMessage(platform::MessageIcon::None, QStringLiteral("Please select parameter."));
        return;
    }
    // Opens the group editor without the wait text, whatever the radio buttons say.
    EditParameter(OverviewSelectedParameter, false, false);
}

void TPRMVIEW1::EditParameter(int index, bool single, bool showWait)
{
    // Cleared before the editor opens, so that a true value found by Timer1Timer was set during or
    // after this edit.
    ParameterViewState.OverviewStale = false;
    m_waitWhileBuilding = showWait;
    OpenEditor(index, single);
    m_waitWhileBuilding = false;
    // OpenEditor returns only when the modal editor has closed, so the timer starts after the
    // editing. If there was no editor to open, the timer still runs but finds nothing stale.
    m_timer1->start();
}

void TPRMVIEW1::OpenEditor(int index, bool single)
{
    TGroupPRM *editor = single ? GroupPRM2 : GroupPRM;
    if (!editor) return;
    {
        // Lives in a scope of its own, so the wait display covers the filling and is gone before
        // exec starts the modal editing.
        std::optional<platform::BusyIndicator> busy;
        if (m_waitWhileBuilding) busy.emplace(this, m_creatingOverview, m_creatingOverview->text());
        editor->FillControls(index, !single);
        // Has to follow FillControls, which builds the tabs. The single editor starts at its first
        // tab, the group editor at the one held in ParameterViewState.
        editor->ParameterTabs->setCurrentIndex(single ? 0 : ParameterViewState.GroupEditorTab);
    }
    editor->exec();
}

void TPRMVIEW1::Timer1Timer()
{
    m_timer1->stop();
    // Without a stale mark the grid stays untouched, which keeps the open groups open; a reset of
    // the model would collapse them all.
    if (!ParameterViewState.OverviewStale) return;
    // Declared before the refresh and destroyed on return, so the busy state lasts for the whole
    // refresh.
    const platform::BusyIndicator busy(this, nullptr, QString());
    RefreshOverviewAfterEdit();
}

} // namespace pemtra
