#pragma once
// Frames from the serial line's bytes, by their lengths and CRCs alone.
// - A beginning that can still become the echo of a frame sent waits for it
//   whole, whatever pauses come; seven bytes of an echo whose eighth is not
//   the echo's are an echo damaged on the way.
// - A beginning that can still become a reply of a station a reply may come
//   from waits for its rest, however long the line pauses inside it; a read
//   reply that could still begin a request sent back, for a pause behind it.
// - A reply damaged on the way ends as soon as it is as long as its function
//   byte says, where that names what a frame owed asked and nothing came
//   behind it yet; else at a pause. It is none where a reply may begin at a
//   pause inside it, seen or not.
// - Bytes that can begin no frame are noise, with what follows them without
//   a pause; an echo ends it, and so does a reply where the line may have
//   paused unseen, or behind the first byte of the noise alone (the byte a
//   line driver leaves as it switches over).

#include "comm/ModbusFrames.h"

#include <QtGlobal>

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pemtra {

// When bytes reached the port: not before `earliest`, and by `latest` when
// the program saw them; apart after a spell the program was too busy to look.
struct CameAt {
    qint64 earliest = 0, latest = 0;
};

// What the framing knows of the line besides its bytes.
struct FramingView {
    // Frames the converter is still to send back, as they went out.
    std::vector<std::array<uint8_t, EchoLength>> echoesOwed;
    // Those owed an answer, and the last one sent to.
    std::bitset<256> stations;
    // The functions the frames owed an answer asked.
    std::bitset<256> functions;
    // When each of the bytes came: the line may have paused unseen before
    // one whose time is not exact. Empty: all seen as they came.
    std::span<const CameAt> times;
    // With noise before them: how many bytes of it came since it began.
    size_t noiseRun = 0;

    bool mayHavePausedBefore(size_t at) const { return at < times.size() && times[at].earliest < times[at].latest; }
};

struct CutFrame {
    enum class Kind { Reply, Echo, Noise };
    Kind kind = Kind::Noise;
    size_t begin = 0;
    size_t length = 0;
    // Noise that begins and is as long as a reply: a reply damaged on the way.
    bool likeReply = false;
    size_t noiseBefore = 0;  // of noise: bytes of the same run of it before these
};

struct Framing {
    std::vector<CutFrame> frames;  // the whole frames, in order
    size_t kept = 0;               // where the bytes still to keep begin
    bool inNoise = false;          // the bytes kept go on noise that came before them
    size_t noiseRun = 0;           // and so many bytes of it came since it began
};

// `pauses`: where the line paused before the byte there (ascending); `quiet`:
// the line paused behind the last.
Framing CutFrames(std::span<const uint8_t> bytes, std::span<const size_t> pauses, bool inNoise, bool quiet,
                  const FramingView &view);

} // namespace pemtra
