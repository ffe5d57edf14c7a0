// The setup wizards' engine on parameter tables: the configs' bound lists,
// binding, the transfer with its display rules, the silent range check and
// the values derived from it.

#include "drive_model/DriveState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "drive_model/UnitTexts.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "tests/DriveTableSandbox.h"
#include "wizard/WizardEngine.h"
#include "wizard/WizardRecords.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace pemtra {
namespace {

using test::DriveTableSandbox;

// Flattens a config's fields to their control names in list order, so the tests can compare whole
// stretches of the transfer order by position.
QStringList Controls(const WizardConfig &config)
{
    QStringList names;
    for (const WizardField &f : config.fields) names << f.control;
    return names;
}

TEST(WizardConfigs, EachWizardBindsItsControlsInTheTransferOrder)
{
    const QStringList single = Controls(SinglePumpWizardConfig());
    const QStringList contactor = Controls(ContactorWizardConfig());
    const QStringList network = Controls(NetworkWizardConfig());
    // Asserted, not just expected, because the slices and last() below rely on these lengths. The
    // network list is longer because twenty P9 controls replace nine P3 controls: 79 - 9 + 20 =
    // 90.
    ASSERT_EQ(single.size(), 79);
    EXPECT_EQ(contactor, single);
    ASSERT_EQ(network.size(), 90);

    EXPECT_EQ(single.mid(0, 4), (QStringList{"P101", "P102", "P103", "P104"}));
    EXPECT_EQ(single.mid(20, 10), (QStringList{"P210", "P301", "P302", "P303", "P304", "P305", "P306", "P309", "P310",
                                               "P311"}));
    EXPECT_EQ(single.mid(56, 6), (QStringList{"D101", "E104", "E106", "E201", "E204", "B101"}));
    EXPECT_EQ(single.last(), QStringLiteral("L503"));

    // The twenty P9 controls stand where the P3 controls stand.
    const QStringList p9 = {"P901", "P902", "P903", "P904", "P905", "P906", "P907", "P908", "P909", "P910",
                            "P911", "P912", "P913", "P914", "P915", "P916", "P919", "P925", "P932", "P933"};
    // Index 20 is P210 in both lists. The twenty P9 names then fill 21 to 40, so P401 stands at 41
    // here and at 30 in the single pump list. The last comparison below therefore lines up
    // network.mid(41) with single.mid(30), 49 names each.
    EXPECT_EQ(network.mid(20, 22), QStringList{"P210"} + p9 + QStringList{"P401"});
    EXPECT_EQ(network.mid(0, 20), single.mid(0, 20));
    EXPECT_EQ(network.mid(41), single.mid(30));

    // FindField returns a pointer, so the result is asserted before the lines below read through
    // it.
    const WizardField *p101 = SinglePumpWizardConfig().FindField("P101");
    ASSERT_TRUE(p101);
    EXPECT_EQ(p101->parameter, "P1-01");
    EXPECT_EQ(p101->kind, WizardFieldKind::List);
    EXPECT_FALSE(p101->shown);
    EXPECT_FALSE(SinglePumpWizardConfig().FindField("D101")->hasTitle);
    EXPECT_FALSE(SinglePumpWizardConfig().FindField("O107")->hasUnit);
    EXPECT_TRUE(SinglePumpWizardConfig().FindField("O105")->hasUnit);
    EXPECT_EQ(NetworkWizardConfig().FindField("P925")->page, 0);
}

TEST(WizardConfigs, PagesStepsAndWarningPagesDifferOnlyWhereTheWizardsDiffer)
{
    const WizardConfig &single = SinglePumpWizardConfig();
    const WizardConfig &contactor = ContactorWizardConfig();
    const WizardConfig &network = NetworkWizardConfig();
    EXPECT_FALSE(single.pages[0].tabVisible);
    EXPECT_FALSE(single.pages[10].tabVisible);
    // The single pump wizard hides pages 0 and 10 but keeps the page indices of the others. Page
    // 11 would be Step 12, and with two hidden pages before it the tab counts Step 10.
    EXPECT_EQ(single.pages[11].tab, "Step 10");
    EXPECT_EQ(single.pages[1].heading, "Pump Motor Setup");
    EXPECT_EQ(single.firstPage, 1);
    EXPECT_TRUE(single.skipsMultiplexPage);
    for (const WizardConfig *multi : {&contactor, &network}) {
        EXPECT_EQ(multi->firstPage, 0);
        EXPECT_FALSE(multi->skipsMultiplexPage);
        // Thirteen step pages with indices 0 to 12 carry the tabs Step 1 to Step 13. Index 13 is
        // the summary, which is checked separately because it has no step number.
        for (size_t p = 0; p < 13; ++p) {
            EXPECT_TRUE(multi->pages[p].tabVisible);
            EXPECT_EQ(multi->pages[p].tab, QStringLiteral("Step %1").arg(p + 1));
        }
        EXPECT_EQ(multi->pages[13].tab, "Summary");
    }
    EXPECT_EQ(network.pages[9].heading, "Thrust Bearing Operation");
    EXPECT_EQ(single.goRoad, GoRoad::WriteCommand);
    EXPECT_EQ(network.goRoad, GoRoad::NetworkTransfer);

    // One row gives a warning code and the page each wizard goes to for it. The code is used
    // directly as the index into warningPages.
    struct Case {
        int code;
        int single, contactor, network;
    };
    // The wizards disagree on codes 4, 14, 22 and 23. Code 14, for instance, leads to page 4 in
    // the single pump wizard and to page 8 in the other two. The remaining rows pin codes on which
    // all three agree.
    const Case cases[] = {{1, 5, 5, 5},   {2, 6, 6, 6},    {4, 5, 6, 6},    {5, 6, 6, 6},    {6, 9, 9, 9},
                          {12, 7, 7, 7},  {13, 8, 8, 8},   {14, 4, 8, 8},   {17, 8, 8, 8},   {21, 9, 9, 9},
                          {22, 10, 11, 10}, {23, 10, 11, 10}};
    for (const Case &c : cases) {
        EXPECT_EQ(single.warningPages[static_cast<size_t>(c.code)], c.single) << c.code;
        EXPECT_EQ(contactor.warningPages[static_cast<size_t>(c.code)], c.contactor) << c.code;
        EXPECT_EQ(network.warningPages[static_cast<size_t>(c.code)], c.network) << c.code;
    }
}

// A sandbox table with parameters as the cases need them.
class WizardTable : public ::testing::Test {
protected:
    // Appends an edit parameter and returns the new entry. The table counts from 1, so the entry
    // just added sits at index Count. Name and unit are built from the number (P1-04 gives "Name
    // P1-04" and "uP1"), which lets a test see where a label came from. Tests keep the returned
    // reference while they add more entries, so the table must not move its elements.
    ParameterDef &Add(const char *number, float value, float minimum, float maximum, float scale = 1,
                      int dependencyClass = 0)
    {
        ParameterEntry e = DriveTableSandbox::NumberedEntry(QString::fromLatin1(number));
        e.name = QStringLiteral("Name ") + QString::fromLatin1(number);
        e.unit = QStringLiteral("u") + QString::fromLatin1(number).left(2);
        e.values = {value, value, value, value};
        e.minimum = minimum;
        e.maximum = maximum;
        e.scale = scale;
        e.dependencyClass = dependencyClass;
        AddParameterDef(BuildNew, e);
        return ParameterTable[ParameterTable.Count];
    }
    // Appends a list parameter with its options. The type decides how the code at the start of an
    // option text is read: the list tests use 1 for hexadecimal and 2 for decimal. Each option
    // starts with all four flags set, and a test that needs a hidden option clears its flag
    // afterwards.
    ParameterDef &AddList(const char *number, float value, uint8_t type, std::initializer_list<const char *> options)
    {
        ParameterEntry e = DriveTableSandbox::NumberedEntry(QString::fromLatin1(number));
        e.name = QString::fromLatin1(number);
        e.values = {value, value, value, value};
        e.minimum = 0;
        e.maximum = 255;
        e.type = type;
        AddParameterDef(BuildNew, e);
        ParameterDef &def = ParameterTable[ParameterTable.Count];
        for (const char *o : options) AddOptionText(def, QString::fromLatin1(o), true, true, true, true);
        return def;
    }
    // The motor, the feedback scaling and the edits the derived values touch.
    void AddMotorAndScaling()
    {
        Add("E1-04", 60, 40, 400, 10);
        Add("E1-06", 60, 40, 400, 10);
        // Together with the 60 Hz in E1-04, four poles give a maximum motor speed of 120 x 60 / 4
        // = 1800 rpm, the figure behind the speed conversions tested below.
        Add("E2-04", 4, 2, 48);
        Add("P1-03", 10100, 0, 36000);
        Add("d1-01", 5, 0, 6000, 10);
        Add("P1-06", 40, 0, 120, 100);
        Add("P2-02", 0, -100, 6000, 10);
        Add("b5-13", 0, 0, 100);
        Add("C1-01", 10, 0, 6000, 10);
        Add("C1-02", 10, 0, 6000, 10);
        Add("P4-04", 0, 0, 100, 10);
        Add("P4-05", 0, 0, 120, 10);
        Add("P4-06", 0, 0, 100, 10);
        // The option codes are 00, 02 and 03, so code and list position differ: the value 2
        // selects position 1, the 4 to 20 mA range.
        AddList("H3-08", 2, 1, {"00:0 to 10VDC", "02:4 to 20mA", "03:0 to 20mA"});
    }
    // Binding has to come first, because it gives each control the table index that the transfer
    // uses. The loop then loads only what the test put into the table, turning a number such as
    // E2-04 into the control name E204.
    void BindAndLoadAll()
    {
        BindWizardControls(form);
        for (int i = 1; i <= ParameterTable.Count; ++i) {
            const ParameterDef &def = ParameterTable[i];
            InitializeControl(form, WizardControlName(def.GroupLetter, def.GroupDigit, def.Number),
                              TransferDirection::Load);
        }
    }
    // Reads through value(), so asking for a name the form lacks yields an empty text and does not
    // add a control.
    QString Text(const char *name) const { return form.controls.value(QString::fromLatin1(name)).text; }
    // Acts as a user who types into an edit and leaves it: the text is set first, then the range
    // check runs with its follow-up calculations.
    void Leave(const char *name, const char *text)
    {
        form.SetText(QString::fromLatin1(name), QString::fromLatin1(text));
        CheckRange(form, QString::fromLatin1(name));
    }

