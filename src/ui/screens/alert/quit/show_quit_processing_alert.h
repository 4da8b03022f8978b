#pragma once

class QWidget;

// Opens the quit progress dialog, which follows the unstake to its end.
class ShowQuitProcessingAlert {
public:
    static QWidget* showQuitProcessingAlert();
};
