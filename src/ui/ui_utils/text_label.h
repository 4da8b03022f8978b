#pragma once

#include <QLabel>

// A plain-text label at a size in design units and a font weight (400 regular ... 700 bold).
QLabel* textLabel(const QString& content, const QString& objectName, int designSize, int weight);
