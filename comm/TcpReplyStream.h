#pragma once
// The bytes a Modbus/TCP station sends, read as the reply to the one request
// that waits. TCP keeps no message boundaries, and a station that cut a
// reply short, answered after its request gave up or put bytes on the
// connection that answer nothing leaves the stream out of step with the
// requests. Replies are therefore found by their headers: the transaction
// identifier of the waiting request, protocol identifier 0, a length that
// fits a reply to a one-register request and a read or write function code.
// What cannot be the start of such a reply is dropped, and a late reply of
// an earlier request, or one of no request of ours, goes as a whole. The
// length in a header counts only as far as no other reply begins inside it,
// so a reply cut short, the waiting request's own too, never swallows the
// frame behind it: the own one is handed over as far as it came, and what is
// behind it is judged on its own.

#include <QByteArray>
#include <cstdint>

namespace pemtra {

class TcpReplyStream {
public:
    // A new connection: nothing of an earlier one is still to come.
    void reset();
    void append(const QByteArray &bytes);

    // Request `id` is about to go out: nothing received so far can answer it.
    void awaitReply(uint16_t id);

    // Drops from the front what cannot be the waiting request's reply; true
    // when a whole reply of an earlier request went, which shows the station
    // answering in turn.
    bool dropUnowned();

    // Looked at after dropUnowned: the waiting request's own reply has begun
    // at the front.
    bool replyStarted() const;
    // That reply has the expected length, is a whole exception reply, or
    // was cut short by the whole header of a frame behind it.
    bool replyComplete(int expectedLength) const;
    // Takes that reply out for the checks, up to where it was cut short.
    // Of one still incomplete the checks get what came; its rest carries no
    // header and is dropped when it comes.
    QByteArray takeReply();

private:
    enum class Origin { Unknown, Own, Earlier, Other };

    uint8_t byteAt(qsizetype index) const { return static_cast<uint8_t>(m_pending.at(index)); }
    uint16_t wordAt(qsizetype index) const { return static_cast<uint16_t>(byteAt(index) * 256 + byteAt(index + 1)); }

    bool fitsHeaderAt(qsizetype at) const;
    bool wholeHeaderAt(qsizetype at) const;
    Origin originAt(qsizetype at) const;
    qsizetype frameLengthAt(qsizetype at) const;
    qsizetype ownCutAt() const;
    qsizetype cutAt() const;

    QByteArray m_pending;
    uint16_t m_id = 0;  // the transaction identifier of the waiting request
};

} // namespace pemtra
