#include "comm/SerialFraming.h"

#include <algorithm>
#include <bit>

namespace pemtra {

namespace {

using Echoes = std::vector<std::array<uint8_t, EchoLength>>;

size_t Agreeing(std::span<const uint8_t> bytes, const std::array<uint8_t, EchoLength> &echo)
{
    return static_cast<size_t>(std::ranges::mismatch(bytes, echo).in1 - bytes.begin());
}

// How many bytes agree with the echo owed that agrees longest.
size_t EchoPrefix(std::span<const uint8_t> bytes, const Echoes &echoes)
{
    size_t longest = 0;
    for (const auto &echo : echoes) longest = std::max(longest, Agreeing(bytes, echo));
    return longest;
}

// The converter sends the frames back in order: the echo that came (or came
// damaged) is the oldest one it agrees with.
void Consume(std::span<const uint8_t> bytes, size_t agree, Echoes &echoes)
{
    const auto echo = std::find_if(echoes.begin(), echoes.end(),
                                   [&](const auto &owed) { return Agreeing(bytes, owed) >= agree; });
    if (echo != echoes.end()) echoes.erase(echo);
}

// An echo owed, whole, or one whose every byte so far agrees: more may come.
bool EchoAt(std::span<const uint8_t> bytes, const Echoes &echoes)
{
    const size_t agree = EchoPrefix(bytes, echoes);
    return agree == static_cast<size_t>(EchoLength) || (agree > 0 && agree == bytes.size());
}

// The first place after `at` where the line paused, or `end`.
size_t NextPause(std::span<const size_t> pauses, size_t at, size_t end)
{
    const auto pause = std::upper_bound(pauses.begin(), pauses.end(), at);
    return pause == pauses.end() ? end : std::min(*pause, end);
}

// Of a byte inside noise begun at `noiseFrom` (before the first byte where
// it came before them), where the line may have paused unseen, or right
// behind the noise's first byte: the length of a sound reply it begins, 0
// while it may still become one; else -1.
int ReplyInNoise(std::span<const uint8_t> bytes, size_t at, std::ptrdiff_t noiseFrom, const FramingView &view)
{
    const bool behindFirst = static_cast<std::ptrdiff_t>(at) - noiseFrom == 1;
    if (!view.mayHavePausedBefore(at) && !behindFirst) return -1;
    if (!view.stations[bytes[at]]) return -1;
    return RtuFrameLength(bytes.subspan(at), bytes[at]);
}

// Of a beginning that makes no frame but begins as a reply: how long the
// reply damaged on the way would be, as long as no frame can begin at a pause
// among its bytes; 0 where it is none.
size_t DamagedReplyLength(std::span<const uint8_t> bytes, size_t at, std::span<const size_t> pauses,
                          const FramingView &view, const Echoes &echoes)
{
    const auto rest = bytes.subspan(at);
    if (rest.size() < 2) return 0;
    // A bit damaged in the function byte may leave one no reply has: one
    // bit off a function asked, the reply is as long as that function's.
    // Where an echo is owed, it may as well be the echo damaged.
    int known = RtuReplyLength(rest[1]);
    for (const uint8_t function : {ReadFunction, WriteFunction})
        if (known <= 0 && echoes.empty() && view.functions[function] &&
            std::popcount(static_cast<unsigned>(rest[1] ^ function)) == 1)
            known = RtuReplyLength(function);
    if (known <= 0) return 0;
    const size_t length = static_cast<size_t>(known);
    const size_t upTo = std::min(at + length, bytes.size());
    for (size_t pause = NextPause(pauses, at, upTo); pause < upTo; pause = NextPause(pauses, pause, upTo)) {
        const auto from = bytes.subspan(pause);
        if (EchoAt(from, echoes) || (view.stations[from[0]] && RtuFrameLength(from, from[0]) >= 0)) return 0;
    }
    // Nor where one may begin where the line paused unseen, or behind its
    // first byte: a lone byte of a station whose number reads as a function,
    // ahead of the reply, is noise, not the reply damaged.
    for (size_t next = at + 1; next < upTo; ++next)
        if (ReplyInNoise(bytes, next, static_cast<std::ptrdiff_t>(at), view) >= 0) return 0;
    return length;
}

} // namespace

Framing CutFrames(std::span<const uint8_t> bytes, std::span<const size_t> pauses, bool inNoise, bool quiet,
                  const FramingView &view)
{
    Framing out;
    Echoes echoes = view.echoesOwed;
    const size_t end = bytes.size();
    size_t at = 0;
    bool noise = inNoise;
    std::ptrdiff_t noiseFrom = inNoise ? -static_cast<std::ptrdiff_t>(view.noiseRun) : 0;
    // Bytes of the run of noise before `at`.
    const auto noiseRun = [&] { return static_cast<size_t>(static_cast<std::ptrdiff_t>(at) - noiseFrom); };
    const auto noiseFromHere = [&] {
        noise = true;
        noiseFrom = static_cast<std::ptrdiff_t>(at);
    };
    // Noise up to `to`, where the cutting goes on.
    const auto noiseTo = [&](size_t to, bool likeReply, size_t noiseBefore = 0) {
        if (at < to) out.frames.push_back({CutFrame::Kind::Noise, at, to - at, likeReply, noiseBefore});
        at = to;
    };
    while (at < end) {
        if (noise) {
            const size_t pause = NextPause(pauses, at, end);
            size_t echo = at;
            int unseen = -1;
            for (; echo < pause && !EchoAt(bytes.subspan(echo), echoes); ++echo) {
                unseen = ReplyInNoise(bytes, echo, noiseFrom, view);
                if (unseen >= 0) break;
            }
            noiseTo(echo, false, noiseRun());
            // The rest of a reply that may have begun behind the noise is
            // waited for in the noise still.
            if (unseen == 0) break;
            if (echo < pause || pause < end || quiet) {
                noise = false;
                continue;
            }
            break;
        }
        const auto rest = bytes.subspan(at);
        const size_t echo = EchoPrefix(rest, echoes);
        if (echo == static_cast<size_t>(EchoLength)) {
            Consume(rest, echo, echoes);
            out.frames.push_back({CutFrame::Kind::Echo, at, static_cast<size_t>(EchoLength), false});
            at += static_cast<size_t>(EchoLength);
            continue;
        }
        // Every byte so far is the echo's: the rest of it is still to come.
        if (echo > 0 && echo == rest.size()) break;
        if (echo == static_cast<size_t>(EchoLength - 1)) {
            Consume(rest, echo, echoes);
            noiseTo(at + static_cast<size_t>(EchoLength), false);
            continue;
        }
        if (!view.stations[rest[0]]) {
            noiseFromHere();
            continue;
        }
        int length = RtuFrameLength(rest, rest[0]);
        if (length == 0 && quiet && rest.size() > 1 && RtuReplyLength(rest[1]) > 0 &&
            rest.size() >= static_cast<size_t>(RtuReplyLength(rest[1])))
            length = RtuFrameLength(rest, rest[0], true);
        if (length == 0) break;
        if (length < 0) {
            // A reply damaged on the way is noise like a reply as a whole,
            // whatever pauses come inside it. Damage in its function byte may
            // make it look shorter than it is, so it ends at a pause within
            // the longest reply; bytes going on without one are a babble.
            if (const size_t damaged = DamagedReplyLength(bytes, at, pauses, view, echoes); damaged > 0) {
                if (end < at + damaged) break;
                // It ends here where an echo owed begins right behind it (the
                // echo waits whole), or all that came ends here and its
                // function is one asked.
                const auto next = bytes.subspan(at + damaged);
                if (next.empty() ? view.functions[rest[1]] : EchoAt(next, echoes)) {
                    noiseTo(at + damaged, true);
                    continue;
                }
                const size_t longest = at + std::max(damaged, static_cast<size_t>(RtuWriteReplyLength));
                const size_t behind = NextPause(pauses, at + damaged - 1, std::min(longest, end));
                const bool pausedBehind = behind < std::min(longest, end) || (behind == end && quiet) ||
                                          std::binary_search(pauses.begin(), pauses.end(), behind);
                if (pausedBehind) {
                    noiseTo(behind, true);
                    continue;
                }
                // A frame right behind it, too soon for the line to have
                // paused, ends it all the same.
                const int nextLength = next.empty() ? -1 : RtuFrameLength(next, next[0]);
                if (nextLength > 0) {
                    noiseTo(at + damaged, true);
                    continue;
                }
                if ((nextLength == 0 || end <= longest) && !quiet) break;
            }
            noiseFromHere();
            continue;
        }
        out.frames.push_back({CutFrame::Kind::Reply, at, static_cast<size_t>(length), false});
        at += static_cast<size_t>(length);
    }
    out.kept = at;
    // The line paused behind all that came: what comes next may begin a frame.
    out.inNoise = noise && !(quiet && at == end);
    if (out.inNoise) out.noiseRun = noiseRun();
    return out;
}

} // namespace pemtra
