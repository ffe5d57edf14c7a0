// Our rich-text reader on snippets of the subset our files use, and on cut-off
// and unbalanced input.
#include "platform/windows/RtfReader.h"

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace pemtra::platform;

namespace {

// The document's paragraphs joined by "|"; line breaks stay U+2028.
QString Paragraphs(const QTextDocument &document)
{
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) blocks << block.text();
    return blocks.join(QLatin1Char('|'));
}

// The look of the piece of text that holds `text`.
std::optional<QTextCharFormat> LookOf(const QTextDocument &document, const QString &text)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(text)) return it.fragment().charFormat();
    return std::nullopt;
}

struct Look {
    const char *text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    double points = 0;  // 0: the document's own size
    QColor colour = {};  // invalid: the automatic colour
};

TEST(RtfReader, ReadsEachPartOfTheSubset)
{
    const struct Case {
        const char *what;
        const char *rtf;
        const char16_t *text;
        std::vector<Look> looks;
    } cases[] = {
        {"plain text", R"({\rtf1\ansi Hello world})", u"Hello world", {{"Hello", false}}},
        {"paragraphs, lines and tabs", R"({\rtf1 one\par two\line three\tab four\
five})",
         u"one|two\u2028three\tfour|five", {}},
        {"source line ends are no text", "{\\rtf1 a\r\nb\nc}", u"abc", {}},
        {"a group's look ends with it", R"({\rtf1 {\b bold}plain})", u"boldplain",
         {{"bold", true}, {"plain", false}}},
        {"switched off by a zero", R"({\rtf1 \b\i\ul all\b0 ni\i0 n\ul0 none})", u"allninnone",
         {{"all", true, true, true}, {"ni", false, true, true}, {"none", false, false, false}}},
        {"underline off", R"({\rtf1 \ul u\ulnone n})", u"un", {{"u", false, false, true}, {"n", false, false, false}}},
        {"size in half points", R"({\rtf1 \fs36 big\fs20 small})", u"bigsmall",
         {{"big", false, false, false, 18}, {"small", false, false, false, 10}}},
        {"plain resets the look", R"({\rtf1{\colortbl;\red255\green0\blue0;}\b\i\ul\fs40\cf1 x\plain y})", u"xy",
         {{"x", true, true, true, 20, QColor(255, 0, 0)}, {"y"}}},
        {"colours from the table",
         R"({\rtf1{\colortbl ;\red255\green0\blue0;\red0\green128\blue0;}\cf2 green\cf1 red\cf0 auto\cf9 none})",
         u"greenredautonone",
         {{"green", false, false, false, 0, QColor(0, 128, 0)},
          {"red", false, false, false, 0, QColor(255, 0, 0)},
          {"auto"},
          {"none"}}},
        {"Windows-1252 bytes", R"({\rtf1 \'80 \'e9\'b0\'93q\'94\'81})", u"\u20ac \u00e9\u00b0\u201cq\u201d\u0081", {}},
        {"Unicode and its stand-ins", R"({\rtf1 a\u8364?b\uc2\u916\'3f\'3fc\uc0\u937 d\uc1\u-1279?e})",
         u"a\u20acb\u0394c\u03a9d\ufb01e", {}},
        {"a stand-in never outlives its group", R"({\rtf1 {\u916}x})", u"\u0394x", {}},
        {"skipped destinations",
         R"({\rtf1{\fonttbl{\f0\fswiss Arial;}}{\info{\title T}{\author A}}{\*\generator G;}{\stylesheet{Normal;}})"
         R"({\pict\pngblip 89504e47}{\*\shppict{\pict\bin4 {}\}}}shown})",
         u"shown", {}},
        {"unknown words are ignored", R"({\rtf1\ansi\deff0\pard\qc\f0 text\sa200 more\fooBar12 end})",
         u"textmoreend", {}},
        {"escaped characters", R"({\rtf1 \{x\}\\ a\~b\-c\_d})", u"{x}\\ a\u00a0b\u00adc\u2011d", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTextDocument document;
        ASSERT_TRUE(ReadRtf(QByteArray(c.rtf), document));
        EXPECT_EQ(Paragraphs(document), QString::fromUtf16(c.text));
        for (const Look &look : c.looks) {
            SCOPED_TRACE(look.text);
            const auto format = LookOf(document, QString::fromLatin1(look.text));
            ASSERT_TRUE(format.has_value());
            EXPECT_EQ(format->fontWeight() == QFont::Bold, look.bold);
            EXPECT_EQ(format->fontItalic(), look.italic);
            EXPECT_EQ(format->fontUnderline(), look.underline);
            EXPECT_EQ(format->hasProperty(QTextFormat::FontPointSize), look.points > 0);
            if (look.points > 0) {
                EXPECT_EQ(format->fontPointSize(), look.points);
            }
            EXPECT_EQ(format->hasProperty(QTextFormat::ForegroundBrush), look.colour.isValid());
            if (look.colour.isValid()) {
                EXPECT_EQ(format->foreground().color(), look.colour);
            }
        }
    }
}

TEST(RtfReader, RefusesWhatIsNotRichTextAndLeavesTheDocumentEmpty)
{
    for (const char *input : {"", "plain text", "{\\rtx1 a}", "\\rtf1 a"}) {
        SCOPED_TRACE(input);
        QTextDocument document;
        document.setPlainText(QStringLiteral("before"));
        EXPECT_FALSE(ReadRtf(QByteArray(input), document));
        EXPECT_TRUE(document.isEmpty());
    }
    QTextDocument document;
    EXPECT_TRUE(ReadRtf(QByteArray("\r\n  {\\rtf1 a}"), document));
    EXPECT_EQ(Paragraphs(document), QStringLiteral("a"));
}

TEST(RtfReader, CutOffOrUnbalancedInputGivesWhatWasRead)
{
    const struct {
        QByteArray rtf;
        const char16_t *text;
    } cases[] = {
        {"{\\rtf1 {\\b open", u"open"},
        {"{\\rtf1 a}}}}b{", u"ab"},
        {"{\\rtf1 x\\'", u"x"},
        {"{\\rtf1 x\\'4", u"x"},
        {"{\\rtf1 x\\'4g", u"xg"},
        {"{\\rtf1 x\\u", u"x"},
        {"{\\rtf1 x\\u-", u"x"},
        {"{\\rtf1 x\\", u"x"},
        {"{\\rtf1 x\\fs99999999999999999999 y", u"xy"},
        {"{\\rtf1 x{\\pict\\bin999999 }", u"x"},
        {"{\\rtf1{\\colortbl;\\red300\\green-4", u""},
        {"{\\rtf1 " + QByteArray(100000, '{') + "deep" + QByteArray(100000, '}') + "after}", u"deepafter"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rtf.left(40).toStdString());
        QTextDocument document;
        EXPECT_TRUE(ReadRtf(c.rtf, document));
        EXPECT_EQ(Paragraphs(document), QString::fromUtf16(c.text));
    }

    // Every cut of a file in the subset reads to its end.
    const QByteArray sample = R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red0\green0\blue255;})"
                              R"({\b\ul Version 2.9\'961\par}\cf1\fs28 Fixed\tab \u8364?\line{\*\x y}\i end\par})";
    for (qsizetype length = 0; length <= sample.size(); ++length) {
        QTextDocument document;
        ReadRtf(sample.left(length), document);
    }
}

} // namespace
