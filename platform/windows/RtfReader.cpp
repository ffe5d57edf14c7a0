/*
 * Turns RTF bytes into formatted text in a QTextDocument in one forward pass. ReadRtf checks the
 * opening, empties the document and starts an RtfParser, whose loop hands braces, backslashes and
 * plain characters to their handlers. The look and destination in force sit in m_state, which an
 * opening brace saves and a closing brace restores. Characters gather in m_text and reach the
 * document through flush when the look changes, a paragraph ends or the input ends.
 */
#include "platform/windows/RtfReader.h"

#include <QColor>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace pemtra::platform {

namespace {

// Windows-1252 at 0x80 to 0x9F; the five codes it leaves free pass as they are,
// as the system's own conversion does. Every other byte is Latin-1.
constexpr std::array<char16_t, 32> RtfCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// 0x80 takes table entry 0 and gives U+20AC; 0xE9 lies outside the table and stays U+00E9.
QChar RtfCp1252Char(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0) return QChar(RtfCp1252High[byte - 0x80]);
    return QChar(byte);
}

int RtfHexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Where a group's characters go. Being part of the group state, it is inherited by inner groups
// and ends with the closing brace.
enum class RtfDestination : unsigned char { Text, Skipped, ColourTable };

// What a group sets for its text; a closing brace gives back its parent's.
struct RtfGroupState {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int HalfPoints = 0;  // 0: the document's own size
    int Colour = -1;     // into the colour table; -1 the automatic colour
    int UnicodeSkip = 1;
    RtfDestination Destination = RtfDestination::Text;

    // Leaves out UnicodeSkip and Destination: they do not alter how text looks, so a change in
    // them must not split a run.
    bool sameLook(const RtfGroupState &other) const
    {
        return Bold == other.Bold && Italic == other.Italic && Underline == other.Underline &&
               HalfPoints == other.HalfPoints && Colour == other.Colour;
    }
};

// Deeper groups than this are read as if their braces were not there, so no
// input can make the reader's stack grow without bound.
constexpr size_t RtfMaxGroupDepth = 512;

// Reads through bare pointers into the caller's bytes, which must stay alive and unchanged until
// run returns. Good for one run, as m_pos ends at m_end.
class RtfParser {
public:
    RtfParser(const QByteArray &rtf, qsizetype start, QTextDocument &document)
        : m_pos(rtf.constData() + start), m_end(rtf.constData() + rtf.size()), m_cursor(&document)
    {
    }

    // Each branch moves m_pos on by at least one byte, so the loop ends on malformed input too.
    void run()
    {
        // One edit for the whole file: the cursor then places itself once, at
        // the end, instead of laying out its paragraph after every piece.
        m_cursor.beginEditBlock();
        while (m_pos < m_end) {
            const char c = *m_pos;
            if (c == '\\') {
                ++m_pos;
                controlAfterBackslash();
            } else if (c == '{') {
                ++m_pos;
                openGroup();
            } else if (c == '}') {
                ++m_pos;
                closeGroup();
            } else {
                plainText();
            }
        }
        // Text after the last paragraph mark has nothing else to write it out.
        flush();
        m_cursor.endEditBlock();
    }

private:
    bool inText() const { return m_state.Destination == RtfDestination::Text; }

    void openGroup()
    {
        m_skipChars = 0;
        if (m_stack.size() >= RtfMaxGroupDepth) {
            // The 513th nested brace is only counted; what its group sets lands in the state of
            // the group around it.
            ++m_overflowDepth;
            return;
        }
        m_stack.push_back(m_state);
    }

    void closeGroup()
    {
        m_skipChars = 0;
        // Groups past the limit are the innermost, so their braces close first. Popping the stack
        // for them would restore an outer look too early.
        if (m_overflowDepth > 0) {
            --m_overflowDepth;
            return;
        }
        if (m_stack.empty()) return;  // a brace too many
        // Pending text needs no flush here: m_runState still holds its look, and startRun compares
        // that with the restored state at the next character.
        m_state = m_stack.back();
        m_stack.pop_back();
    }

