#include "Unit2.h"

#include "LandscapePlot.h"
#include "TPaintBox.h"

#include <QCheckBox>
#include <QCloseEvent>

namespace {

constexpr QPoint kWindowPosition {576, 245};

} // namespace

TLandScape::TLandScape(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LandScape"));
    setWindowTitle(QStringLiteral("LandScape"));
    // A caption without buttons: no system menu, minimise, maximise or close box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kLandscapeSize, kLandscapeSize);
    move(kWindowPosition);
    // Closing it must never end the program; only the main window does that.
    setAttribute(Qt::WA_QuitOnClose, false);

    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAutoFillBackground(true);

    PaintBox1 = new TPaintBox(this);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PaintBox1->setGeometry(0, 0, kLandscapeSize, kLandscapeSize);
}

void TLandScape::FormClose()
{
    // Unchecking a checked box runs CheckBox1Click, which hides this window.
    if (m_viewCheckBox)
        m_viewCheckBox->setChecked(false);
}

void TLandScape::closeEvent(QCloseEvent *event)
{
    FormClose();
    // The close action stays the default: hide.
    event->accept();
}
