/*
 * Moves the flash tool's port index, dialog folder and list of four recent files between the
 * settings and the records FlashLinkState and FlashToolState. Each function that reads or writes
 * settings opens the key for itself and closes it again. AddFlashHistory may leave a file in the
 * list twice; RebuildFlashHistory clears such repeats and gives the captions, so it belongs after
 * a load or an addition.
 */
#include "flash/FlashSettings.h"

#include "flash/FlashState.h"
#include "platform/Reg.h"

#include <QDir>
#include <QFileInfo>

namespace pemtra {

namespace {

TReg FlashRegSetup() { return TReg(QString::fromLatin1(FlashSettingsPath)); }

const QString kFlashHistoryKey = QStringLiteral("FHISFLASH");

} // namespace

uint16_t FlashPortIndexFromStored(int32_t stored)
{
    // Going through unsigned makes negative values well defined: -1 becomes 255 and so index 0,
    // while 260 becomes 4.
    const auto index = static_cast<uint16_t>(static_cast<uint32_t>(stored) & 0xFF);
    return index >= 20 ? 0 : index;
}

uint16_t LoadFlashPortIndex()
{
    TReg reg = FlashRegSetup();
    reg.OpenKey();
    FlashLinkState.PortIndex = FlashPortIndexFromStored(reg.ReadInteger(QStringLiteral("SETUP"), QStringLiteral("PORT"), 0));
    reg.CloseKey();
    return FlashLinkState.PortIndex;
}

void SaveFlashPortIndex(int index)
{
    TReg reg = FlashRegSetup();
    reg.OpenKey();
    // Only the setting changes; FlashLinkState.PortIndex keeps its value until LoadFlashPortIndex
    // runs.
    reg.WriteInteger(QStringLiteral("SETUP"), QStringLiteral("PORT"), index & 0xFF);
    reg.CloseKey();
}

QString FlashPortText(int index) { return QStringLiteral("Com%1").arg(index + 1); }

void LoadFlashFolder()
{
    TReg reg = FlashRegSetup();
    reg.OpenKey();
    FlashToolState.LastFolder = reg.ReadString(QStringLiteral("PATH"), QStringLiteral("ORG"), QString());
    reg.CloseKey();
}

void SaveFlashFolder()
{
    FlashToolState.LastFolder = FlashCurrentFolder();
    TReg reg = FlashRegSetup();
    reg.OpenKey();
    reg.WriteString(QStringLiteral("PATH"), QStringLiteral("ORG"), FlashToolState.LastFolder);
    reg.CloseKey();
}

QString FlashCurrentFolder() { return FlashToolState.CurrentFolder; }

bool SetFlashCurrentFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir()) return false;
    // The absolute path keeps the folder valid even if the process's own folder changes later.
    FlashToolState.CurrentFolder = QDir::toNativeSeparators(info.absoluteFilePath());
    return true;
}

void LoadFlashHistory()
{
    TReg reg = FlashRegSetup();
    reg.OpenKey();
    for (int n = 0; n < 4; ++n)
        FlashToolState.History[static_cast<size_t>(n)] =
            reg.ReadString(kFlashHistoryKey, QStringLiteral("H%1").arg(n + 1), QString());
    reg.CloseKey();
}

void AddFlashHistory(const QString &fileName)
{
    auto &history = FlashToolState.History;
    SettingsBatch batch(QStringLiteral("file history"));
    TReg reg = FlashRegSetup();
    reg.OpenKey();
    // The shift runs from the bottom up, since the other direction would copy the newest entry
    // over all the others. The oldest entry drops out.
    history[3] = history[2];
    history[2] = history[1];
    history[1] = history[0];
    history[0] = fileName;
    for (int n = 0; n < 4; ++n)
        reg.WriteString(kFlashHistoryKey, QStringLiteral("H%1").arg(n + 1), history[static_cast<size_t>(n)]);
    reg.CloseKey();
}

std::array<QString, 4> RebuildFlashHistory()
{
    auto &history = FlashToolState.History;
    // The newest of equal entries survives and the gap stays: A, B, A, C becomes A, B, empty, C.
    for (size_t n = 1; n < history.size(); ++n)
        for (size_t earlier = 0; earlier < n; ++earlier)
            if (!history[n].isEmpty() && history[n] == history[earlier]) {
                history[n].clear();
                break;
            }
    std::array<QString, 4> captions;
    for (size_t n = 0; n < history.size(); ++n) {
        const QString &entry = history[n];
        // An entry whose file is missing gets no caption but stays in the history, so it can show
        // again once the file is back.
        if (!entry.startsWith(QLatin1Char('*')) && QFileInfo(entry).isFile()) captions[n] = entry;
    }
    return captions;
}

} // namespace pemtra
