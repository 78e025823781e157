/*
 * Shows the button window at its fixed place and runs until it is closed.
 */
#include "barebutton.h"
#include "barebuttongeometry.h"

#include <QApplication>

// quillon_bench_button PORT: the bare button, connected to 127.0.0.1:PORT.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool ok = false;
    // Without an argument the text is empty, ok stays false and the program returns 2.
    const int port = arguments.value(1).toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return 2;
    BareButton window{quint16(port)};
    window.move(BareButtonGeometry::LEFT, BareButtonGeometry::TOP);
    window.show();
    return app.exec();
}
