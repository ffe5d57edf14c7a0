#pragma once
// Taking back trace colours stored during one visit of "Signal Colors"
// (COLORS\COLORSIG1..COLORSIG6 of the trend window's settings).

#include "platform/Reg.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace pemtra {

// The sub-key of the colours.
inline constexpr char TrendColoursSubKey[] = "COLORS";

// "COLORSIG1".."COLORSIG6".
QString TrendColourValueName(int channel);

// The colours one visit of "Signal Colors" stored, so that its Cancel can
// put back what each value held before (or remove a value that was not there).
class TrendColourChanges {
public:
    explicit TrendColourChanges(TReg &settings) : m_settings(settings) {}

    // Stores the colour at once as its decimal number, remembering the value
    // before the first change of the channel.
    void Store(int channel, int32_t colour);
    bool Changed(int channel) const;
    // Every changed value back as it was; then nothing counts as changed.
    void Undo();
    // Keeps what was stored; nothing counts as changed any more.
    void Keep();

private:
    TReg &m_settings;
    // Per channel 1..6: changed at all, and then the text stored before (none: no value).
    std::array<std::optional<std::optional<QString>>, 7> m_before{};
};

} // namespace pemtra
