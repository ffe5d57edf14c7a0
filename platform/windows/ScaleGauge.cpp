#include "platform/windows/ScaleGauge.h"

#include <QEvent>
#include <QFontInfo>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pemtra::platform {

bool GaugeHasRange(double minimum, double maximum)
{
    const double width = maximum - minimum;
    return std::isfinite(width) && width > 0;
}

double GaugeFraction(double minimum, double maximum, double position)
{
    if (!GaugeHasRange(minimum, maximum) || std::isnan(position)) return 0;
    return std::clamp((position - minimum) / (maximum - minimum), 0.0, 1.0);
}

QList<GaugeBand> GaugeBands(double minimum, double maximum, const QList<GaugeSection> &sections)
{
    QList<GaugeBand> bands;
    if (!GaugeHasRange(minimum, maximum)) return bands;
    double from = 0;
    for (const GaugeSection &section : sections) {
        const double to = std::max(from, GaugeFraction(minimum, maximum, section.end));
        if (to > from) bands.append({from, to, section.colour});
        from = to;
    }
    return bands;
}

QString ScaleMarkText(double value, int decimals)
{
    QString text = QString::number(value, 'f', std::clamp(decimals, 0, 10));
    // A small negative value rounds to "-0" or "-0.00".
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).toDouble() == 0) text.remove(0, 1);
    return text;
}

QStringList EvenScaleMarks(double minimum, double maximum, int steps, int decimals)
{
    QStringList marks;
    if (!GaugeHasRange(minimum, maximum) || steps <= 0) return marks;
    for (int step = 0; step <= steps; ++step) marks.append(ScaleMarkText(minimum + (maximum - minimum) * step / steps, decimals));
    return marks;
}

QRect GaugePixelsInside(const QRectF &box)
{
    const int left = static_cast<int>(std::ceil(box.left()));
    const int top = static_cast<int>(std::ceil(box.top()));
    const int right = static_cast<int>(std::floor(box.right()));
    const int bottom = static_cast<int>(std::floor(box.bottom()));
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

QRegion GaugePixelsInsideCircle(const QPointF &centre, double radius)
{
    std::vector<QRect> rows;
    if (!(radius > 0)) return {};
    // Row by row, as wide as the circle is at the row's edge farther from the centre.
    for (int y = static_cast<int>(std::ceil(centre.y() - radius)); y + 1 <= centre.y() + radius; ++y) {
        const double farther = std::max(std::abs(y - centre.y()), std::abs(y + 1 - centre.y()));
        if (farther >= radius) continue;
        const double half = std::sqrt(radius * radius - farther * farther);
        const QRect row = GaugePixelsInside(QRectF(centre.x() - half, y, 2 * half, 1));
        if (!row.isEmpty()) rows.push_back(row);
    }
    QRegion region;
    region.setRects(rows.data(), static_cast<int>(rows.size()));
    return region;
}

// A little air between numbers, so neighbours read apart.
bool GaugeLabelsCollide(const QRectF &a, const QRectF &b) { return a.adjusted(-3, -1, 3, 1).intersects(b); }

QFont GaugeLabelFont(const QFont &widgetFont, int pixelSize)
{
    QFont font = widgetFont;
    font.setPixelSize(std::max(1, pixelSize));
    return font;
}

int GaugeLabelStartPixelSize(const QFont &widgetFont) { return std::max(GaugeLabelMinimumPixelSize, QFontInfo(widgetFont).pixelSize()); }

bool GaugeSameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Over the gauge's covered area (its mask) and opaque there, so neither the
// gauge below it nor anything behind the gauge is drawn for a change within
// it; it paints the gauge as the gauge paints itself. Clicks go to the gauge.
class ScaleGaugeCover : public QWidget {
public:
    explicit ScaleGaugeCover(ScaleGauge *gauge) : QWidget(gauge), m_gauge(gauge)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        m_gauge->m_paintArea = event->region();
        m_gauge->paintGauge(painter);
    }

private:
    ScaleGauge *m_gauge;
};

ScaleGauge::ScaleGauge(QWidget *parent) : QWidget(parent) {}

void ScaleGauge::setRange(double minimum, double maximum)
{
    if (GaugeSameNumber(m_minimum, minimum) && GaugeSameNumber(m_maximum, maximum)) return;
    m_minimum = minimum;
    m_maximum = maximum;
    faceChanged();
}

void ScaleGauge::setValue(double value)
{
    if (!GaugeSameNumber(m_value, value)) {
        const QRegion before = movingPart(MovingPart::Value);
        m_value = value;
        redraw(before | movingPart(MovingPart::Value));
    }
    // Comparisons with NaN are false: a NaN value leaves the indicators.
    if (value > m_maximumIndicator) setMaximumIndicator(value);
    if (value < m_minimumIndicator) m_minimumIndicator = value;
}

