#pragma once

#include <QDir>
#include <QRegularExpression>
#include <QWidget>
#include <gtest/gtest.h>

// Writes what a widget shows to <build>/screenshots/<name>.png for people to look at. Without
// a name the file is named after the running test ("Suite_Test", parameters included).
inline void shoot(QWidget* widget, QString name = {}) {
    if (name.isEmpty()) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        name =
            test ? QString::fromStdString(std::string(test->test_suite_name()) + "_" + test->name())
                 : QStringLiteral("screenshot");
    }
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    QDir().mkpath(QStringLiteral(OMBRIX_SCREENSHOT_DIR));
    widget->grab().save(QStringLiteral(OMBRIX_SCREENSHOT_DIR) + "/" + name + ".png");
}
