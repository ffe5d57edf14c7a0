#pragma once
// "Error Detected": a failed drive request with its possible causes; the user
// retries, aborts or (where offered) ignores the request.

#include <QDialog>

class QLabel;
class QPushButton;

namespace pemtra {

class TERRFORM : public QDialog {
    Q_OBJECT
public:
    explicit TERRFORM(QWidget *parent = nullptr);

    // Set by the report before showing.
    void setIgnoreEnabled(bool enabled);
    void setMessage(const QString &text);

    // The buttons; each sets its answer and closes with the matching modal result.
    void RETRYBClick();
    void ABORTBClick();
    void IGNOREClick();

    QLabel *ERRMES2 = nullptr;
    QLabel *ERRCAUSE = nullptr;
    QPushButton *RetryB = nullptr;
    QPushButton *AbortB = nullptr;
    QPushButton *Ignore = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void FormShow();
};

// The window, once created with the other long-lived windows; null before.
extern TERRFORM *ERRFORM;

} // namespace pemtra
