// The preview window LandScape: 512 × 512 of paint box, without
// caption buttons, hidden until "View LandScape" shows it. The paint box keeps the
// last plot, so the window shows it whenever it is shown, not only when it was
// visible during the job. A close request from anywhere but the check box unchecks the
// box, which hides the window, so box and window never disagree.
#pragma once

#include <QCheckBox>
#include <QPointer>
#include <QWidget>

class TPaintBox;

class TLandScape : public QWidget {
    Q_OBJECT

public:
    explicit TLandScape(QWidget *parent = nullptr);

    TPaintBox *PaintBox1 = nullptr;

    // The main window's "View LandScape", which FormClose unchecks.
    void setViewCheckBox(QCheckBox *box) { m_viewCheckBox = box; }

    void FormClose();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<QCheckBox> m_viewCheckBox;
};
