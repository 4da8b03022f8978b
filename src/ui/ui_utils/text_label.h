#pragma once

#include <QLabel>

// A plain-text label at a size in design units and a font weight (400 regular ... 700 bold),
// with the look of a text role of the theme when one is given ("muted", "lightText", ...).
QLabel* textLabel(const QString& content, const QString& objectName, int designSize,
                  int weight = 400, const char* role = nullptr);
