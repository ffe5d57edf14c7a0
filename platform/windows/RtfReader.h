#pragma once
// Our own reader for the rich text of the files we ship (the revision
// history): groups, paragraphs and line breaks, tabs, bold, italic,
// underline, font size and colour, Windows-1252 and Unicode characters.
// Font tables, document information, pictures and every destination marked
// ignorable are skipped; control words it does not know are ignored, so their
// group's text still shows.

#include <QByteArray>

class QTextDocument;

namespace pemtra::platform {

// Replaces the content of `document` with the text of `rtf`. False, with the
// document left empty, when `rtf` is not rich text at all; cut-off or
// unbalanced rich text gives what was read up to its end.
bool ReadRtf(const QByteArray &rtf, QTextDocument &document);

} // namespace pemtra::platform