    // A run of characters up to the next brace or backslash.
    void plainText()
    {
        const char *start = m_pos;
        while (m_pos < m_end && *m_pos != '\\' && *m_pos != '{' && *m_pos != '}') ++m_pos;
        // Only the semicolons count here, each ending one entry; the components come as control
        // words through apply.
        if (m_state.Destination == RtfDestination::ColourTable) {
            for (const char *p = start; p < m_pos; ++p)
                if (*p == ';') endColourEntry();
            return;
        }
        if (!inText()) return;
        for (const char *p = start; p < m_pos;) {
            const auto byte = static_cast<unsigned char>(*p);
            // Line breaks in the source are mere layout, so they are dropped before the skip count
            // and do not use it up.
            if (byte == '\r' || byte == '\n' || byte == 0) {
                ++p;
                continue;
            }
            if (m_skipChars > 0) {
                --m_skipChars;
                ++p;
                continue;
            }
            // Plain ASCII in one piece: most of any file.
            const char *runEnd = p;
            while (runEnd < m_pos && static_cast<unsigned char>(*runEnd) >= 0x20 &&
                   static_cast<unsigned char>(*runEnd) < 0x80)
                ++runEnd;
            // Nothing in this loop raises m_skipChars, so once it is 0 the whole run can go in
            // unchecked. Bytes from 0x80 up and the remaining control characters go singly.
            if (runEnd > p) {
                appendText(QLatin1StringView(p, runEnd - p));
                p = runEnd;
            } else {
                appendChar(RtfCp1252Char(byte));
                ++p;
            }
        }
    }

