// The "updated_at" texts of pending tasks, as the history view turns them into ages.
#include "common/display_text.h"
#include "fuzz_input.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QRegularExpression shape(QStringLiteral("^[1-9][0-9]* (day|hours|minutes) age$"));
    const QString updatedAt = QString::fromUtf8(fuzzBytes(data, size));
    for (const qint64 nowMs : {qint64(0), qint64(1714557600000), qint64(253402300799000)})
        FUZZ_CHECK(shape.match(DisplayText::ageText(updatedAt, nowMs)).hasMatch());
    return 0;
}
