#include "comm/TcpReplyStream.h"

#include "comm/ModbusFrames.h"

#include <algorithm>

namespace pemtra {

namespace {

// Transaction, protocol and length fields; the length counts the bytes after them.
constexpr qsizetype kTcpLengthCounted = 6;
// Transaction, protocol and length fields, unit identifier and function code:
// enough to tell a reply's start from bytes that only look like one.
constexpr qsizetype kTcpHeaderLength = 8;
constexpr int kShortestTcpCounted = TcpExceptionReplyLength - kTcpLengthCounted;
constexpr int kLongestTcpCounted = TcpWriteReplyLength - kTcpLengthCounted;

// Bytes nobody takes pile up only on a connection out of step; none of them
// could be matched to a request any more.
constexpr qsizetype kMaxPendingTcpBytes = 4096;

// Transaction identifiers this far behind the waiting request's are those of
// earlier requests; a reply with any other identifier is the request's own
// to judge (and to fail when it is not its own).
constexpr uint16_t kEarlierTransactions = 256;

bool IsEarlierTransaction(uint16_t replyId, uint16_t requestId)
{
    const auto back = static_cast<uint16_t>(requestId - replyId);
    return back >= 1 && back <= kEarlierTransactions;
}

bool IsTcpReplyFunction(uint8_t function)
{
    const auto plain = static_cast<uint8_t>(function & ~ExceptionFlag);
    return plain == ReadFunction || plain == WriteFunction;
}

} // namespace

void TcpReplyStream::reset() { m_pending.clear(); }

void TcpReplyStream::append(const QByteArray &bytes)
{
    m_pending.append(bytes);
    // The oldest go: a reply that came with the flood is still found.
    if (m_pending.size() > kMaxPendingTcpBytes) m_pending.remove(0, m_pending.size() - kMaxPendingTcpBytes);
}

void TcpReplyStream::awaitReply(uint16_t id)
{
    m_pending.clear();
    m_id = id;
}

bool TcpReplyStream::dropUnowned()
{
    bool earlierWent = false;
    while (!m_pending.isEmpty()) {
        if (!fitsHeaderAt(0)) {
            m_pending.remove(0, 1);
            continue;
        }
        if (!wholeHeaderAt(0) || originAt(0) == Origin::Own) break;
        const qsizetype cut = cutAt();
        if (cut > 0) {
            // The request's own reply may be starting there: it is told once
            // its header is all there.
            if (!wholeHeaderAt(cut)) break;
            m_pending.remove(0, cut);
            continue;
        }
        const qsizetype length = frameLengthAt(0);
        if (m_pending.size() < length) break;
        if (originAt(0) == Origin::Earlier) earlierWent = true;
        m_pending.remove(0, length);
    }
    return earlierWent;
}

bool TcpReplyStream::replyStarted() const
{
    if (m_pending.isEmpty()) return false;
    const Origin origin = originAt(0);
    return origin == Origin::Own || origin == Origin::Unknown;
}

bool TcpReplyStream::replyComplete(int expectedLength) const
{
    if (!replyStarted() || !wholeHeaderAt(0)) return false;
    // Cut short: all of it that will come is there once the header behind
    // it is whole.
    if (const qsizetype cut = ownCutAt(); cut > 0) return wholeHeaderAt(cut);
    if (m_pending.size() >= expectedLength) return true;
    return m_pending.size() >= TcpExceptionReplyLength && (byteAt(7) & ExceptionFlag) != 0;
}

QByteArray TcpReplyStream::takeReply()
{
    dropUnowned();
    if (!replyStarted()) return {};
    qsizetype length = m_pending.size();
    if (length >= kTcpLengthCounted) {
        const qsizetype cut = ownCutAt();
        length = cut > 0 ? cut : std::min(frameLengthAt(0), length);
    }
    const QByteArray reply = m_pending.left(length);
    m_pending.remove(0, length);
    return reply;
}

// Fields that have not come yet fit.
bool TcpReplyStream::fitsHeaderAt(qsizetype at) const
{
    const qsizetype have = std::min(m_pending.size() - at, kTcpHeaderLength);
    const auto field = [&](qsizetype index, auto fits) { return index >= have || fits(byteAt(at + index)); };
    const auto zero = [](uint8_t byte) { return byte == 0; };
    return field(2, zero) && field(3, zero) && field(4, zero) &&
           field(5, [](uint8_t byte) { return byte >= kShortestTcpCounted && byte <= kLongestTcpCounted; }) &&
           field(7, IsTcpReplyFunction);
}

bool TcpReplyStream::wholeHeaderAt(qsizetype at) const
{
    return m_pending.size() - at >= kTcpHeaderLength && fitsHeaderAt(at);
}

TcpReplyStream::Origin TcpReplyStream::originAt(qsizetype at) const
{
    if (m_pending.size() - at < 2) return Origin::Unknown;
    const uint16_t id = wordAt(at);
    if (id == m_id) return Origin::Own;
    return IsEarlierTransaction(id, m_id) ? Origin::Earlier : Origin::Other;
}

// For a header whose length field has come and fits.
qsizetype TcpReplyStream::frameLengthAt(qsizetype at) const { return kTcpLengthCounted + byteAt(at + 5); }

// Inside the waiting request's reply at the front, the first place where
// another reply starts: a whole header, or the beginning of one that fits
// where bytes beyond the stated length came too. The front reply was cut
// short there, and the frame behind it is no part of it. 0 when there is none.
qsizetype TcpReplyStream::ownCutAt() const
{
    const qsizetype stated = frameLengthAt(0);
    const bool moreBehind = m_pending.size() > stated;
    const qsizetype end = std::min(stated, m_pending.size());
    for (qsizetype at = 1; at < end; ++at) {
        if (fitsHeaderAt(at) && (moreBehind || wholeHeaderAt(at))) return at;
    }
    return 0;
}

// Inside the reply at the front, the first place where another whole header
// stands or the waiting request's own reply may be beginning: the front one
// was cut short there. 0 when there is none.
qsizetype TcpReplyStream::cutAt() const
{
    const qsizetype end = std::min(frameLengthAt(0), m_pending.size());
    const auto ownSoFar = [this](qsizetype at) {
        return m_pending.size() - at < 2 ? byteAt(at) == (m_id >> 8) : originAt(at) == Origin::Own;
    };
    for (qsizetype at = 1; at < end; ++at) {
        if (fitsHeaderAt(at) && (wholeHeaderAt(at) || ownSoFar(at))) return at;
    }
    return 0;
}

} // namespace pemtra
