/*
 * Runs the event loop; the window is destroyed before the exit code is returned.
 */
#include <QApplication>

#include "app/MainWindow.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    int result;
    {
        MainWindow window;
        window.show();
        result = application.exec();
    }
    return result;
}