    // Members are built in this order and destroyed in reverse, so the sandbox and the scripted
    // messages are in place before the form is made and outlast it.
    DriveTableSandbox sandbox;
    platform::ScriptedMessages messages;
    WizardForm form = MakeWizardForm(SinglePumpWizardConfig());
};

TEST_F(WizardTable, EditsLoadWithTheDecimalsOfTheirScaleAndStoreTheirText)
{
    struct Case {
        const char *number;
        float value;
        float scale;
        const char *shown;
    };
    // The scale sets the number of decimals: 1 gives none, 10 one, 100 two, 1000 three and 10000
    // four. A scale of 500 is no power of ten and also shows two, so 1.5 becomes 1.50.
    const Case cases[] = {
        {"E2-04", 4, 1, "4"},     {"C1-01", 10, 10, "10.0"}, {"P1-06", 40, 100, "40.00"},
        {"P1-07", 1.5, 500, "1.50"}, {"P1-08", 2.5, 1000, "2.500"}, {"P1-09", 1.25, 10000, "1.2500"},
    };
    for (const Case &c : cases) Add(c.number, c.value, 0, 1000, c.scale);
    BindAndLoadAll();
    for (const Case &c : cases) {
        const QString name = WizardControlName(QLatin1Char(c.number[0]), QLatin1Char(c.number[1]),
                                               QString::fromLatin1(c.number).mid(3).toInt());
        EXPECT_EQ(form.controls.value(name).text, c.shown) << c.number;
        EXPECT_TRUE(form.controls.value(name).enabled) << c.number;
    }
    // Storing takes the number at the front of the text and drops what follows, so "12.3x" arrives
    // in the table as 12.3.
    form.SetText("P106", "12.3x");
    InitializeControl(form, "P106", TransferDirection::Store);
    EXPECT_FLOAT_EQ(ParameterTable[FindParameterIndex("P1-06")].ActiveValue(), 12.3f);
}

TEST_F(WizardTable, AnAbsentParameterShowsADashDisabledAndKeepsItsValue)
{
    ParameterDef &inMode = Add("P1-04", 7, 0, 100);
    ParameterDef &otherMode = Add("P1-05", 8, 0, 100);
    // Two ways to be absent are covered: P1-05 is missing from control mode 0, and P1-02 below
    // from the selected software version. P1-04 exists and serves as the counterpart.
    otherMode.ExistsInMode[0] = false;
    ParameterDef &otherVersion = AddList("P1-02", 1, 1, {"00-PSI", "01-GPM"});
    otherVersion.Versions.reset(static_cast<size_t>(DriveSelection.SoftwareVersionIndex));
    // Has to match the ExistsInMode index cleared above, and must be set before the load, which
    // decides whether to show a value or the dash.
    DriveSelection.ControlMode = 0;
    BindAndLoadAll();
    EXPECT_EQ(Text("P104"), "7");
    EXPECT_EQ(Text("P105"), "-");
    EXPECT_FALSE(form.controls.value("P105").enabled);
    EXPECT_EQ(form.controls.value("P102").items, QStringList{"-"});
    EXPECT_EQ(form.controls.value("P102").index, 0);
    EXPECT_FALSE(form.controls.value("P102").enabled);
    // The dash must not be stored. Read as a number or as list position 0 it would replace the 8
    // and the 1, so the transfer has to leave absent parameters alone.
    for (const char *name : {"P104", "P105", "P102"}) InitializeControl(form, name, TransferDirection::Store);
    EXPECT_FLOAT_EQ(inMode.ActiveValue(), 7);
    EXPECT_FLOAT_EQ(otherMode.ActiveValue(), 8);
    EXPECT_FLOAT_EQ(otherVersion.ActiveValue(), 1);
}

TEST_F(WizardTable, AParameterOfAHigherAccessLevelLoadsDisabledUnlessAccessIsAdvanced)
{
    Add("P1-04", 7, 0, 100).AccessLevel = 1;
    BindAndLoadAll();
    EXPECT_FALSE(form.controls.value("P104").enabled);
    AppState.AdvancedAccess = true;
    // The enabled state is decided while loading, so a change of access shows only after another
    // load.
    InitializeControl(form, "P104", TransferDirection::Load);
    EXPECT_TRUE(form.controls.value("P104").enabled);
    // AppState is global and outlives this test, so the flag goes back to the value the other
    // tests expect.
    AppState.AdvancedAccess = false;
}

TEST_F(WizardTable, P103LoadsWithFiveDigitsAndSetsTheFeedbackMaximum)
{
    struct Case {
        float value;
        const char *shown;
        double maximum;
        int precision;
    };
    // The leading digit is the precision and divides the other four digits: 10145 is 145 / 10 =
    // 14.5. Four zeros count as 10000, so 20000 gives 10000 / 100 = 100 and 30000 gives 10. The
    // rows with leading digit 4 and 6 are not scaled down in this way; they give 5000 and 6000.
    const Case cases[] = {{145, "00145", 145, 0},   {10145, "10145", 14.5, 1}, {20000, "20000", 100, 2},
                          {30000, "30000", 10, 3},  {45000, "45000", 5000, 4}, {65000, "65000", 6000, 6}};
    ParameterDef &p103 = Add("P1-03", 0, 0, 65535);
    BindWizardControls(form);
    for (const Case &c : cases) {
        // The table value changes behind the form's back, so each case needs its own load. That
        // load also has to refresh setpointDisplay, without any range check.
        p103.ActiveValue() = c.value;
        InitializeControl(form, "P103", TransferDirection::Load);
        EXPECT_EQ(Text("P103"), c.shown) << c.value;
        EXPECT_DOUBLE_EQ(form.setpointDisplay.value, c.maximum) << c.value;
        EXPECT_EQ(form.setpointDisplay.precision, c.precision) << c.value;
    }
}

TEST_F(WizardTable, ListsSelectTheirCodeAndWarnOncePerLoadWhenNoOptionHasIt)
{
    ParameterDef &hex = AddList("P2-01", 10, 1, {"00-Frequency", "01-Current", "0A-Ten"});
    ParameterDef &dec = AddList("P2-08", 12, 2, {"00-Off", "12-Twelve", "0A-Text"});
    // Options count from 1, so this hides "01-Current" in the active mode. The visible list then
    // has two items and "0A-Ten" moves up to position 1, which is where the value 10 must be
    // found: position and code are not interchangeable.
    hex.Options.ModeFlags[2][static_cast<size_t>(DriveSelection.ControlMode)] = false;
    BindAndLoadAll();
    EXPECT_EQ(form.controls.value("P201").items, (QStringList{"00-Frequency", "0A-Ten"}));
    EXPECT_EQ(form.controls.value("P201").index, 1);
    EXPECT_EQ(form.controls.value("P201").dropDownCount, 2);
    EXPECT_EQ(form.controls.value("P208").index, 1);
    EXPECT_TRUE(messages.shown().empty());

    // No option of P2-01 has code 5, so the load shows one message and falls back to position 0.
    // The message writes the number without a leading zero, as P2-1.
    hex.ActiveValue() = 5;
    InitializeControl(form, "P201", TransferDirection::Load);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, "PARAMETER SETTING DISABLED : P2-1");
    EXPECT_EQ(form.controls.value("P201").index, 0);
    // After the fallback a store writes the code of position 0, so the 5 in the table is replaced
    // by 0.
    InitializeControl(form, "P201", TransferDirection::Store);
    EXPECT_FLOAT_EQ(hex.ActiveValue(), 0);

