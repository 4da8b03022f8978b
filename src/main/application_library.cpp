// The application library's one entry: the launcher calls it with its window once the window's
// first frame is up.
#include "main/start_application.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT void ombrix_application_start(QWidget* window) {
    startApplication(*window);
}
