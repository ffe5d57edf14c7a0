/*
 * Encodes one image in memory and returns the file's bytes. GIF goes through giflib, which hands
 * its output piece by piece to a callback; other formats go through QImageWriter into a buffer.
 * Both ways report failure by an empty result and a reason in `error`, which must not be null.
 */
#include "platform/windows/ReportImageWriter.h"

#include <QBuffer>
#include <QImageWriter>
#include <gif_lib.h>

namespace pemtra::platform {

namespace {

int AppendGifBytes(GifFileType *gif, const GifByteType *bytes, int length)
{
    // UserData is the byte array given to EGifOpen. Returning the full length tells giflib that
    // the piece was written.
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(bytes), length);
    return length;
}

QByteArray GifBytes(const QImage &image, QString *error)
{
    // GIF stores width and height in 16 bits. With pages of 1123 pixels below each other, 58 fit
    // (65134) and 59 do not (66257).
    if (image.width() > 65535 || image.height() > 65535) {
        *error = QStringLiteral("the pages are too large for a GIF picture");
        return {};
    }
    // One byte per pixel, the form EGifPutLine takes; the threshold mode picks the nearest colour
    // and adds no dither pattern.
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    // A GIF colour table holds a power of two entries.
    GifColorType colours[256] = {};
    const QList<QRgb> table = indexed.colorTable();
    for (int i = 0; i < table.size() && i < 256; ++i)
        colours[i] = GifColorType{static_cast<GifByteType>(qRed(table[i])), static_cast<GifByteType>(qGreen(table[i])),
                                  static_cast<GifByteType>(qBlue(table[i]))};
    QByteArray bytes;
    int status = 0;
    GifFileType *gif = EGifOpen(&bytes, AppendGifBytes, &status);
    if (!gif) {
        *error = QString::fromUtf8(GifErrorString(status));
        return {};
    }
    ColorMapObject *map = GifMakeMapObject(256, colours);
    bool good = map && EGifPutScreenDesc(gif, indexed.width(), indexed.height(), 8, 0, map) == GIF_OK &&
                EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
    for (int y = 0; good && y < indexed.height(); ++y)
        good = EGifPutLine(gif, const_cast<GifPixelType *>(indexed.constScanLine(y)), indexed.width()) == GIF_OK;
    // Read before closing, because EGifCloseFile frees `gif`.
    if (!good)
        status = gif->Error;
    // Closing is needed after a failure too. It gets `status` only after success, so the first
    // error is not overwritten.
    if (EGifCloseFile(gif, good ? &status : nullptr) != GIF_OK)
        good = false;
    GifFreeMapObject(map);
    if (!good) {
        *error = QString::fromUtf8(GifErrorString(status));
        return {};
    }
    return bytes;
}

} // namespace

QByteArray ReportImageBytes(const QImage &image, const QByteArray &format, QString *error)
{
    if (format == "gif")
        return GifBytes(image, error);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) {
        *error = writer.errorString();
        return {};
    }
    return bytes;
}

} // namespace pemtra::platform
