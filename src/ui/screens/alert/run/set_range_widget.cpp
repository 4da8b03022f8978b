/*
 * Lets the operator type the smallest and largest transaction to support, checks the pair against
 * the bridge's limits and submits it. Amounts are satoshis in the session but coins in the fields
 * and in m_min and m_max, so they are divided on the way in and turned back into whole satoshis
 * for the check. Each edit updates its member through parseAmount(); confirm() validates the
 * members and starts submit(), which runs the caller's callback and closes the dialog on success.
 * The guard's hold passes from confirm() into the coroutine, so it spans the whole request.
 */
#include "ui/screens/alert/run/set_range_widget.h"

#include "common/common_info_helper.h"
#include "common/detached.h"
#include "common/number_format.h"
#include "common/result_map.h"
#include "common/satoshis.h"
#include "common/toast.h"
#include "network/apis/operator_api_service.h"
#include "platform/logging.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/pill_button.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_field.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"
#include "ui/widgets/open_dialog.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A double, so that dividing keeps the fraction: 50000 satoshis become 0.0005 coins.
constexpr double satoshisPerCoin = 100000000;
constexpr int fieldMaxLength = 30;

// Used for a field's placeholder and again for its spoken description, so both state the same
// limit.
QString hint(qint64 satoshis) {
    return NumberFormat::withUnit(NumberFormat::shortest(double(satoshis) / satoshisPerCoin));
}

// An empty field for a range never set, else the amount in coins.
QString initialText(qint64 satoshis) {
    return satoshis == 0 ? QString()
                         : NumberFormat::formatSmallNumber(double(satoshis) / satoshisPerCoin);
}

} // namespace

SetRangeWidget::SetRangeWidget(std::function<void()> onConfirm)
    : m_onConfirm(std::move(onConfirm)) {
    setObjectName(QStringLiteral("setRangeWidget"));
    const CommonInfoHelper& session = CommonInfoHelper::instance();
    // Seeds the values from the saved range, so confirming without an edit submits that range
    // again. The fields report changes only through onChanged, so these members must not depend on
    // it for their first value.
    m_min = double(session.minSupportAmount) / satoshisPerCoin;
    m_max = double(session.maxSupportAmount) / satoshisPerCoin;

    QVBoxLayout* column = this->column();
    column->setSpacing(0);
    auto* confirmButton = new PillButton(QStringLiteral("Confirm"));
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    confirmButton->setIcon(QIcon(ImageUtil::pixmap(QStringLiteral("Star"))));
    confirmButton->setIconSize(QSize(ScreenUtils::px(24), ScreenUtils::px(24)));
    connect(confirmButton, &QPushButton::clicked, this, [this] { confirm(); });
    addTitleRow(textLabel(QStringLiteral("Enter supported \ntransaction range"),
                          QStringLiteral("rangeTitle"), 36, 700),
                confirmButton);
    column->addStretch(1);

    QFont fieldFont = font();
    fieldFont.setPixelSize(ScreenUtils::px(30));
    // Builds one captioned field. The amount is the saved value to start from, the limit is the
    // bridge's bound shown as a hint, and the target is the member that edits write to. The limit
    // is not enforced while typing; confirm() checks it. The edit callback outlives this
    // constructor, so it captures the target pointer and the name by value and nothing by
    // reference.
    const auto field = [&](const QString& name, const QString& label, const QString& spoken,
                           const QString& bound, qint64 amount, qint64 limit, double* target) {
        auto* box = new QWidget;
        box->setAttribute(Qt::WA_StyledBackground);
        Theme::setRole(box, "chip");
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(ScreenUtils::px(20), ScreenUtils::px(10), ScreenUtils::px(20),
                                   ScreenUtils::px(10));
        layout->setSpacing(0);
        QLabel* caption = textLabel(label, name + QStringLiteral("Label"), 18, 400);
        Theme::setRole(caption, "muted");
        layout->addWidget(caption);
        auto* edit = new CustomTextField({
            .text = initialText(amount),
            .hintText = hint(limit),
            .lines = 1,
            .maxLength = fieldMaxLength,
            .onChanged =
                [target, name](const QString& text) {
                    qCDebug(lcUi).noquote() << name << text;
                    *target = parseAmount(text);
                },
            .style = fieldFont,
        });
        edit->setObjectName(name);
        // The caption's word with the unit the field takes; the caption is not read again.
        Accessibility::setName(edit, spoken + QStringLiteral(" in ") + Theme::coinUnit);
        Accessibility::setDescription(edit, bound + QStringLiteral(" ") + hint(limit));
        // The field's own spoken name already carries the caption's meaning.
        Accessibility::makeDecorative(caption);
        layout->addWidget(edit);
        return box;
    };
    // The smaller field pairs the saved minimum with the bridge's minimum and writes to m_min; the
    // larger one below does the same with the maximums and m_max. Mixing up a limit or a target
    // would still compile.
    QWidget* minBox =
        field(QStringLiteral("minField"), QStringLiteral("min"), QStringLiteral("Minimum amount"),
              QStringLiteral("At least"), session.minSupportAmount, session.bridgeMinPegin, &m_min);
    QWidget* maxBox =
        field(QStringLiteral("maxField"), QStringLiteral("max"), QStringLiteral("Maximum amount"),
              QStringLiteral("At most"), session.maxSupportAmount, session.bridgeMaxPegin, &m_max);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(ScreenUtils::px(16));
    fields->addWidget(minBox, 1);
    QLabel* dash = textLabel(QStringLiteral("-"), QStringLiteral("rangeDash"), 30, 400);
    Accessibility::makeDecorative(dash);
    fields->addWidget(dash);
    fields->addWidget(maxBox, 1);
    column->addLayout(fields);
    column->addStretch(1);
}

