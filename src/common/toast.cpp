/*
 * Forwards static calls to one installed presenter; with none installed, isShowing() answers
 * false.
 */
#include "common/toast.h"

namespace {
ToastPresenter* g_presenter = nullptr;
}

void Toast::showLoading(const QString& text) {
    if (g_presenter) g_presenter->showLoading(text);
}

void Toast::showInfo(const QString& text) {
    if (g_presenter) g_presenter->showInfo(text);
}

void Toast::showErrorToast(const QString& text) {
    if (g_presenter) g_presenter->showErrorToast(text);
}

void Toast::showSuccessToast() {
    if (g_presenter) g_presenter->showSuccessToast(successText);
}

void Toast::dismiss() {
    if (g_presenter) g_presenter->dismiss();
}

bool Toast::isShowing() {
    return g_presenter && g_presenter->isShowing();
}

// The pointer is not owned: the old presenter is neither dismissed nor deleted, and one about to
// be destroyed must be detached first.
void Toast::setPresenter(ToastPresenter* presenter) {
    g_presenter = presenter;
}

ToastPresenter* Toast::presenter() {
    return g_presenter;
}
