#pragma once
// Number texts for messages and files, the file-name sanitizer and the file-error box.

#include <QString>
#include <cstdint>

namespace pemtra {

QString ByteToHex(uint8_t value);
QString WordToHex(uint16_t value);  // always four upper-case digits: 640 -> "0280"

// Fixed-point with `decimals` digits and "." whatever the locale, then ";",
// then blanks up to `width` characters in all; a longer text is not cut.
QString FloatField(int decimals, int width, double value);

QString PadRight(int length, const QString &text);
QString PadRightText(const QString &text, int length);

// Replaces each double quote and each of * / : < > ? \ | with "_".
void MakeFileNameSafe(QString &text);

// Shows "FILE ERROR!" for a non-zero I/O result and returns true; false for 0.
bool CheckFileError(int32_t ioResult);

// The system's temporary folder with a trailing "/".
QString GetTempDir();

// Half to even, as every "round" of the program (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double value);
// A product such as 0.7 * 100 lands a hair off a whole number in float
// arithmetic; snap it before rounding so it is not rounded the wrong way.
double RoundScaled(double value, double scale);

// The value of an ASCII hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(QChar c);

} // namespace pemtra
