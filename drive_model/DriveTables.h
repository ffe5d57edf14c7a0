#pragma once
// The four built-in drive tables (parameters, monitor signals, software
// versions, models), their records and the add routines that check each entry.
// Records live in fixed storage for the whole run: a rebuild rewrites them in
// place, so a pointer to a record stays valid.

#include <QString>
#include <array>
#include <bitset>
#include <cstdint>

namespace pemtra {

// Software-version indexes in which a parameter exists; bit i is index i.
using VersionSet = std::bitset<256>;

// Indexes `from` to 255 (all of them for 0, none for 256).
VersionSet VersionsFrom(int from);
inline VersionSet AllVersions() { return VersionsFrom(0); }
inline VersionSet NoVersions() { return {}; }

struct OptionList {
    static constexpr int Capacity = 70;
    static constexpr int MaxBuiltIn = 68;
    static constexpr int TextLength = 60;
    int32_t Count = 0;
    std::array<QString, Capacity + 1> Items;                    // [1..70]
    std::array<std::array<bool, 4>, Capacity + 1> ModeFlags{};  // [1..70][mode]
};

struct ParameterDef {
    static constexpr int NameLength = 55;
    static constexpr int UnitLength = 10;

    uint16_t ListNumber = 0;
    QChar GroupLetter;
    QChar GroupDigit;
    uint16_t Number = 0;
    uint16_t Register = 0;
    OptionList Options;
    QString Name;
    QString Unit;
    std::array<float, 4> Values{};
    float StagedValue = 0;
    float Default = 0;
    float Minimum = 0;
    float Maximum = 0;
    float Scale = 0;
    std::array<bool, 4> ExistsInMode{};
    uint8_t Type = 0;
    VersionSet Versions;
    bool ChangeableWhileRunning = false;
    bool TransferExclusion1 = false;
    bool TransferExclusion2 = false;
    bool Skip = false;
    int32_t AccessLevel = 0;
    int32_t DependencyClass = 0;
    bool Enabled = false;
    bool StoreAfterWrite = false;

    // The number as the drive shows it: letter, digit, "-", two digits (b1-01).
    QString NumberText() const;
    // The value of the active control mode.
    float &ActiveValue();
    float ActiveValue() const;
};

struct SoftwareVersionEntry {
    static constexpr int TextLength = 50;
    uint8_t Position = 0;
    int32_t SoftwareNumber = 0;
    QString Text;
};

struct DriveModelEntry {
    static constexpr int TextLength = 35;
    uint8_t Position = 0;
    int32_t CapacityCode = 0;
    QString Text;
};

// A table addressed by a 1-based index, with its count.
template <typename Record, int Capacity>
struct FixedTable {
    static constexpr int Slots = Capacity;
    int32_t Count = 0;
    std::array<Record, Capacity + 1> Records{};  // slot 0 unused

    Record &operator[](int index) { return Records.at(static_cast<size_t>(index)); }
    const Record &operator[](int index) const { return Records.at(static_cast<size_t>(index)); }
};

struct ParameterTableType : FixedTable<ParameterDef, 400> {};
struct MonitorTableType : FixedTable<ParameterDef, 70> {};
struct SoftwareVersionListType : FixedTable<SoftwareVersionEntry, 250> {
    // Indexes above it need a software definition file.
    uint16_t LastBuiltInIndex = 0;
};
struct ModelListType : FixedTable<DriveModelEntry, 100> {};

extern ParameterTableType ParameterTable;
extern MonitorTableType MonitorTable;
extern SoftwareVersionListType SoftwareVersionList;
extern ModelListType ModelList;

// Bookkeeping of the add routines: the running list number (each builder resets
// it) and the last list numbers that the build-mode-0 order check compares with.
extern uint16_t RunningListNumber;
extern uint16_t LastParameterListNumber;
extern uint16_t LastMonitorListNumber;

enum BuildMode : int { BuildNew = 0, BuildInPlace = 1 };

// The per-entry fields of a parameter or monitor signal, as the builders pass them.
struct ParameterEntry {
    QChar letter;
    QChar digit;
    uint16_t number = 0;
    uint16_t reg = 0;
    QString name;
    QString unit;
    std::array<float, 4> values{};
    float minimum = 0;
    float maximum = 0;
    float scale = 1;
    std::array<bool, 4> exists{true, true, true, true};
    uint8_t type = 0;
    VersionSet versions = AllVersions();
    // Parameters only:
    bool changeableWhileRunning = false;
    bool transferExclusion1 = false;
    bool transferExclusion2 = false;
    bool skip = false;
    int32_t accessLevel = 0;
    int32_t dependencyClass = 0;
    bool enabled = true;
    bool storeAfterWrite = false;
};

// Add routines; a failed check shows the named error box and ends the program.
void AddParameterDef(int mode, const ParameterEntry &entry);
void AddMonitorDef(int mode, const ParameterEntry &entry);
void AddOptionText(ParameterDef &owner, const QString &text, bool flag0, bool flag1, bool flag2, bool flag3);
void AddSoftwareVersion(uint16_t position, uint16_t softwareNumber, const QString &text);
void AddDriveModel(int32_t capacityCode, const QString &text);

// 1-based position of a parameter number such as "P1-03", -1 when there is none.
int32_t FindParameterIndex(const QString &text);

// True when the parameter exists for the active control mode and software version.
bool ParameterExists(const ParameterDef &def);

} // namespace pemtra
