#pragma once

#include <QImage>
#include <QStringList>

// Every QR code libzbar finds in the picture, as text.
QStringList decodeQrCodes(const QImage& picture);
