/*
 * Decides what happens when the window is closed or a quit is requested while work is under way.
 * question() returns the text that speaks against closing, or a null string, and both allowClose
 * and quitAsked branch on it. With a tray, a refused close hides the window; without one it opens
 * the question card, whose Quit button calls quitNow. The state is file-wide and has no lock, so
 * calls belong on the UI thread.
 */
#include "ui/desktop/close_guard.h"

#include "common/common_info_helper.h"
#include "common/logging.h"
#include "platform/desktop_notifier.h"
#include "ui/ui_utils/card.h"
#include "ui/ui_utils/pill_button.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"
#include "ui/widgets/open_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace {

// A value set here wins over what the system reports about its tray.
std::optional<bool> trayOverride;
bool quittingNow = false;
bool hiddenNoticeSent = false;
// Becomes null by itself when the card is destroyed, which lets ask() open the next question.
QPointer<QWidget> openQuestion;

// The warnings of the dialogs that must not be closed under, in the order they win.
const char* const warningNames[] = {"quitProcessingWarning", "closeWarning"};

QWidget* questionCard(const QString& text) {
    auto* card = new Card(Card::dialogSize);
    card->setObjectName(QStringLiteral("closeQuestionWidget"));
    QVBoxLayout* column = card->column();
    column->addStretch(1);
    QLabel* label = textLabel(text, QStringLiteral("closeQuestionText"), 22, 700);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    column->addWidget(label);
    column->addSpacing(ScreenUtils::px(30));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(ScreenUtils::px(30));
    buttons->addStretch(1);
    auto* cancel = new PillButton(QStringLiteral("Cancel"), PillButton::Tone::Secondary);
    cancel->setObjectName(QStringLiteral("closeQuestionCancel"));
    // With the card as context object, the connection ends when the card is destroyed.
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { closeDialog(card); });
    buttons->addWidget(cancel);
    auto* quit = new PillButton(QStringLiteral("Quit"));
    quit->setObjectName(QStringLiteral("closeQuestionQuit"));
    QObject::connect(quit, &QPushButton::clicked, card, [] { CloseGuard::quitNow(); });
    buttons->addWidget(quit);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    return card;
}

} // namespace

bool CloseGuard::hasTray() {
    return trayOverride.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

void CloseGuard::setHasTray(std::optional<bool> hasTray) {
    trayOverride = hasTray;
}

QString CloseGuard::question(const QWidget* window) {
    // The first visible warning decides, so its text is shown even when the operator is running
    // too.
    for (const char* name : warningNames) {
        const auto* warning = window->findChild<QLabel*>(QString::fromLatin1(name));
        // isVisibleTo() looks only at the widgets below the window, so a warning still counts
        // while the window itself is hidden to the tray.
        if (warning && warning->isVisibleTo(window)) return warning->text();
    }
    if (CommonInfoHelper::instance().runStatus == OPERATOR_RUN_STATUE::OPERATOR_RUN)
        return runningQuestion;
    return {};
}

bool CloseGuard::allowClose(QWidget* window) {
    // The flag is tested first because quit() may ask open windows to close; without it a running
    // operator would hold up a quit that the user has already confirmed.
    if (quittingNow || question(window).isNull()) return true;
    if (!hasTray()) {
        ask(window);
        return false;
    }
    window->hide();
    qCInfo(lcUi) << "the window was closed while the operator works: hidden to the tray";
    // The notice appears at the first hide only; later ones are silent until reset() clears the
    // flag.
    if (!hiddenNoticeSent) {
        hiddenNoticeSent = true;
        DesktopNotifier::instance().notify(
            {QStringLiteral("Ombrix is still running"),
             QStringLiteral("The operator keeps working. Open the window or quit from the tray "
                            "icon.")});
    }
    return false;
}

void CloseGuard::quitAsked(QWidget* window) {
    if (question(window).isNull()) {
        quitNow();
        return;
    }
    // Removes just the minimized bit, so a maximized window comes back maximized; show() alone
    // would leave it minimized.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    ask(window);
}

void CloseGuard::ask(QWidget* window) {
    // Repeated close or quit requests must not stack a second card on the open one.
    if (openQuestion) return;
    // Both callers in this file have found question() non-null just before, so the card has a text
    // to show.
    QWidget* card = questionCard(question(window));
    openQuestion = card;
    openDialog(card, questionRoute, DialogFrame::dimmed(), Theme::noBarrier);
}

void CloseGuard::quitNow() {
    // Has to be set before quit(), so that closes caused by it pass allowClose.
    quittingNow = true;
    qCInfo(lcUi) << "quitting: the daemon ends with the application";
    QCoreApplication::quit();
}

bool CloseGuard::quitting() {
    return quittingNow;
}

void CloseGuard::reset() {
    // The tray override and an open question card are left as they are.
    quittingNow = false;
    hiddenNoticeSent = false;
}
