#pragma once
// The report's pages as one picture file: JPEG, BMP and TIFF through Qt's
// image writers, GIF through giflib (Qt reads GIF but cannot write it).

#include <QByteArray>
#include <QImage>
#include <QString>

namespace pemtra::platform {

// `format` is "jpg", "bmp", "tif" or "gif". Empty with the reason in `error`
// when the picture cannot be written.
QByteArray ReportImageBytes(const QImage &image, const QByteArray &format, QString *error);

} // namespace pemtra::platform
