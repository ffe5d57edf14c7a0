#pragma once
// A text that works as a link: underlined and blue, coloured as its hover
// colour and showing the hand pointer while the mouse is over it. A click
// opens its URL with the desktop (browser, mail client or viewer, as the
// desktop decides); a link without a URL sends its clicked signal instead.

#include <QColor>
#include <QCursor>
#include <QLabel>

namespace pemtra::platform {

class TLink : public QLabel {
    Q_OBJECT
public:
    explicit TLink(QWidget *parent = nullptr);
    TLink(const QString &text, QWidget *parent = nullptr);

    QString URL;
    QColor HoverColor = Qt::black;

    // The colour its text is drawn in.
    QColor FontColor() const;
    void SetFontColor(const QColor &colour);

    void Click();

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // What was in force when the mouse came over it, back when it leaves.
    QColor SavedColor;
    QCursor SavedCursor;
};

} // namespace pemtra::platform
