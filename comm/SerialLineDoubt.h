#pragma once
// Doubt on the serial line: answers nobody asked for (copies, a second
// device on an address) and answers quicker than the drive answers, which
// may be such a copy come ahead of the drive's own. It only fails a try (two
// different answers to one frame) or holds a try's end or the next frame
// back until an answer in flight had time to come; it never asks again.
// Frames nobody asked for are told once a link, and again after they stopped.

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace pemtra {

// How long an answer on the serial line can still take.
struct LineTimes {
    qint64 responseDelay = 0;  // the configured wait for an answer
    qint64 replyFrame = 0;     // the longest reply frame on the line
    qint64 wholeRequest = 0;   // all tries of a request, each with its transmission delay
};

class SerialLineDoubt {
public:
    // Of the line's times, as the running request has them.
    explicit SerialLineDoubt(const LineTimes &times) : m_times(&times) {}

    // Every answer counted to a frame; `reg`, where the running request took it.
    void answer(qint64 at, const std::vector<uint8_t> &bytes, std::optional<uint16_t> reg);
    // An answer was held for a copy, and none came.
    void copyMissed();
    // An own answer that came alone, `took` after its frame and whole at
    // `whole`: the drive's pace (where `showsPace`), unless sooner than the
    // drive answers; then the try and the next request wait for the answer it
    // may have come ahead of, and `nextFrame` for its bytes.
    void ownAnswer(qint64 at, qint64 took, qint64 whole, qint64 nextFrame, bool showsPace);
    // A frame nobody was owed came.
    void nobody(qint64 at, const std::vector<uint8_t> &bytes);
    // When an answer of just these bytes came within the last whole request's time.
    std::optional<qint64> tookLately(const std::vector<uint8_t> &bytes) const
    {
        const auto taken = std::find_if(m_answers.rbegin(), m_answers.rend(), [&bytes](const Answer &answer) { return answer.bytes == bytes; });
        return taken == m_answers.rend() ? std::nullopt : std::optional(taken->at);
    }

    // The quickest and slowest own answers that came alone, of the last 2 s.
    std::optional<std::pair<qint64, qint64>> pace(qint64 now) const;
    // Until when the next request's first frame is held back, or a time long
    // past; while answers come twice, until a copy of the latest had its time.
    qint64 holdUntil(qint64 now) const;
    void holdPassed(qint64 now);  // the hold passed with nothing come
    bool copiesRecent(qint64 at) const;  // frames nobody asked for come
    // Whether `bytes`, come at `at` where a frame asking `reg` is owed, are
    // the copy of an answer to another register: the same bytes, as long
    // after it as the latest copy came after its own, give or take `within`.
    bool copyOf(const std::vector<uint8_t> &bytes, uint16_t reg, qint64 at, qint64 within) const;

    // What doubt makes of the frames one try reads: two different answers to
    // one frame leave it in doubt; while answers come twice, so does a
    // different one an earlier frame took before it (its copy may pass as own).
    struct Reading {
        std::optional<std::vector<uint8_t>> own;       // the first answer to one of its frames
        std::optional<std::vector<uint8_t>> absorbed;  // the latest an earlier frame took, while copies came
        std::optional<std::vector<uint8_t>> sentBack;  // a read request sent back where no echo is owed
        qint64 holdEnd = std::numeric_limits<qint64>::min() / 2;  // held for copies, or a quick answer, until then
        bool heldForCopy = false;
        bool inDoubt = false;
        bool nobody = false;  // a frame nobody was owed came
    };
    // `own`: an answer to one of its frames, whole at `whole`; else one an earlier frame took.
    void readAnswer(Reading &reading, const std::vector<uint8_t> &bytes, bool own, qint64 at, qint64 whole) const;
    void readNobody(Reading &reading, const std::vector<uint8_t> &bytes) const;

    // Once a link, at the first frame nobody was owed.
    bool takeExtraNotice();
    // What the user was told is told again; what the drive showed holds.
    void portClosed();
    // Another line: nothing of the last one holds.
    void forget() { *this = SerialLineDoubt(*m_times); }

private:
    struct Spell { qint64 from = 0, quickest = 0, slowest = 0; };
    struct Copy { qint64 at = 0, delay = 0; };
    struct Answer { qint64 at = 0; std::vector<uint8_t> bytes; std::optional<uint16_t> reg; };
    struct Quick { qint64 at = 0, took = 0, holdUntil = 0; bool showsPace = true; };

    void remember(qint64 at, qint64 took);
    qint64 copyHold(qint64 at) const;

    const LineTimes *m_times;
    std::deque<Spell> m_alone;  // the drive's own answers that came alone, of the last 2 s
    std::optional<Quick> m_quick;
    qint64 m_lastQuiet = 0;        // when the line was last seen quiet behind an answer
    std::deque<Copy> m_copies;     // frames nobody was owed, of the last 30 s
    int m_copiesMissed = 0;  // answers held for a copy in a row that none came behind
    std::deque<Answer> m_answers;  // of the last whole request's time, the latest kept always
    bool m_extraNoticed = false;
    bool m_extraNoticeDue = false;
};

} // namespace pemtra
