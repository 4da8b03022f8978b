// Clipboard text pasted into the phrase import dialog.
#include "common/pasted_phrase.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    const std::optional<QStringList> words = PastedPhrase::words(text, 12);
    if (words) {
        // Nothing is dropped or changed: the words joined again are the pasted text.
        FUZZ_CHECK(words->size() == 12);
        FUZZ_CHECK(words->join(QLatin1Char(' ')) == text);
    } else {
        FUZZ_CHECK(text.count(QLatin1Char(' ')) != 11);
    }
    return 0;
}