    void controlAfterBackslash()
    {
        if (m_pos >= m_end) return;
        const char c = *m_pos;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            controlWord();
            return;
        }
        // A symbol is one character long and takes no space after it, unlike a control word: the
        // space in "\~ a" is text.
        ++m_pos;
        switch (c) {
        case '\'': hexCharacter(); break;
        case '{':
        case '}':
        case '\\': textChar(QLatin1Char(c)); break;
        case '~': textChar(QChar(0x00A0)); break;
        case '-': textChar(QChar(0x00AD)); break;
        case '_': textChar(QChar(0x2011)); break;
        // Skips the rest of the group. The word after it then finds the state Skipped and sets
        // nothing, whether it is known or not.
        case '*': m_state.Destination = RtfDestination::Skipped; break;
        // For a backslash before "\r\n" the "\r" makes the paragraph and plainText drops the "\n",
        // so there is only one.
        case '\r':
        case '\n': paragraph(); break;
        default: break;
        }
    }

    // "\'e9" gives 14 * 16 + 9 = 233, é. At a character that is no hex digit nothing is added, and
    // that character is left for the main loop.
    void hexCharacter()
    {
        int value = 0;
        for (int n = 0; n < 2; ++n) {
            if (m_pos >= m_end) return;
            const int digit = RtfHexDigit(*m_pos);
            if (digit < 0) return;
            value = value * 16 + digit;
            ++m_pos;
        }
        if (m_state.Destination == RtfDestination::Text) textChar(RtfCp1252Char(static_cast<unsigned char>(value)));
    }

    // Splits off letters, an optional minus, digits and one space: "\fs24 Hi" calls apply with
    // "fs" and 24, and leaves "Hi" as text.
    void controlWord()
    {
        const char *start = m_pos;
        while (m_pos < m_end && ((*m_pos >= 'a' && *m_pos <= 'z') || (*m_pos >= 'A' && *m_pos <= 'Z'))) ++m_pos;
        const std::string_view word(start, static_cast<size_t>(m_pos - start));
        bool hasValue = false;
        bool negative = false;
        long long value = 0;
        if (m_pos < m_end && *m_pos == '-') {
            negative = true;
            ++m_pos;
        }
        while (m_pos < m_end && *m_pos >= '0' && *m_pos <= '9') {
            // Stops growing at nine digits, 999,999,999 at most, which fits an int; further digits
            // are consumed but not counted.
            if (value < 100'000'000) value = value * 10 + (*m_pos - '0');
            hasValue = true;
            ++m_pos;
        }
        if (negative) value = -value;
        // One space only ends the word; a second one is text.
        if (m_pos < m_end && *m_pos == ' ') ++m_pos;
        apply(word, hasValue, static_cast<int>(value));
    }

    // The order of the tests matters: raw data first, then what starts or is in a skipped group,
    // then the colour table, and the text's own words last.
    void apply(std::string_view word, bool hasValue, int value)
    {
        // "\b" and "\b1" switch bold on, "\b0" off.
        const bool on = !hasValue || value != 0;
        // Tested ahead of the Skipped return, since raw data in a skipped picture could hold
        // braces that would upset the nesting. The length is held between 0 and what is left of
        // the input.
        if (word == "bin") {
            // Raw bytes follow, braces and backslashes included.
            m_pos += std::min<long long>(std::max(value, 0), m_end - m_pos);
            return;
        }
        if (word == "fonttbl" || word == "info" || word == "pict" || word == "stylesheet") {
            m_state.Destination = RtfDestination::Skipped;
            return;
        }
        if (m_state.Destination == RtfDestination::Skipped) return;
        if (word == "colortbl") {
            m_state.Destination = RtfDestination::ColourTable;
            m_colourStarted = false;
            m_red = m_green = m_blue = 0;
            return;
        }
        if (m_state.Destination == RtfDestination::ColourTable) {
            const int component = std::clamp(value, 0, 255);
            if (word == "red") m_red = component;
            else if (word == "green") m_green = component;
            else if (word == "blue") m_blue = component;
            else return;
            // Tells black, "\red0\green0\blue0;", from an entry with no components, which means
            // the automatic colour.
            m_colourStarted = true;
            return;
        }
        if (word == "par") paragraph();
        else if (word == "line") textChar(QChar::LineSeparator);
        else if (word == "tab") textChar(QLatin1Char('\t'));
        else if (word == "b") m_state.Bold = on;
        else if (word == "i") m_state.Italic = on;
        else if (word == "ul") m_state.Underline = on;
        else if (word == "ulnone") m_state.Underline = false;
        else if (word == "fs") m_state.HalfPoints = hasValue && value > 0 ? value : 0;
        else if (word == "cf") m_state.Colour = hasValue ? value : -1;
        else if (word == "uc") m_state.UnicodeSkip = hasValue && value >= 0 ? value : 1;
        else if (word == "plain") {
            // Only the look is reset; UnicodeSkip keeps the group's value.
            m_state.Bold = m_state.Italic = m_state.Underline = false;
            m_state.HalfPoints = 0;
            m_state.Colour = -1;
        } else if (word == "u" && hasValue) {
            // Signed 16 bits; the characters after it stand in for readers without Unicode.
            textChar(QChar(static_cast<char16_t>(value < 0 ? value + 65536 : value)));
            m_skipChars = m_state.UnicodeSkip;
        }
    }

    // An entry's position is its number: in "\colortbl;\red255;" entry 0 is automatic and entry 1
    // red, so "\cf1" gives red.
    void endColourEntry()
    {
        m_colours.push_back(m_colourStarted ? QColor(m_red, m_green, m_blue) : QColor());
        m_colourStarted = false;
        m_red = m_green = m_blue = 0;
    }

    // For characters written as escapes or control words: each counts as one towards the skip,
    // however many bytes it took.
    void textChar(QChar c)
    {
        if (!inText()) return;
        if (m_skipChars > 0) {
            --m_skipChars;
            return;
        }
        appendChar(c);
    }

    void appendChar(QChar c)
    {
        startRun();
        m_text.append(c);
    }

    void appendText(QLatin1StringView text)
    {
        startRun();
        m_text.append(text);
    }

    // Text in a look other than the pending text's ends the pending run.
    void startRun()
    {
        // With nothing pending, m_runState may be stale, so the look is taken at the first
        // character; changes with no text between them leave no run.
        if (m_text.isEmpty() || !m_runState.sameLook(m_state)) {
            flush();
            m_runState = m_state;
        }
    }

    void paragraph()
    {
        if (!inText()) return;
        // Pending text belongs to the paragraph that ends here, so it goes in before the new
        // block.
        flush();
        m_cursor.insertBlock();
    }

    void flush()
    {
        if (m_text.isEmpty()) return;
        QTextCharFormat format;
        if (m_runState.Bold) format.setFontWeight(QFont::Bold);
        if (m_runState.Italic) format.setFontItalic(true);
        if (m_runState.Underline) format.setFontUnderline(true);
        if (m_runState.HalfPoints > 0) format.setFontPointSize(m_runState.HalfPoints / 2.0);
        // A number past the table or one for the automatic colour sets no foreground, so the
        // document's own colour shows.
        if (m_runState.Colour >= 0 && static_cast<size_t>(m_runState.Colour) < m_colours.size() &&
            m_colours[static_cast<size_t>(m_runState.Colour)].isValid())
            format.setForeground(m_colours[static_cast<size_t>(m_runState.Colour)]);
        m_cursor.insertText(m_text, format);
        m_text.clear();
    }

    const char *m_pos;
    const char *m_end;
    QTextCursor m_cursor;
    RtfGroupState m_state;
    std::vector<RtfGroupState> m_stack;
    size_t m_overflowDepth = 0;
    int m_skipChars = 0;  // characters still to skip after a Unicode character
    QString m_text;       // read but not yet in the document
    RtfGroupState m_runState;
    std::vector<QColor> m_colours;  // invalid: the automatic colour
    bool m_colourStarted = false;
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
};

} // namespace

bool ReadRtf(const QByteArray &rtf, QTextDocument &document)
{
    document.clear();
    qsizetype start = 0;
    while (start < rtf.size() && QChar::isSpace(static_cast<unsigned char>(rtf[start]))) ++start;
    if (!QByteArrayView(rtf).sliced(start).startsWith("{\\rtf")) return false;
    const bool undo = document.isUndoRedoEnabled();
    // Loading leaves no undo steps; the caller's setting comes back afterwards.
    document.setUndoRedoEnabled(false);
    RtfParser(rtf, start, document).run();
    document.setUndoRedoEnabled(undo);
    return true;
}

} // namespace pemtra::platform
