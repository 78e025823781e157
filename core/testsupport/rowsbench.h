#pragma once

#include "terminal/serialportmanager.h"

#include <QStringList>
#include <utility>

// The rows engine on the ports of a factory, fake or real, with the lines it logs.
template <class Factory> struct RowsBench
{
    // arguments: the factory's, for example the program directory of real ports.
    template <class... Arguments>
    explicit RowsBench(Arguments&&... arguments) : factory(std::forward<Arguments>(arguments)...)
    {
        manager.createPorts(factory);
        QObject::connect(&manager, &SerialPortManager::logLine,
                         [this](const QString& line) { lines.append(line); });
    }

    // Ticks the row as the operator does and gives it a port and a rate.
    void useRow(int row, const QString& port, const QString& rate = QStringLiteral("9600"))
    {
        manager.Chk_Com_Sel_Click(row, true);
        manager.setPortText(row, port);
        manager.setRateText(row, rate);
    }
    QString lastLogLine() const { return lines.isEmpty() ? QString() : lines.last(); }

    Factory factory;
    SerialPortManager manager;
    QStringList lines;
};
