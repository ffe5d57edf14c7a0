#pragma once
// Frames from the serial line's bytes, by their lengths and CRCs alone: a
// plain function of the bytes kept, where the line paused among them, the
// echoes owed and the stations a reply may come from.
//
// - A beginning that can still become the echo of a frame sent (the
//   converter sends it back as it goes out) waits for the echo whole,
//   whatever pauses come; an echo is never a reply. Seven bytes of an echo
//   whose eighth is not the echo's are an echo damaged on the way.
// - A reply begins with a station a reply may come from. A beginning that
//   can still become one waits for its rest, however long the line pauses
//   inside it (an adapter hands a reply over in pieces); a read reply whose
//   bytes could still begin a read request sent back waits for the byte that
//   tells them apart until the line paused behind it.
// - A reply damaged on the way ends as soon as it is as long as its function
//   byte says, where that names what a frame owed asked and nothing came
//   behind it yet; else damage in that byte may make it look shorter than it
//   is, and it ends at a pause.
// - Bytes that can begin no frame are noise, dropped together with what
//   follows them without a pause; a frame sent, coming back behind the
//   noise, ends it, and so does a reply whole and sound, or still to become
//   one, where the line may have paused unseen.

#include "comm/ModbusFrames.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pemtra {

// What the framing knows of the line besides its bytes.
struct FramingView {
    // Frames the converter is still to send back, as they went out.
    std::vector<std::array<uint8_t, EchoLength>> echoesOwed;
    // Stations a reply may come from: those owed an answer, and the last one sent to.
    std::bitset<256> stations;
    // The functions the frames owed an answer asked: a reply damaged on the
    // way that names one of them is as long as that names it.
    std::bitset<256> functions;
    // Where among the bytes the line may have paused unseen (ascending): they
    // came while the program was too busy to look.
    std::vector<size_t> unseenPauses;
};

struct CutFrame {
    enum class Kind { Reply, Echo, Noise };
    Kind kind = Kind::Noise;
    size_t begin = 0;
    size_t length = 0;
    // Noise at least as long as a reply that begins as one of a station a
    // reply may come from: a reply damaged on the way, or bytes like one.
    bool likeReply = false;
};

struct Framing {
    std::vector<CutFrame> frames;  // the whole frames, in order
    size_t kept = 0;               // where the bytes still to keep begin
    bool inNoise = false;          // the bytes kept go on noise that came before them
};

// `bytes`: the bytes kept, `pauses`: where among them the line paused before
// the byte there (ascending), `inNoise`: they go on noise that came before
// them, `quiet`: the line paused behind the last of them.
Framing CutFrames(std::span<const uint8_t> bytes, std::span<const size_t> pauses, bool inNoise, bool quiet,
                  const FramingView &view);

} // namespace pemtra
