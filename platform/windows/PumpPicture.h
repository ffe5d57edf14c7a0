#pragma once
// A pump with its outlet pipe: the pump's body is green while it runs and
// grey while stopped; the pipe is filled blue while water flows and empty
// otherwise. Pump and flow are set apart, as the window knows them.

#include <QWidget>

namespace pemtra::platform {

class PumpPicture : public QWidget {
public:
    explicit PumpPicture(QWidget *parent = nullptr);

    void setRunning(bool running);
    bool isRunning() const { return m_running; }
    void setFlowing(bool flowing);
    bool isFlowing() const { return m_flowing; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_running = false;
    bool m_flowing = false;
};

} // namespace pemtra::platform