void ScaleGauge::setSections(const QList<GaugeSection> &sections)
{
    if (m_sections == sections) return;
    m_sections = sections;
    faceChanged();
}

void ScaleGauge::setMaximumIndicator(double position)
{
    if (GaugeSameNumber(m_maximumIndicator, position)) return;
    const QRegion before = movingPart(MovingPart::MaximumIndicator);
    m_maximumIndicator = position;
    redraw(before | movingPart(MovingPart::MaximumIndicator));
}

void ScaleGauge::resetMaximumIndicator() { setMaximumIndicator(m_value); }

void ScaleGauge::setMinimumIndicator(double position) { m_minimumIndicator = position; }

void ScaleGauge::setCaption(const QString &caption)
{
    if (m_caption == caption) return;
    m_caption = caption;
    faceChanged();
}

void ScaleGauge::setLabelDecimals(int decimals)
{
    decimals = std::max(0, decimals);
    if (m_labelDecimals == decimals) return;
    m_labelDecimals = decimals;
    faceChanged();
}

void ScaleGauge::paintFace(QPainter &) {}

QRegion ScaleGauge::movingPart(MovingPart) const { return rect(); }

QRegion ScaleGauge::coveredArea() const { return {}; }

QRegion ScaleGauge::faceOpaqueArea() const { return {}; }

void ScaleGauge::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    m_paintArea = event->region();
    paintGauge(painter);
}

void ScaleGauge::resizeEvent(QResizeEvent *event)
{
    placeCover();
    QWidget::resizeEvent(event);
}

void ScaleGauge::placeCover()
{
    const QRegion covered = coveredArea() & rect();
    if (covered.isEmpty()) {
        if (m_cover) m_cover->hide();
        return;
    }
    if (!m_cover) m_cover = new ScaleGaugeCover(this);
    m_cover->setGeometry(rect());
    m_cover->setMask(covered);
    m_cover->show();
}

void ScaleGauge::faceChanged()
{
    m_faceCurrent = false;
    redraw(rect());
}

// Qt draws an opaque child anew only for updates of its own.
void ScaleGauge::redraw(const QRegion &area)
{
    update(area);
    if (m_cover && !m_cover->isHidden()) m_cover->update(area);
}

// Text in the picture takes the picture's resolution: it stands in for the
// widget only where both resolve a font to the same pixels.
bool ScaleGauge::facePictureUsable(qreal ratio) const
{
    return !m_face.isNull() && m_face.devicePixelRatio() == ratio && m_face.logicalDpiX() == logicalDpiX() &&
           m_face.logicalDpiY() == logicalDpiY();
}

void ScaleGauge::drawFace(QPainter &painter)
{
    // Where the picture is see-through in part, putting it over what lies
    // behind rounds other than drawing there directly: there, and wherever
    // the gauge does not say its face is opaque, the face is drawn directly;
    // a face opaque nowhere needs no picture.
    const QRegion opaque = faceOpaqueArea() & rect();
    if (opaque.isEmpty()) {
        m_face = QPixmap();
        paintFace(painter);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_face.size() != pixels || m_face.devicePixelRatio() != ratio) {
        m_face = QPixmap(pixels);
        m_face.setDevicePixelRatio(ratio);
        m_faceCurrent = false;
    }
    if (!facePictureUsable(ratio)) {
        paintFace(painter);
        return;
    }
    if (!m_faceCurrent) {
        m_face.fill(Qt::transparent);
        QPainter face(&m_face);
        // As a painter on the widget starts.
        face.setPen(QPen(palette().brush(foregroundRole()), 1));
        face.setBackground(palette().brush(backgroundRole()));
        face.setFont(font());
        paintFace(face);
        m_faceCurrent = true;
    }
    const QRegion direct = m_paintArea.isEmpty() ? QRegion(rect()) - opaque : m_paintArea - opaque;
    // The usual paint, of a moving part within the face: no clip of our own to follow.
    if (direct.isEmpty()) {
        painter.drawPixmap(QPointF(0, 0), m_face);
        return;
    }
    painter.save();
    painter.setClipRegion(opaque);
    painter.drawPixmap(QPointF(0, 0), m_face);
    painter.restore();
    painter.save();
    painter.setClipRegion(direct);
    paintFace(painter);
    painter.restore();
}

void ScaleGauge::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        m_faceCurrent = false;
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

} // namespace pemtra::platform
