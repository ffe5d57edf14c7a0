#pragma once
// The one settings component. Every setting is a string value below the
// program's settings root (organisation "Tolvane", application "Pemtra") at a
// key path written with backslashes as the program always wrote it, e.g.
// "SOFTWARE\Tolvane\Pemtra\SETUP" with the sub-key "PRG". A failed read gives
// the caller's default. A write replaces the settings file only with a whole,
// checked new file; a write that fails leaves the file as it was, is dropped,
// and is shown once as a warning naming the settings that were not stored. A
// write that finds the file being changed by another program waits instead
// (reads see it) until the file has lain unchanged, and is then stored on the
// file as that program left it; only a store that fails then too is shown. A
// settings file that is a link is stored where the link leads.
//
// A store of several values opens a SettingsBatch around its writes: they
// then reach the file together at its end, or none does.

#include <QString>
#include <cstdint>
#include <optional>

namespace pemtra {

// Integer text conversion as the program's files and settings have always been
// read: optional leading blanks and sign, decimal digits or "$" followed by
// hexadecimal digits, the whole text, a 32-bit signed result. Hexadecimal texts
// up to $FFFFFFFF wrap into the signed range ($FFFFFFFF is -1).
std::optional<int32_t> TryStrToInt(const QString &text);
int32_t StrToIntDef(const QString &text, int32_t fallback);

// Each root's settings file is found once and kept open for the process.
// Code that moves the settings elsewhere with QSettings::setPath (tests and
// tools do; the program never does) calls this afterwards, so the next access
// finds the file anew.
void SettingsLocationChanged();

#ifdef PEMTRA_FUZZ_BUILD
// The fuzz build alone (a compile option of its own) keeps every store that
// changes something in its process instead of writing the file: the settings
// target stores hundreds of times a second, and Qt's writer with the checks
// of a whole-file store would take most of its time. Reads see such a store
// until the file is replaced from outside. How many were kept so far:
int SettingsStoresKeptInProcess();
#endif

// The folder of the user's settings file, made when it is missing; empty
// when it cannot be made.
QString SettingsFolder();

// Stores the values that still wait for a file another program changed (as
// soon as it has lain unchanged, a moment at most) and shows at once the
// warnings of failed stores that still wait for the event loop. The program
// calls it when its event loop has ended, so that nothing written while it
// closed is lost or goes unsaid.
void ShowSettingsWarningsLeft();

enum TRoot { rHKEY_CURRENT_USER = 0, rHKEY_LOCAL_MACHINE = 1 };

// Holds back the writes its own code makes while it lives and stores them all
// as one new settings file when it ends; reads in the meantime see the held
// values. A batch opened inside another by the same code joins it. A write
// made by a handler that runs in an event loop started inside the batch (a
// timer during a wait) is not the batch's: it is stored on its own, and a
// batch that handler opens is one of its own. Nothing waits inside a batch.
// `what` names the settings in the warning of a failed store: "The <what>
// could not be saved: <reason>." The warning is shown from the event loop
// once no batch is open, never from the store itself.
class SettingsBatch {
public:
    explicit SettingsBatch(const QString &what);
    // Stores what was written; an exception passing through drops it instead.
    ~SettingsBatch();
    SettingsBatch(const SettingsBatch &) = delete;
    SettingsBatch &operator=(const SettingsBatch &) = delete;

private:
    int m_exceptions;
    // Whether this one opened its own batch rather than joining an open one.
    bool m_own = false;
};

class TCustomRegistry {
public:
    TCustomRegistry() = default;
    explicit TCustomRegistry(const QString &path) : FPath(path) {}

    // True when the key Path\Section holds anything; creates nothing. Reads and
    // writes address their own absolute key and do not depend on it.
    bool OpenKey();
    void CloseKey();

    bool ReadBool(const QString &subKey, const QString &name, bool fallback) const;
    int32_t ReadInteger(const QString &subKey, const QString &name, int32_t fallback) const;
    QString ReadString(const QString &subKey, const QString &name, const QString &fallback) const;

    void WriteBool(const QString &subKey, const QString &name, bool value);
    void WriteInteger(const QString &subKey, const QString &name, int32_t value);
    void WriteString(const QString &subKey, const QString &name, const QString &value);

    // Whether the value is stored at all, for callers that must tell a missing
    // value from an empty one.
    bool ValueExists(const QString &subKey, const QString &name) const;
    // Removes the value, for a secret that has moved out of the settings.
    void DeleteValue(const QString &subKey, const QString &name);

    // The settings key of a value: "SOFTWARE\Tolvane\Pemtra\SETUP", "PRG\", "L1B"
    // gives "SOFTWARE/Tolvane/Pemtra/SETUP/PRG/L1B".
    static QString SettingsKey(const QString &path, const QString &subKey, const QString &name);

protected:
    QString FPath;
    QString FSection;
    TRoot FRoot = rHKEY_CURRENT_USER;
};

class TReg : public TCustomRegistry {
public:
    using TCustomRegistry::TCustomRegistry;

    QString Path() const { return FPath; }
    void setPath(const QString &path) { FPath = path; }
    QString Section() const { return FSection; }
    void setSection(const QString &section) { FSection = section; }
    // rHKEY_LOCAL_MACHINE addresses the same keys in the system-wide settings.
    TRoot Root() const { return FRoot; }
    void setRoot(TRoot root) { FRoot = root; }
};

} // namespace pemtra
