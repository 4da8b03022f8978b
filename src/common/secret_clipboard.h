#pragma once

#include <QString>

// The phrase on the clipboard, as password managers put a secret there: marked for clipboard
// managers that honour the hint (KDE's Klipper keeps it out of its history), and taken off
// again 30 seconds after it was copied, at logout and when the application quits, in each case
// only while the clipboard still holds it. Taken off before the quit, it is no longer ours to
// hand to an X clipboard manager at exit.
class SecretClipboard {
public:
    static constexpr int clearAfterMs = 30000;

    static void put(const QString& text);
    // Takes what put() placed off the clipboard, if the clipboard still holds it.
    static void clear();
};
