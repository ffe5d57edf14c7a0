/*
 * Writes trace colours to the settings at once and can take them back. Store fills a channel's
 * slot in m_before just before its first write; Undo restores from the filled slots, and Undo and
 * Keep both leave all slots empty for the next round of changes.
 */
#include "trend/TrendColours.h"

#include "trend/TrendSettings.h"

namespace pemtra {

QString TrendColourValueName(int channel) { return QStringLiteral("COLORSIG%1").arg(channel); }

void TrendColourChanges::Store(int channel, int32_t colour)
{
    auto &before = m_before.at(static_cast<size_t>(channel));
    if (!before) {
        const QString subKey = QLatin1String(TrendColoursSubKey);
        const QString name = TrendColourValueName(channel);
        // An empty inner optional still fills the outer one, so a value that was absent counts as
        // changed and Undo deletes it.
        before.emplace(m_settings.ValueExists(subKey, name)
                           ? std::optional<QString>(m_settings.ReadString(subKey, name, QString()))
                           : std::nullopt);
    }
    WriteTrendColour(m_settings, channel, colour);
}

bool TrendColourChanges::Changed(int channel) const { return m_before.at(static_cast<size_t>(channel)).has_value(); }

void TrendColourChanges::Undo()
{
    const QString subKey = QLatin1String(TrendColoursSubKey);
    for (size_t channel = 1; channel < m_before.size(); ++channel) {
        const auto &before = m_before[channel];
        if (!before) continue;
        const QString name = TrendColourValueName(static_cast<int>(channel));
        if (*before)
            m_settings.WriteString(subKey, name, **before);
        else
            m_settings.DeleteValue(subKey, name);
    }
    Keep();
}

void TrendColourChanges::Keep() { m_before = {}; }

} // namespace pemtra