    // The same option text stores 10 from a hexadecimal list and 0 from a decimal one.
    form.Control("P201").index = 1;
    form.Control("P208").index = 2;
    InitializeControl(form, "P201", TransferDirection::Store);
    InitializeControl(form, "P208", TransferDirection::Store);
    EXPECT_FLOAT_EQ(hex.ActiveValue(), 10);
    // The decimal entry held 12 until now, so the 0 shows that the store did write.
    EXPECT_FLOAT_EQ(dec.ActiveValue(), 0);
}

TEST_F(WizardTable, AListOfMoreThanEightItemsDropsDownEightLines)
{
    // Nine options, one above the limit. Shorter lists open at their full length, as the two items
    // of P2-01 do in the test before.
    AddList("H1-01", 0, 1, {"00-a", "01-b", "02-c", "03-d", "04-e", "05-f", "06-g", "07-h", "08-i"});
    BindAndLoadAll();
    EXPECT_EQ(form.controls.value("H101").dropDownCount, 8);
}

TEST_F(WizardTable, TransferProgrammingErrorsEndTheProgram)
{
    // Turns a program stop into an exception, so the test can check the message and carry on with
    // the next case.
    platform::ThrowOnProgramStop stop;
    // Added first so that P1-02 gets table index 2, the tag its message reports.
    Add("P1-04", 0, 0, 10);
    Add("P1-02", 0, 0, 10);  // a list control whose entry is no list
    BindWizardControls(form);
    EXPECT_THROW(InitializeControl(form, "P102", TransferDirection::Load), platform::ProgramStopped);
    EXPECT_EQ(messages.last().text, "Parameter not of List Type! = NO : 2 TAG NO : 2");
    EXPECT_EQ(messages.last().buttons, platform::ButtonYes);
    // P1-05 and P2-01 are not in the table, so binding leaves their tags at 0. Transferring such a
    // control ends the program in both directions, with one wording for this load and another for
    // the store below.
    EXPECT_THROW(InitializeControl(form, "P105", TransferDirection::Load), platform::ProgramStopped);
    EXPECT_EQ(messages.last().text, "LIST TAG NUMBER = 0");
    EXPECT_THROW(InitializeControl(form, "P201", TransferDirection::Store), platform::ProgramStopped);
    EXPECT_EQ(messages.last().text, "TAG NUMBER = 0");
}

