#pragma once
// The six trace colours as the trend recorder keeps them: colour numbers
// (0x00BBGGRR) under COLORS\COLORSIG1..COLORSIG6 of the trend window's
// settings key, written the moment a colour is picked, never at close.

#include "platform/Reg.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace pemtra {

// The trend window's settings key.
inline constexpr char TrendSettingsPath[] = "SOFTWARE\\Tolvane\\Pemtra\\OSC\\SETTINGS2";
inline constexpr char TrendColoursSubKey[] = "COLORS";

// Per channel 1..6 (index 0 unused): red, blue, black, green, purple, aqua.
inline constexpr std::array<int32_t, 7> TrendDefaultColours = {0, 255, 16711680, 0, 32768, 8388736, 16776960};

// "COLORSIG1".."COLORSIG6".
QString TrendColourValueName(int channel);

// The stored colour of a channel; its default when none is stored or the
// text is no number.
int32_t ReadTrendColour(const TReg &settings, int channel);
// Stores the colour as its decimal number at once.
void StoreTrendColour(TReg &settings, int channel, int32_t colour);

// The colours one visit of "Signal Colors" stored, so that its Cancel can
// put back what each value held before (or remove a value that was not there).
class TrendColourChanges {
public:
    explicit TrendColourChanges(TReg &settings) : m_settings(settings) {}

    // Stores the colour, remembering the value before the first change of the channel.
    void Store(int channel, int32_t colour);
    bool Changed(int channel) const;
    // Every changed value back as it was; then nothing counts as changed.
    void Undo();
    // Keeps what was stored; nothing counts as changed any more.
    void Keep();

private:
    TReg &m_settings;
    // Per channel: changed at all, and then the text stored before (none: no value).
    std::array<std::optional<std::optional<QString>>, 7> m_before{};
};

} // namespace pemtra
