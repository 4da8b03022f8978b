#pragma once

#include <QWidget>
#include <functional>

// The warning bar shown while the operator is slashed; a tap opens the slashed dialog.
class SlashedBanner : public QWidget {
public:
    explicit SlashedBanner(std::function<void()> onTap, QWidget* parent = nullptr);
};
