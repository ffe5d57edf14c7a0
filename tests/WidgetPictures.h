#pragma once
// Pictures of drawn widgets for tests that look at what a widget shows.

#include <QColor>
#include <QImage>
#include <QWidget>

namespace pemtra::test {

// The widget drawn at the size (resized to it first) onto a transparent picture.
inline QImage Rendered(QWidget &widget, QSize size)
{
    widget.resize(size);
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

inline QImage Rendered(QWidget &widget) { return Rendered(widget, widget.sizeHint()); }

inline int PixelsOf(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) ++count;
    return count;
}

} // namespace pemtra::test