// Text that is no finite number, including an empty field, becomes 0. The parser takes a point as
// the decimal mark whatever the system's locale: "0.5" gives 0.5, while "0,5" fails and gives 0.
double SetRangeWidget::parseAmount(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    // "nan" and "inf" read as doubles but are no amounts.
    return ok && std::isfinite(value) ? value : 0;
}

// All bounds are inclusive, and equal ends are allowed. With bridge limits of 1000 and 100000
// satoshis, 0.0005 to 0.001 coins becomes 50000 to 100000 and passes, while 0.0005 to 0.002 fails
// because 200000 is above the upper limit.
bool SetRangeWidget::isValidRange(double min, double max, qint64 bridgeMin, qint64 bridgeMax) {
    // The amounts that would be sent, compared whole: no product of doubles is a satoshi short.
    const std::optional<qint64> lo = Satoshis::fromCoins(min);
    const std::optional<qint64> hi = Satoshis::fromCoins(max);
    // An amount that has no satoshi value makes the range invalid, and the dereferences below rely
    // on this test.
    if (!lo || !hi) return false;
    return *lo <= *hi && *lo >= bridgeMin && *lo <= bridgeMax && *hi <= bridgeMax &&
           *hi >= bridgeMin;
}

// Quotes the bridge's limits rather than the typed values, so the same text serves whichever
// condition failed.
QString SetRangeWidget::rangeToast() {
    const CommonInfoHelper& session = CommonInfoHelper::instance();
    return QStringLiteral("please set Min ") +
           NumberFormat::shortest(double(session.bridgeMinPegin) / satoshisPerCoin) +
           QStringLiteral(" and Max ") +
           NumberFormat::shortest(double(session.bridgeMaxPegin) / satoshisPerCoin);
}

void SetRangeWidget::confirm() {
    ActivationGuard::Hold hold = m_confirm.begin();
    // An earlier confirmation is still running, so this press does nothing.
    if (!hold) return;
    qCDebug(lcUi).noquote() << QStringLiteral(">>>>>>>>>>>>>") + NumberFormat::shortest(m_min) +
                                   QStringLiteral("//////") + NumberFormat::shortest(m_max);
    const CommonInfoHelper& session = CommonInfoHelper::instance();
    // On a bad range the local hold ends with the return, and the dialog stays open with the typed
    // values for correction.
    if (!isValidRange(m_min, m_max, session.bridgeMinPegin, session.bridgeMaxPegin)) {
        Toast::showErrorToast(rangeToast());
        return;
    }
    // The maximum goes before the minimum here, in submit() and in submitAmountRange(). Both are
    // doubles, so a swap would compile unnoticed. Moving the hold hands it to the coroutine, where
    // it lasts until the answer has been dealt with.
    startDetached(submit(this, m_max, m_min, std::move(hold)));
}

QCoro::Task<> SetRangeWidget::submit(QPointer<SetRangeWidget> self, double max, double min,
                                     ActivationGuard::Hold) {
    OperatorApiService api;
    const QVariantMap result = co_await api.submitAmountRange(max, min);
    // A refusal has had its toast; the typed values stay for another try.
    if (isFailure(result)) co_return;
    // The dialog may have been destroyed during the wait, and m_onConfirm would have gone with it.
    if (!self) co_return;
    // The callback is copied out first because it may destroy the dialog, and with it the member,
    // while it runs.
    const auto onConfirm = self->m_onConfirm;
    if (onConfirm) onConfirm();
    // Tested again for the same reason: the QPointer turns null if the callback destroyed the
    // dialog.
    if (self) closeDialog(self);
}
