#pragma once

#include <QString>

// What the screen does with Toast calls; the UI installs the overlay, tests a recorder.
class ToastPresenter {
public:
    virtual ~ToastPresenter() = default;
    virtual void showLoading(const QString& text) = 0;
    virtual void showInfo(const QString& text) = 0;
    virtual void showErrorToast(const QString& text) = 0;
    virtual void showSuccessToast(const QString& text) = 0;
    virtual void dismiss() = 0;
    // Whether a loading overlay or a toast is on screen.
    virtual bool isShowing() const { return false; }
};

// The single loading and toast overlay. Each call replaces whatever is showing.
class Toast {
public:
    static inline const QString successText = QStringLiteral("Successful replication");

    static void showLoading(const QString& text = {});
    static void showInfo(const QString& text);
    static void showErrorToast(const QString& text);
    static void showSuccessToast();
    static void dismiss();
    static bool isShowing();

    // nullptr detaches (calls are then dropped).
    static void setPresenter(ToastPresenter* presenter);
    static ToastPresenter* presenter();
};
