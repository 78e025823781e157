#pragma once

#include <QByteArrayView>

// CRC-16/MODBUS (polynomial 0xA001 reflected, start 0xFFFF), as the alarm units check it.
quint16 Crc16Modbus(QByteArrayView bytes);
