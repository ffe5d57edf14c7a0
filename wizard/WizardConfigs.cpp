/*
 * Builds the three wizard configurations from constant tables and hands each out by reference. The
 * field tables are joined one after another, and that sequence is the transfer order the engine
 * follows, so moving a row or a table changes when a parameter is loaded and stored. The contactor
 * and network versions start as copies of the single-pump one and replace what differs, so a
 * change to the base reaches them unless they override it. The binder ranges decide which table
 * numbers are accepted while binding, and the lookups near the end serve the engine by control
 * name and by group.
 */
#include "wizard/WizardConfigs.h"

namespace pemtra {

namespace {

constexpr auto E = WizardFieldKind::Edit;
constexpr auto L = WizardFieldKind::List;

// The compile-time form of a WizardField. The parameter text must be letter, digit, dash and
// number, as in "P1-01", because AppendFields picks it apart by position.
struct FieldRow {
    const char *parameter;
    WizardFieldKind kind;
    int page;
    bool shown;
};

// The single-pump wizard's transfer order; the P3 block is where the network
// wizard puts its P9 block.
constexpr FieldRow HeadRows[] = {
    {"P1-01", L, 0, false}, {"P1-02", L, 4, true},  {"P1-03", E, 4, true},  {"P1-04", E, 5, true},
    {"P1-05", E, 5, true},  {"P1-06", E, 6, true},  {"P1-07", E, 7, true},  {"P1-08", E, 7, true},
    {"P1-09", E, 7, true},  {"P1-10", E, 7, true},  {"P1-11", E, 7, false}, {"P1-12", E, 7, false},
    {"P1-15", L, 11, true}, {"P2-01", L, 6, false}, {"P2-02", E, 6, true},  {"P2-03", E, 6, true},
    {"P2-06", E, 7, false}, {"P2-07", E, 7, false}, {"P2-08", L, 7, false}, {"P2-09", E, 7, false},
    {"P2-10", E, 7, false},
};

// Used by the single-pump and the contactor wizard alike. The single-pump wizard skips page 10 but
// still transfers these parameters.
constexpr FieldRow ContactorMultiplexRows[] = {
    {"P3-01", L, 10, true}, {"P3-02", E, 10, true}, {"P3-03", E, 10, true}, {"P3-04", E, 10, true},
    {"P3-05", E, 10, true}, {"P3-06", E, 10, true}, {"P3-09", E, 10, true}, {"P3-10", E, 10, true},
    {"P3-11", E, 10, true},
};

// Takes the place of the P3 rows in the network wizard. P9-25 is hidden because the engine fills
// it from the chosen number of pump systems.
constexpr FieldRow NetworkMultiplexRows[] = {
    {"P9-01", L, 10, true}, {"P9-02", L, 10, false}, {"P9-03", E, 10, true}, {"P9-04", L, 10, true},
    {"P9-05", L, 10, true}, {"P9-06", E, 10, true},  {"P9-07", E, 10, true}, {"P9-08", L, 10, true},
    {"P9-09", E, 10, true}, {"P9-10", E, 10, true},  {"P9-11", E, 10, true}, {"P9-12", L, 10, true},
    {"P9-13", E, 10, true}, {"P9-14", E, 10, true},  {"P9-15", E, 10, true}, {"P9-16", E, 10, true},
    {"P9-19", L, 10, true}, {"P9-25", E, 0, false},  {"P9-32", E, 10, true}, {"P9-33", E, 10, true},
};

// d1-01 has to come after P1-03 of the first table, since the set-point is shown with the decimals
// that transferring P1-03 sets. E1-04 and E2-04 likewise stand before o1-08, where the engine
// works out the motor speed from their table values.
constexpr FieldRow TailRows[] = {
    {"P4-01", E, 9, true},  {"P4-02", E, 9, true},  {"P4-03", E, 9, true},  {"P4-04", E, 9, true},
    {"P4-05", E, 9, true},  {"P4-06", E, 9, true},  {"P4-07", L, 8, false}, {"P4-08", L, 8, false},
    {"P4-10", L, 2, true},  {"P4-11", E, 2, true},  {"P4-21", L, 11, true}, {"P4-22", E, 11, true},
    {"P4-27", L, 11, true}, {"P5-01", L, 7, true},  {"P5-02", E, 7, true},  {"P6-01", E, 6, true},
    {"H1-01", L, 11, true}, {"H1-02", L, 11, true}, {"H1-03", L, 11, true}, {"H1-04", L, 11, true},
    {"H1-05", L, 11, true}, {"H2-01", L, 11, true}, {"H2-02", L, 11, true}, {"H3-08", L, 4, true},
    {"C1-01", E, 7, true},  {"C1-02", E, 7, true},  {"d1-01", E, 3, false}, {"E1-04", E, 1, true},
    {"E1-06", E, 1, true},  {"E2-01", E, 1, true},  {"E2-04", E, 1, true},  {"b1-01", L, 3, false},
    {"b1-02", L, 2, false}, {"o1-01", L, 12, true}, {"o1-02", L, 12, true}, {"o1-05", E, 12, true},
    {"o1-06", L, 12, true}, {"o1-07", L, 12, true}, {"o1-08", L, 12, true}, {"b5-01", L, 4, false},
    {"b5-02", E, 4, false}, {"b5-03", E, 4, false}, {"b5-09", L, 4, false}, {"b5-12", L, 4, true},
    {"b5-13", E, 4, false}, {"b5-14", E, 4, true},  {"L5-01", E, 8, true},  {"L5-02", L, 8, true},
    {"L5-03", E, 8, true},
};

template <size_t N>
void AppendFields(std::vector<WizardField> &fields, const FieldRow (&rows)[N])
{
    for (const FieldRow &row : rows) {
        WizardField f;
        f.parameter = QString::fromLatin1(row.parameter);
        // "b1-01" gives letter b, digit 1 and, from position 3 on, number 1, which makes the
        // control name "B101".
        f.control = WizardControlName(f.parameter[0], f.parameter[1], f.parameter.mid(3).toInt());
        f.kind = row.kind;
        f.page = row.page;
        f.shown = row.shown;
        // d1-01's label keeps its fixed caption; the monitor lists have no unit label.
        f.hasTitle = f.control != QLatin1String("D101");
        f.hasUnit = !(f.control.startsWith(QLatin1String("O10")) && f.control != QLatin1String("O105"));
        fields.push_back(f);
    }
}

std::vector<NumberRange> R(std::initializer_list<NumberRange> ranges) { return ranges; }
const std::vector<NumberRange> All = {{1, 99}};
// An empty list makes Accepted return nullptr, so the binder passes over the group instead of
// stopping the program at its first entry.
const std::vector<NumberRange> None = {};

// The four lists must stay in the order of WizardBinder, because its value is the index into the
// array.
BinderGroupRanges Group(const char *group, std::vector<NumberRange> field, std::vector<NumberRange> transmit,
                        std::vector<NumberRange> title, std::vector<NumberRange> unit)
{
    return {QString::fromLatin1(group), {std::move(field), std::move(transmit), std::move(title), std::move(unit)}};
}

// The single-pump wizard's binders.
std::vector<BinderGroupRanges> SinglePumpBinderRanges()
{
    // The gaps count: a table entry b5-05 falls in neither range, so binding it would end the
    // program.
    const auto b5 = R({{1, 4}, {6, 99}});
    const auto h1 = R({{1, 5}, {12, 99}});
    const auto upTo11 = R({{1, 11}});
    const auto d1Text = R({{1, 11}, {17, 99}});
    return {
        Group("b1", All, All, All, All),    Group("H2", All, All, All, All),
        Group("H3", All, All, All, All),    Group("L5", All, None, All, All),
        Group("o1", All, All, All, All),    Group("P1", All, All, All, All),
        Group("P2", All, All, All, All),    Group("P4", All, All, All, All),
        Group("E1", All, None, All, All),   Group("E2", All, None, All, All),
        Group("b5", b5, b5, b5, b5),        Group("H1", h1, h1, h1, h1),
        Group("C1", All, All, upTo11, upTo11), Group("d1", All, All, d1Text, d1Text),
        Group("o2", R({{1, 6}}), All, All, All), Group("P3", R({{1, 15}}), All, All, All),
        Group("P5", All, All, R({{1, 4}}), All), Group("P6", All, All, R({{1, 14}}), R({{1, 14}})),
    };
}

// Replaces one binder's list and leaves the group's other three alone. A group that is not there
// yet is added with the other lists empty, which means those binders do not handle it.
void Override(std::vector<BinderGroupRanges> &ranges, const char *group, WizardBinder binder,
              std::vector<NumberRange> accepted)
{
    for (BinderGroupRanges &g : ranges)
        if (g.group == QLatin1String(group)) {
            g.accepted[static_cast<size_t>(binder)] = std::move(accepted);
            return;
        }
    BinderGroupRanges added{QString::fromLatin1(group), {}};
    added.accepted[static_cast<size_t>(binder)] = std::move(accepted);
    ranges.push_back(std::move(added));
}

std::array<WizardPage, 15> SinglePumpPages()
{
    const char *headings[15] = {
        "Select Duplex or Triplex System without Alternation",
        "Pump Motor Setup",
        "How do you want Pemtra to start?",
        "How do you want to set your system set-point?",
        "System Feedback Scaling",
        "Start Level, Minimum Speed  and Sleep Mode",
        "Minimum Pump Frequency and Sleep Mode",
        "Pump Protection, Tuning and Hand Reference Selection",
        "Automatic Restart Operation",
        "Pre-Charge / Thrust Bearing Operation",
        "Multi Pump (Multiplex) Operation",
        "Digital I/O",
        "Digital Operator, Startup Monitor Configuration",
        "Summary",
        "Final",
    };
    // The captions at positions 0 and 10 belong to hidden tabs, so the visible ones still count on
    // without a gap: page 9 is "Step 9" and page 11 is "Step 10".
    const char *tabs[15] = {"Step 1", "Step 1", "Step 2", "Step 3", "Step 4", "Step 5", "Step 6", "Step 7",
                            "Step 8", "Step 9", "Step 11", "Step 10", "Step 11", "Summary", "Final"};
    std::array<WizardPage, 15> pages;
    for (size_t i = 0; i < pages.size(); ++i)
        pages[i] = {QString::fromLatin1(tabs[i]), QString::fromLatin1(headings[i]), i != 0 && i != 10};
    return pages;
}

// Every tab shown, numbered "Step 1" to "Step 13" in page order.
std::array<WizardPage, 15> MultiplexPages()
{
    std::array<WizardPage, 15> pages = SinglePumpPages();
    for (int i = 0; i < 13; ++i) {
        pages[static_cast<size_t>(i)].tab = QStringLiteral("Step %1").arg(i + 1);
        pages[static_cast<size_t>(i)].tabVisible = true;
    }
    return pages;
}

// Page of each warning code in the single-pump wizard.
constexpr std::array<int, 24> SinglePumpWarningPages = {
    -1, 5, 6, 6, 5, 6, 9, 7, 7, 7, 7, 7, 7, 8, 4, 8, 8, 8, 9, 9, 9, 9, 10, 10};

// Starts from the single-pump pages and sets four codes anew: 4 goes from page 5 to 6, 14 from
// page 4 to 8, and 22 and 23 to the page the caller names.
std::array<int, 24> MultiplexWarningPages(int multiplexWarningPage)
{
    std::array<int, 24> pages = SinglePumpWarningPages;
    pages[4] = 6;
    pages[14] = 8;
    pages[22] = pages[23] = multiplexWarningPage;
    return pages;
}

// The base the two other builders copy. Pump count, summary and "Go!" road keep the defaults of
// WizardConfig here.
WizardConfig MakeSinglePump()
{
    WizardConfig c;
    c.windowClass = QStringLiteral("TQuickSetup");
    c.caption = QStringLiteral("Setup Wizard");
    c.pages = SinglePumpPages();
    c.firstPage = 1;
    c.skipsMultiplexPage = true;
    AppendFields(c.fields, HeadRows);
    AppendFields(c.fields, ContactorMultiplexRows);
    AppendFields(c.fields, TailRows);
    c.binderRanges = SinglePumpBinderRanges();
    c.warningPages = SinglePumpWarningPages;
    return c;
}

WizardConfig MakeContactor()
{
    WizardConfig c = MakeSinglePump();
    c.windowClass = QStringLiteral("TQuickSetup2");
    c.pages = MultiplexPages();
    c.firstPage = 0;
    c.skipsMultiplexPage = false;
    // Narrower than the base: numbers 4 to 13 would end the program here, while the single-pump
    // wizard takes them.
    Override(c.binderRanges, "L5", WizardBinder::Field, R({{1, 3}, {14, 99}}));
    Override(c.binderRanges, "o2", WizardBinder::Field, All);
    Override(c.binderRanges, "C1", WizardBinder::Title, All);
    Override(c.binderRanges, "P5", WizardBinder::Title, All);
    c.warningPages = MultiplexWarningPages(11);
    c.pumpCount = PumpCountVariant::TwoOrThreePumps;
    c.summary = SummaryVariant::ContactorMultiplex;
    return c;
}

WizardConfig MakeNetwork()
{
    WizardConfig c = MakeSinglePump();
    c.windowClass = QStringLiteral("TQuickSetup3");
    c.pages = MultiplexPages();
    c.pages[9].heading = QStringLiteral("Thrust Bearing Operation");
    c.firstPage = 0;
    c.skipsMultiplexPage = false;
    // The P3 rows sit in the middle of the copied list, so it is built again from the start to put
    // the P9 rows in their place.
    c.fields.clear();
    AppendFields(c.fields, HeadRows);
    AppendFields(c.fields, NetworkMultiplexRows);
    AppendFields(c.fields, TailRows);
    // The base has no P9 group, so the first override adds it. Its transmit-button list stays
    // empty and that binder skips P9.
    for (const char *group : {"C1", "P3", "P5", "P6", "P9"})
        for (WizardBinder b : {WizardBinder::Field, WizardBinder::Title, WizardBinder::Unit})
            Override(c.binderRanges, group, b, All);
    Override(c.binderRanges, "d1", WizardBinder::Unit, All);
    Override(c.binderRanges, "o2", WizardBinder::Field, All);
    c.warningPages = MultiplexWarningPages(10);
    c.pumpCount = PumpCountVariant::PumpSystems;
    c.summary = SummaryVariant::NetworkMultiplex;
    c.goRoad = GoRoad::NetworkTransfer;
    return c;
}

} // namespace

// The number is padded to at least two digits, so 1 becomes "01" and 12 stays "12".
QString WizardControlName(QChar letter, QChar digit, int number)
{
    return QString(letter.toUpper()) + digit + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

// The pointer leads into the fields vector and holds until that vector changes or the
// configuration goes away. The match is case-sensitive: "b101" finds nothing where "B101" does.
const WizardField *WizardConfig::FindField(const QString &control) const
{
    for (const WizardField &f : fields)
        if (f.control == control) return &f;
    return nullptr;
}

const std::vector<NumberRange> *WizardConfig::Accepted(WizardBinder binder, QChar letter, QChar digit) const
{
    const QString group = QString(letter) + digit;
    for (const BinderGroupRanges &g : binderRanges) {
        if (g.group.compare(group, Qt::CaseInsensitive) != 0) continue;
        const std::vector<NumberRange> &accepted = g.accepted[static_cast<size_t>(binder)];
        return accepted.empty() ? nullptr : &accepted;
    }
    return nullptr;
}

const WizardConfig &SinglePumpWizardConfig()
{
    // Built at the first call and kept until the program ends, so a form may hold a pointer to it.
    static const WizardConfig config = MakeSinglePump();
    return config;
}

const WizardConfig &ContactorWizardConfig()
{
    static const WizardConfig config = MakeContactor();
    return config;
}

const WizardConfig &NetworkWizardConfig()
{
    static const WizardConfig config = MakeNetwork();
    return config;
}

} // namespace pemtra