TEST_F(WizardTable, BindingWritesTitlesAndUnitsAndRejectsNumbersABinderDoesNotAccept)
{
    Add("E2-01", 1, 0, 10);
    ParameterDef &nowhere = Add("P1-04", 1, 0, 10);
    // A parameter that exists in no control mode is still bound, but its title loses the number:
    // "Name P1-04", whereas E2-01 shows "E2-01 Name E2-01".
    nowhere.ExistsInMode = {false, false, false, false};
    Add("d1-01", 1, 0, 10);
    BindWizardControls(form);
    EXPECT_EQ(form.controls.value("E201").tag, 1);
    EXPECT_EQ(form.Label("E201Label"), "E2-01 Name E2-01");
    EXPECT_EQ(form.Label("E201Ext"), "uE2");
    EXPECT_EQ(form.Label("P104Label"), "Name P1-04");
    // D101 has no title taken from the table, so binding leaves the form's own label text in
    // place.
    EXPECT_EQ(form.Label("D101Label"), "System Set-Point");

    struct Case {
        const WizardConfig *config;
        const char *number;
        const char *message;  // nullptr: accepted
    };
    // Acceptance depends on the wizard as well as the number. C1-12 shows the stages: the single
    // pump wizard stops at the title, the contactor wizard gets past the title and stops at the
    // unit, and the network wizard accepts both.
    const Case cases[] = {
        {&SinglePumpWizardConfig(), "H1-07", "TAG NUMBER GROUP BASIC H1 FIELD NOT FOUND!"},
        {&SinglePumpWizardConfig(), "b5-05", "TAG NUMBER GROUP BASIC B5 FIELD NOT FOUND!"},
        {&SinglePumpWizardConfig(), "o2-07", "TAG NUMBER GROUP BASIC o2 FIELD NOT FOUND!"},
        {&ContactorWizardConfig(), "o2-07", nullptr},
        {&SinglePumpWizardConfig(), "P3-16", "TAG NUMBER GROUP P3 FIELD NOT FOUND!"},
        {&NetworkWizardConfig(), "P3-16", nullptr},
        {&SinglePumpWizardConfig(), "C1-12", "TAG NUMBER BASIC GROUP C1 TITLE NOT FOUND!"},
        {&ContactorWizardConfig(), "C1-12", "TAG NUMBER BASIC C1 GROUP UNIT NOT FOUND!"},
        {&NetworkWizardConfig(), "C1-12", nullptr},
        {&SinglePumpWizardConfig(), "P5-05", "TAG NUMBER BASIC GROUP P5 TITLE NOT FOUND!"},
        {&ContactorWizardConfig(), "P5-05", nullptr},
        {&ContactorWizardConfig(), "L5-05", "TAG NUMBER GROUP BASIC L5 FIELD NOT FOUND!"},
        {&SinglePumpWizardConfig(), "d1-12", "TAG NUMBER BASIC GROUP D1 TITLE NOT FOUND!"},
        {&NetworkWizardConfig(), "d1-12", "TAG NUMBER BASIC GROUP D1 TITLE NOT FOUND!"},
        {&SinglePumpWizardConfig(), "P6-15", "TAG NUMBER BASIC GROUP P6 TITLE NOT FOUND!"},
        // Groups a wizard does not handle are passed over.
        {&SinglePumpWizardConfig(), "P9-50", nullptr},
        {&SinglePumpWizardConfig(), "n1-01", nullptr},
    };
    platform::ThrowOnProgramStop stop;
    for (const Case &c : cases) {
        // Emptying the table leaves the number under test as its only entry. Otherwise a number
        // rejected in an earlier row would stop the binding again. References taken from the table
        // before this point must not be used afterwards.
        DriveTableSandbox::ResetTables();
        Add(c.number, 1, 0, 10);
        WizardForm other = MakeWizardForm(*c.config);
        if (!c.message) {
            EXPECT_NO_THROW(BindWizardControls(other)) << c.number;
            continue;
        }
        EXPECT_THROW(BindWizardControls(other), platform::ProgramStopped) << c.number;
        EXPECT_EQ(messages.last().text, c.message) << c.number;
    }
}

