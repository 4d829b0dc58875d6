// Project1: start-up. Creates the main window Form1 first, then the hidden preview
// window LandScape, and runs the event loop until the main window is closed.

#include "Form.h"
#include "MainGuard.h"
#include "Unit2.h"

#include <QApplication>

namespace {

constexpr char kProgramName[] = "tessaline";

int windowMain(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Named, not taken from the file name: the pictures the window saves name
    // their writer, and a renamed program must still be recognised as ours.
    QApplication::setApplicationName(QString::fromLatin1(kProgramName));
    // The program ends when Form1 closes, whatever else is still shown.
    QApplication::setQuitOnLastWindowClosed(false);

    TForm1 Form1;
    TLandScape LandScape;
    Form1.attachLandScape(&LandScape);

    // exit() leaves the loop once control is back in it, so a job that is running
    // when the window closes still finishes, output file included.
    QObject::connect(&Form1, &TForm1::closed, &application, [] { QCoreApplication::exit(0); });

    Form1.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    return guardMain(kProgramName, [&] { return windowMain(argc, argv); });
}