TEST_F(WizardTable, LeavingAnEditClampsItSilentlyWithItsRangeDecimals)
{
    // The range decimals also follow the scale: 10 gives one, so 150 is limited to "100.0", and
    // 500 gives two, so 3.14159 becomes "3.14". Text that is no number counts as 0, which lies
    // inside -10 to 100 and is shown as "0.0".
    Add("P1-04", 0, -10, 100, 10);
    Add("P1-05", 0, 0, 100, 500);
    BindWizardControls(form);
    Leave("P104", "150");
    EXPECT_EQ(Text("P104"), "100.0");
    Leave("P104", "-20");
    EXPECT_EQ(Text("P104"), "-10.0");
    Leave("P104", "abc");
    EXPECT_EQ(Text("P104"), "0.0");
    Leave("P105", "3.14159");
    EXPECT_EQ(Text("P105"), "3.14");
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(WizardTable, TheMotorPolesFollowTheNominalSpeed)
{
    AddMotorAndScaling();
    BindAndLoadAll();
    // The exit routine recalculates only when the text differs from this remembered one. A speed
    // that the first case does not use makes that case count as a change.
    form.lastMotorRpmText = "3600";
    struct Case {
        const char *rpm;
        const char *shown;
        const char *poles;
    };
    // Poles are 120 x 60 / rpm, brought to an even count of at least 2: 7200 / 1750 = 4.1 gives 4,
    // and 7200 / 1150 = 6.3 gives 6. The speed itself is first limited to 300 to 7200, so 100
    // becomes 300 and gives 7200 / 300 = 24 poles.
    const Case cases[] = {{"1750", "1750", "4"}, {"3500", "3500", "2"}, {"1150", "1150", "6"},
                          {"2400", "2400", "4"},  // 3 raised to the next even count
                          {"1600", "1600", "4"},  // 4.5 taken to 4
                          {"7200", "7200", "2"},  // 1 raised to the minimum
                          {"100", "300", "24"},   {"9000", "7200", "2"}};
    for (const Case &c : cases) {
        form.SetText("MotorRPM", c.rpm);
        MotorRpmExit(form);
        EXPECT_EQ(Text("MotorRPM"), c.shown) << c.rpm;
        EXPECT_EQ(Text("E204"), c.poles) << c.rpm;
    }
    // Leaving the edit with the same text leaves the poles alone.
    form.SetText("E204", "8");
    form.SetText("MotorRPM", "7200");
    MotorRpmExit(form);
    EXPECT_EQ(Text("E204"), "8");
}

TEST_F(WizardTable, BaseAndMaximumFrequencyFollowEachOther)
{
    AddMotorAndScaling();
    BindAndLoadAll();
    // Set without its exit routine. The speed is only needed as input when leaving E104 works out
    // the poles again.
    form.SetText("MotorRPM", "1750");
    // The two frequencies are coupled both ways: raising E106 to 70 takes E104 from 60 up with it,
    // and lowering E104 to 50 then brings E106 down.
    Leave("E106", "70");
    EXPECT_EQ(Text("E104"), "70.0");
    Leave("E104", "50");
    EXPECT_EQ(Text("E106"), "50.0");
    EXPECT_EQ(Text("E204"), "4");  // 50 x 120 / 1750 = 3.4 -> 3 -> 4
}

TEST_F(WizardTable, SpeedsInRpmAndFrequenciesConvertThroughTheMaximumMotorSpeed)
{
    AddMotorAndScaling();
    BindAndLoadAll();
    EXPECT_DOUBLE_EQ(MaximumMotorSpeed(form), 1800);
    // Speed and frequency are proportional, with 1800 rpm at 60 Hz: 900 / 1800 x 60 = 30.00 Hz. In
    // the other direction 40 Hz gives 40 / 60 x 1800 = 1200 rpm.
    form.SetText("MIN_MOTOR_SPEED", "900");
    MinMotorSpeedExit(form);
    EXPECT_EQ(Text("P106"), "30.00");
    Leave("P106", "40.00");
    EXPECT_EQ(Text("MIN_MOTOR_SPEED"), "1200");
    // A speed above the maximum is limited before it is converted, so 5000 becomes 1800 and P202
    // gets the full 60.0 Hz.
    form.SetText("MotorRPM2", "5000");
    MotorRpm2Exit(form);
    EXPECT_EQ(Text("MotorRPM2"), "1800");
    EXPECT_EQ(Text("P202"), "60.0");
    form.SetText("P202", "15");
    // MotorRpm3Exit works the opposite way to MotorRpm2Exit: it takes the frequency in P202 and
    // writes the speed, 15 / 60 x 1800 = 450.
    MotorRpm3Exit(form);
    EXPECT_EQ(Text("MotorRPM2"), "450");
    // Without poles the maximum speed is 3600.
    form.SetText("E204", "0");
    EXPECT_DOUBLE_EQ(MaximumMotorSpeed(form), 3600);
}

TEST_F(WizardTable, TheFeedbackLossSignalLevelGivesThePercentageAndTheLevelInSystemUnits)
{
    AddMotorAndScaling();
    BindAndLoadAll();
    form.labels["SCALING_UNITS"] = "PSI";
    // Replaces the feedback maximum that loading P1-03 set. The precision of 1 gives the level in
    // parentheses its single decimal.
    form.setpointDisplay = {200, 1};
    struct Case {
        int h308;
        const char *typed;
        const char *shown;
        const char *percent;
        const char *actual;
    };
    // H308 position 1 is 4 to 20 mA, so 8 mA is (8 - 4) / 16 = 25 %, and 25 % of 200 is 50.0 PSI.
    // Levels outside the range are limited first: 25 becomes 20.0 and 2 becomes 4.0. The same 5
    // means 50 % at position 0 (0 to 10 V) but 25 % at position 2 (0 to 20 mA).
    const Case cases[] = {{1, "8", "8.0", "25", "(50.0 PSI)"},
                          {1, "25", "20.0", "100", "(200.0 PSI)"},
                          {1, "2", "4.0", "0", "(0.0 PSI)"},
                          {0, "5", "5.0", "50", "(100.0 PSI)"},
                          {2, "5", "5.0", "25", "(50.0 PSI)"}};
    for (const Case &c : cases) {
        form.Control("H308").index = c.h308;
        form.SetText("SignalLevel", c.typed);
        SignalLevelExit(form);
        EXPECT_EQ(Text("SignalLevel"), c.shown) << c.typed;
        EXPECT_EQ(Text("B513"), c.percent) << c.typed;
        EXPECT_EQ(form.Label("FBActualLevel"), c.actual) << c.typed;
    }
}

TEST_F(WizardTable, ThrustTimesAddTheRampFromTheThrustFrequency)
{
    AddMotorAndScaling();
    BindAndLoadAll();
    // The ramp covers only the part from the thrust frequency up to 60 Hz: 10 s x (60 - 30) / 60 =
    // 5 s. Acceleration adds the 2.0 s from P4-04 and shows 7.0; P4-06 was loaded as 0, so
    // deceleration shows 5.0.
    Leave("P404", "2.0");
    Leave("P405", "30");
    EXPECT_EQ(form.Label("ThrustAccTime"), "(7.0)");
    EXPECT_EQ(form.Label("ThrustDecTime"), "(5.0)");
    // 70 Hz is allowed by P4-05 but lies above the maximum of 60 Hz. No ramp remains, and the
    // label shows the 2.0 s alone instead of a shorter time.
    Leave("P405", "70");
    EXPECT_EQ(form.Label("ThrustAccTime"), "(2.0)");
}

TEST_F(WizardTable, LeavingP103SetsTheMaximumAndLimitsTheSetPoint)
{
    AddMotorAndScaling();
    BindAndLoadAll();
    // Position 0 is the 0 to 10 V range, in which the level of 5 set below stands for 50 %.
    form.Control("H308").index = 0;
    form.SetText("SignalLevel", "5");
    struct Case {
        const char *typed;
        const char *shown;
        double maximum;
        int precision;
        const char *setpoint;
    };
    // The maximum is decoded as on loading, and the set-point takes its precision: 35000 gives
    // 5000 / 1000 = 5 and "5.000". A maximum above 6000 is limited, as 7000 shows. With 20003 the
    // maximum is 3 / 100 = 0.03, which pulls the set-point down from 5; d1-01, with one decimal,
    // then shows "0.0".
    const Case cases[] = {{"35000", "35000", 5, 3, "5.000"},
                          {"10000", "10000", 1000, 1, "5.0"},
                          {"7000", "07000", 6000, 0, "5"},
                          {"145", "00145", 145, 0, "5"},
                          {"20003", "20003", 0.03, 2, "0.03"}};
    for (const Case &c : cases) {
        // Typed again for each case, because a small maximum lowers the set-point and would spoil
        // the next row.
        form.SetText("D101E", "5");
        Leave("P103", c.typed);
        EXPECT_EQ(Text("P103"), c.shown) << c.typed;
        EXPECT_DOUBLE_EQ(form.setpointDisplay.value, c.maximum) << c.typed;
        EXPECT_EQ(form.setpointDisplay.precision, c.precision) << c.typed;
        EXPECT_EQ(Text("D101E"), c.setpoint) << c.typed;
    }
    // The set-point follows into d1-01, and the feedback-loss level into b5-13.
    EXPECT_EQ(Text("D101"), "0.0");
    // Leaving P103 also runs the feedback-loss calculation: 5 of 10 V is 50 %, although
    // SignalLevel was only set and never left.
    EXPECT_EQ(Text("B513"), "50");
}

TEST_F(WizardTable, TheSetPointInEngineeringUnitsStaysWithinTheFeedbackRange)
{
    AddMotorAndScaling();
    BindAndLoadAll();
    form.setpointDisplay = {150, 1};
    form.SetText("D101E", "180");
    SetpointEngineeringExit(form);
    EXPECT_EQ(Text("D101E"), "150.0");
    EXPECT_EQ(Text("D101"), "180.0");  // as typed, then within d1-01's own range
    // The -3 is raised to 0 twice over: by the feedback range for D101E, and by the minimum of
    // d1-01 for D101.
    form.SetText("D101E", "-3");
    SetpointEngineeringExit(form);
    EXPECT_EQ(Text("D101E"), "0.0");
    EXPECT_EQ(Text("D101"), "0.0");
}

TEST_F(WizardTable, UnitRoutinesRewriteTheTableAndTheUnitLabels)
{
    AddList("P1-02", 0, 1, {"00-PSI", "01-GPM"});
    AddList("P2-01", 1, 1, {"00-Hz", "01-Amps", "02-Fb", "03-RPM", "04-Flow"});
    // The last argument is the dependency class, which selects the entries a unit routine
    // rewrites. Class 1 follows the system units in both engineering routines, class 9 only in
    // SetEngineeringUnits2, and class 2 follows the sleep mode.
    ParameterDef &level = Add("P1-04", 0, 0, 100, 1, 1);
    ParameterDef &other = Add("P3-02", 0, 0, 100, 1, 9);
    ParameterDef &sleep = Add("P2-02", 0, 0, 100, 1, 2);
    BindAndLoadAll();
    SetEngineeringUnits(form);
    EXPECT_EQ(level.Unit, SystemUnitsText(0));
    EXPECT_EQ(form.Label("P104Ext"), SystemUnitsText(0));
    EXPECT_EQ(other.Unit, "uP3");

    // Changing the list position alone changes no unit. The routine must run again to carry the
    // choice into the table and the labels.
    form.Control("P102").index = 1;
    SetEngineeringUnits2(form);
    for (const ParameterDef *def : {&level, &other}) EXPECT_EQ(def->Unit, SystemUnitsText(1));
    EXPECT_EQ(form.Label("P302Ext"), SystemUnitsText(1));

    SetSleepUnits(form);
    EXPECT_EQ(sleep.Unit, SleepUnitsText(1));
    // The wizard's own choice counts here: mode 3 gives RPM although the test leaves the P2-01
    // list as it was loaded.
    form.choices.sleepMode = 3;
    SetSleepUnits(form);
    EXPECT_EQ(form.Label("P202Ext"), "RPM");

    DriveSelection.SoftwareVersionIndex = 6;
    // With the third option of P2-01 the table and the screen take different sources: the entry
    // gets the sleep text for position 2, while the label gets the system unit chosen in P1-02.
    form.Control("P201").index = 2;
    SetSleepUnits2(form);
    EXPECT_EQ(sleep.Unit, SleepUnitsText(2));
    EXPECT_EQ(form.Label("P202Ext"), SystemUnitsText(1));
}

TEST_F(WizardTable, StoringTheChoicesSetsTheirLists)
{
    AddList("P1-01", 0, 1, {"00-Drive Only", "01-Drive + 1", "02-Drive + 2", "03-Network"});
    // Both source lists start at 2, a position that no case expects, so a 0 or 1 found afterwards
    // must have been set by the routine.
    AddList("b1-01", 2, 1, {"00-Keypad", "01-Terminals", "02-Comm"});
    AddList("b1-02", 2, 1, {"00-Keypad", "01-Terminals", "02-Comm"});
    AddList("P2-01", 0, 1, {"00-Hz", "01-Amps", "02-Fb", "03-RPM", "04-Flow"});
    AddList("b5-01", 0, 1, {"00-Off", "01-On", "02-D"});
    struct Case {
        const WizardConfig *config;
        int version;
        WizardChoices choices;
        int p101, b101, b102, p201;
    };
    // The fourth row tells the two source choices apart: the second value, 0, ends in B102 and the
    // third, 1, in B101. It also shows that under version index 4 the sleep choice 4 leaves P201
    // at 0. A choice of -1, nothing selected, ends at position 0, and the network wizard sets P101
    // to 3 whatever the pump count.
    const Case cases[] = {
        {&SinglePumpWizardConfig(), 6, {0, 0, 0, 0, false, {}, {}}, 0, 0, 0, 0},
        {&ContactorWizardConfig(), 6, {2, 1, 1, 4, false, {}, {}}, 2, 1, 1, 4},
        {&ContactorWizardConfig(), 6, {-1, -1, -1, -1, false, {}, {}}, 0, 0, 0, 0},
        {&SinglePumpWizardConfig(), 4, {1, 0, 1, 4, false, {}, {}}, 1, 1, 0, 0},
        {&NetworkWizardConfig(), 6, {0, 0, 0, 3, false, {}, {}}, 3, 0, 0, 3},
    };
    for (const Case &c : cases) {
        DriveSelection.SoftwareVersionIndex = c.version;
        // A fresh form for each row keeps list positions and choices of the previous wizard from
        // carrying over.
        form = MakeWizardForm(*c.config);
        BindAndLoadAll();
        form.choices = c.choices;
        StoreWizardChoices(form);
        EXPECT_EQ(form.Position("P101"), c.p101) << c.config->windowClass.toStdString();
        EXPECT_EQ(form.Position("B101"), c.b101) << c.config->windowClass.toStdString();
        EXPECT_EQ(form.Position("B102"), c.b102) << c.config->windowClass.toStdString();
        EXPECT_EQ(form.Position("P201"), c.p201) << c.config->windowClass.toStdString();
        // b5-01 never goes to the drive at its first option.
        EXPECT_EQ(form.Position("B501"), 1);
    }
}

TEST_F(WizardTable, RestartBoxesFollowTheBitsOfTheirLists)
{
    // The value is a sum of bits, lowest first: 5 = 1 + 4 ticks the first and third box, and 2
    // ticks only the second. Each option's code equals its position, so positions can be compared
    // directly.
    AddList("P4-07", 5, 2, {"0", "1", "2", "3", "4", "5", "6", "7"});
    AddList("P4-08", 2, 2, {"0", "1", "2", "3", "4", "5", "6", "7"});
    BindAndLoadAll();
    LoadRestartChoices(form);
    EXPECT_EQ(form.Position("P407"), 5);
    EXPECT_EQ(form.choices.restartP407, (std::array<bool, 3>{true, false, true}));
    EXPECT_EQ(form.choices.restartP408, (std::array<bool, 3>{false, true, false}));
    // Clearing the first box takes away 1, so P407 goes from 5 to 4. P408 was not touched and has
    // to come back as 2.
    form.choices.restartP407[0] = false;
    StoreRestartChoices(form);
    EXPECT_EQ(form.Position("P407"), 4);
    EXPECT_EQ(form.Position("P408"), 2);
}

TEST_F(WizardTable, DisableButtonsSwitchTheirFunctionOff)
{
    Add("P4-03", 5, 1, 100);   // pre-charge time: its minimum is what 0 becomes
    Add("P4-05", 40, 0, 120, 10);
    Add("L5-01", 3, 0, 10);
    AddList("b5-12", 2, 1, {"00-Off", "01-Alarm", "02-Fault"});
    BindAndLoadAll();
    // The high feedback limit is switched off by moving it to the top of the feedback range, so
    // this maximum of 145 is what P109 must show. The other edits in the table go to 0, or to
    // their minimum if that is higher.
    form.setpointDisplay = {145, 0};
    struct Case {
        WizardFunction function;
        const char *control;
        const char *text;
    };
    const Case cases[] = {{WizardFunction::StartLevel, "P104", "0.0"}, {WizardFunction::Sleep, "P202", "0.0"},
                          {WizardFunction::Protection, "P111", "0.0"}, {WizardFunction::LowFeedback, "P107", "0.0"},
                          {WizardFunction::HighFeedback, "P109", "145.0"}, {WizardFunction::Precharge, "P403", "1"},
                          {WizardFunction::Thrust, "P405", "0.0"},       {WizardFunction::Restart, "L501", "0"}};
    for (const Case &c : cases) {
        DisableFunction(form, c.function);
        EXPECT_EQ(Text(c.control), c.text) << c.control;
    }
    // This function is a list, so it is checked by position: it was loaded at 2 and has to end at
    // the first option, "00-Off".
    DisableFunction(form, WizardFunction::FeedbackLoss);
    EXPECT_EQ(form.Position("B512"), 0);
}

TEST_F(WizardTable, MultiplexEditsFollowTheModeAndThePumpCount)
{
    form = MakeWizardForm(ContactorWizardConfig());
    form.choices.pumpCount = 1;
    const QStringList p3 = {"P301", "P302", "P303", "P304", "P305", "P306", "P309", "P310", "P311"};
    struct Case {
        int mode;
        QStringList disabled;
    };
    // Names the edits that each P301 mode disables. The loop does not reset the form between
    // modes, so the routine also has to enable again what the previous mode disabled, such as P303
    // when going from 0 to 1.
    const Case cases[] = {{0, {"P303", "P305"}}, {1, {"P302", "P309", "P310"}}, {2, {}}};
    for (const Case &c : cases) {
        form.Control("P301").index = c.mode;
        ApplyMultiplexEnabling(form);
        for (const QString &name : p3) EXPECT_EQ(form.controls.value(name).enabled, !c.disabled.contains(name)) << name.toStdString();
    }
    // No additional pump overrides the mode: P301 still stands at 2, which enabled everything a
    // moment ago, yet now all nine controls are disabled, P301 itself included.
    form.choices.pumpCount = 0;
    ApplyMultiplexEnabling(form);
    for (const QString &name : p3) EXPECT_FALSE(form.controls.value(name).enabled) << name.toStdString();
}

TEST_F(WizardTable, NetworkEditsFollowTheLagAddAndRemoveModes)
{
    form = MakeWizardForm(NetworkWizardConfig());
    form.Control("P905").index = 1;
    ApplyLagModeEnabling(form);
    for (const char *name : {"P906", "P907", "P932", "P933"}) EXPECT_FALSE(form.controls.value(name).enabled) << name;
    // Going from 1 to 3 must bring back P907, P932 and P933 while P906 stays disabled, so the
    // routine has to set both states on each call.
    form.Control("P905").index = 3;
    ApplyLagModeEnabling(form);
    EXPECT_FALSE(form.controls.value("P906").enabled);
    for (const char *name : {"P907", "P932", "P933"}) EXPECT_TRUE(form.controls.value(name).enabled) << name;
    // P908 governs the add-pump edits and P912 the remove-pump edits, each through its own
    // routine. Both positions are set before either routine runs.
    form.Control("P908").index = 0;
    form.Control("P912").index = 1;
    ApplyAddPumpEnabling(form);
    ApplyRemovePumpEnabling(form);
    EXPECT_FALSE(form.controls.value("P910").enabled);
    EXPECT_TRUE(form.controls.value("P909").enabled);
    EXPECT_FALSE(form.controls.value("P913").enabled);
    EXPECT_TRUE(form.controls.value("P914").enabled);
    form.Control("P908").index = 3;
    ApplyAddPumpEnabling(form);
    for (const char *name : {"P909", "P910", "P911"}) EXPECT_TRUE(form.controls.value(name).enabled) << name;
}

TEST_F(WizardTable, TheNetworkSizeStartsFromTheLoadedP925)
{
    ParameterDef &p925 = Add("P9-25", 6, 0, 16);
    form = MakeWizardForm(NetworkWizardConfig());
    BindAndLoadAll();
    form.pumpSystems = PumpSystemsFromTable();
    EXPECT_EQ(NetworkSystemSize(form), 6);
    // A list position, not a count: position 1 stands for three systems, as the stored 3 below
    // shows.
    form.pumpSystems = 1;
    // Fills only the P925 control. The store that follows is what brings the number into the
    // table.
    WriteSystemSizeToP925(form);
    InitializeControl(form, "P925", TransferDirection::Store);
    EXPECT_FLOAT_EQ(p925.ActiveValue(), 3);
    // Values below the smallest network end at position 0, and the 16 below is held at position 6,
    // so a table value outside the choices still gives a usable position.
    for (float value : {0.0f, 1.0f}) {
        p925.ActiveValue() = value;
        EXPECT_EQ(PumpSystemsFromTable(), 0) << value;
    }
    p925.ActiveValue() = 16;
    EXPECT_EQ(PumpSystemsFromTable(), 6);
}

TEST(WizardMonitorUnits, MonitorChoicesShowTheirUnitInParentheses)
{
    WizardForm form = MakeWizardForm(SinglePumpWizardConfig());
    form.labels["SCALING_UNITS"] = "InH2O";
    struct Case {
        int position;
        const char *unit;
    };
    // The text is cut to five characters, opening parenthesis included. "(RPM)" just fits, while
    // "(InH2O)" loses its end and becomes "(InH2". Positions without a unit give an empty text,
    // not a pair of empty parentheses.
    const Case cases[] = {{0, "(InH2"}, {1, "(Hz)"}, {2, "(A.)"}, {4, "(V.)"},  {5, "(kW)"},  {7, ""},
                          {9, "(Hrs)"}, {13, "(%)"}, {14, "(Hz)"}, {21, ""},    {27, "(InH2"}, {28, "(RPM)"},
                          {29, ""}};
    for (const Case &c : cases) EXPECT_EQ(MonitorChoiceUnitText(form, c.position), c.unit) << c.position;
    // The user monitor list has its own numbering: its position 0 gives the unit of position 4
    // above, and its 25 that of 28. The shift is not constant, so one list's position cannot be
    // used for the other.
    EXPECT_EQ(UserMonitorUnitText(form, 0), "(V.)");
    EXPECT_EQ(UserMonitorUnitText(form, 25), "(RPM)");
}

// The real parameter table: every bound control finds its parameter, and a
// load then store changes nothing.
class WizardOnBuiltTable : public ::testing::TestWithParam<const WizardConfig *> {
protected:
    DriveTableSandbox sandbox;
    platform::ScriptedMessages messages;
};

TEST_P(WizardOnBuiltTable, LoadThenStoreKeepsTheTableAndKeepsTheMotorPoles)
{
    BuildDriveTablesAtStartup();
    const int e104 = FindParameterIndex("E1-04");
    const int e204 = FindParameterIndex("E2-04");
    // Fixed values make the speed shown after loading predictable: 120 x 60 / 4 = 1800 rpm.
    ParameterTable[e104].ActiveValue() = 60;
    ParameterTable[e204].ActiveValue() = 4;
    std::vector<float> before;
    // Taken before the form touches the table. The table counts from 1 and the vector from 0,
    // hence the i - 1 in the comparison at the end.
    for (int i = 1; i <= ParameterTable.Count; ++i) before.push_back(ParameterTable[i].ActiveValue());

    WizardForm form = MakeWizardForm(*GetParam());
    BindWizardControls(form);
    for (const WizardField &f : GetParam()->fields) {
        const int tag = form.controls.value(f.control).tag;
        // Tag 0 means that no parameter was found. The test stops here because the next line uses
        // the tag as a table index.
        ASSERT_GT(tag, 0) << f.control.toStdString();
        EXPECT_EQ(ParameterTable[tag].NumberText().compare(f.parameter, Qt::CaseInsensitive), 0);
    }
    SetFields(form, TransferDirection::Load);
    EXPECT_EQ(form.controls.value("MotorRPM").text, "1800");
    // Remembers the loaded speed as already handled, as if the user had not changed it. Checking
    // E104 must then keep four poles, which also agrees with 120 x 60 / 1800 = 4.
    form.lastMotorRpmText = form.controls.value("MotorRPM").text;
    CheckRange(form, "E104");
    EXPECT_EQ(form.controls.value("E204").text, "4");
    SetFields(form, TransferDirection::Store);
    for (int i = 1; i <= ParameterTable.Count; ++i)
        EXPECT_FLOAT_EQ(ParameterTable[i].ActiveValue(), before[static_cast<size_t>(i - 1)])
            << ParameterTable[i].NumberText().toStdString();
}

// Runs the test once for each config. The pointers are kept until the tests run, so the config
// functions must return references to objects that live on.
INSTANTIATE_TEST_SUITE_P(EachWizard, WizardOnBuiltTable,
                         ::testing::Values(&SinglePumpWizardConfig(), &ContactorWizardConfig(),
                                           &NetworkWizardConfig()));

TEST(WizardRecords, EachWizardKeepsItsOwnUnitState)
{
    // Compares addresses, so each config function has to return the same object on every call. The
    // records are global and are checked in their starting state; a test in the same program that
    // changes them would have to restore them.
    EXPECT_EQ(QuickSetup.form.config, &SinglePumpWizardConfig());
    EXPECT_EQ(QuickSetup2.form.config, &ContactorWizardConfig());
    EXPECT_EQ(QuickSetup3.form.config, &NetworkWizardConfig());
    EXPECT_EQ(QuickSetup.form.choices.pumpCount, 0);
    EXPECT_EQ(QuickSetup2.form.choices.pumpCount, 1);
    EXPECT_EQ(QuickSetup3.form.pumpSystems, 0);
    EXPECT_EQ(QuickSetup.form.controls.value("MIN_MOTOR_SPEED").text, "2100");
    EXPECT_TRUE(QuickSetup.indicators.warnings[5]);
    EXPECT_TRUE(WizardMessages.items.empty());
}

} // namespace
} // namespace pemtra
