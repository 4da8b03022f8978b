// The transaction range dialog: its fields and hints from the session, the five rules with
// the default and other bridge limits, and what a confirmed or refused submission does.
#include "running_fixture.h"

#include "common/common_info_helper.h"
#include "screenshot.h"
#include "ui/screens/alert/run/show_set_range_alert.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/text_field.h"
#include "ui/widgets/route_stack.h"

namespace {

// Drives one range dialog at a time: openRange() opens it over a given session, type() fills it,
// confirm() presses the button, and the callback leaves its traces in the two fields below.
class RangeDialogTest : public RunningFixture {
protected:
    // The dialog over the dashboard, opened with the session's range and limits as given.
    void openRange(qint64 minSupport, qint64 maxSupport, qint64 bridgeMin, qint64 bridgeMax) {
        // The session is one shared object, so all four values are written before the dialog is
        // shown: its field texts and hints come from them.
        CommonInfoHelper& session = CommonInfoHelper::instance();
        session.minSupportAmount = minSupport;
        session.maxSupportAmount = maxSupport;
        session.bridgeMinPegin = bridgeMin;
        session.bridgeMaxPegin = bridgeMax;
        confirmed = 0;
        // The callback notes the routes at the moment it runs, which later tells whether the
        // dialog was still open then.
        ShowSetRangeAlert::showSetRangeAlert([this] {
            ++confirmed;
            routesAtConfirm = routeNames();
        });
        settle();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(topRoute(), ShowSetRangeAlert::route);
    }
    // Searches below the top route only, so the dialog has to be open when this is called.
    CustomTextField* field(const QString& name) const {
        return top()->findChild<CustomTextField*>(name);
    }
    // Replaces the whole text of both fields in one step instead of pressing keys, so leftovers
    // from the session range cannot mix with the new text.
    void type(const QString& min, const QString& max) {
        field(QStringLiteral("minField"))->setPlainText(min);
        field(QStringLiteral("maxField"))->setPlainText(max);
    }
    // Confirms and waits for what follows: a submission and its callback, or the toast.
    void confirm(bool submits) {
        // The count runs on through all cases of a test, so it is read before the tap and the wait
        // looks for growth, not for a fixed number.
        const int before = daemonCalls(QStringLiteral("submit_amount_range"));
        tap(QStringLiteral("confirmButton"));
        // A refusal sends nothing that could be waited for; there only the drain below gives the
        // toast its time.
        if (submits) {
            ASSERT_TRUE(waitUntil(
                [&] { return daemonCalls(QStringLiteral("submit_amount_range")) > before; }));
        }
        drain();
    }

    // Set back to 0 by openRange(), so each opened dialog counts its own callbacks.
    int confirmed = 0;
    // Not cleared by openRange(): it speaks of the current dialog only once confirmed is above 0.
    QStringList routesAtConfirm;
};

} // namespace

TEST_F(RangeDialogTest, FieldsStartFromTheSessionRangeAndHintsFromTheBridgeLimits) {
    struct Case {
        qint64 minSupport, maxSupport, bridgeMin, bridgeMax;
        QString minText, maxText, minHint, maxHint;
        const char* screenshot;
    };
    // Amounts are satoshis, shown in BTC: 250000 / 100000000 is 0.0025. A session amount of 0
    // means not set and leaves the field empty, so the hint shows. The last case has a minimum of
    // 12345 under a limit of 200000: the field still shows it, as the limits are not applied on
    // opening.
    const Case cases[] = {
        {0, 0, 100000, 100000000, "", "", "0.001 BTC", "1.0 BTC", "range_dialog_empty"},
        {250000, 5000000, 100000, 100000000, "0.0025", "0.05", "0.001 BTC", "1.0 BTC",
         "range_dialog_filled"},
        {12345, 0, 200000, 50000000, "0.00012345", "", "0.002 BTC", "0.5 BTC", nullptr},
    };
    openDashboard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minHint.toStdString() + " " + c.maxText.toStdString());
        openRange(c.minSupport, c.maxSupport, c.bridgeMin, c.bridgeMax);
        EXPECT_EQ(field(QStringLiteral("minField"))->text(), c.minText);
        EXPECT_EQ(field(QStringLiteral("maxField"))->text(), c.maxText);
        EXPECT_EQ(field(QStringLiteral("minField"))->placeholderText(), c.minHint);
        EXPECT_EQ(field(QStringLiteral("maxField"))->placeholderText(), c.maxHint);
        // Named with the unit they take; the limit is read as their description.
        EXPECT_EQ(Accessibility::name(field(QStringLiteral("minField"))),
                  QStringLiteral("Minimum amount in BTC"));
        EXPECT_EQ(Accessibility::name(field(QStringLiteral("maxField"))),
                  QStringLiteral("Maximum amount in BTC"));
        EXPECT_EQ(Accessibility::description(field(QStringLiteral("minField"))),
                  QStringLiteral("At least ") + c.minHint);
        EXPECT_EQ(Accessibility::description(field(QStringLiteral("maxField"))),
                  QStringLiteral("At most ") + c.maxHint);
        if (c.screenshot) shoot(QString::fromLatin1(c.screenshot));
        // Nothing was confirmed, so the dialog is still open; it is taken down here so that the
        // next case opens over the dashboard again.
        routes()->pop();
        settle();
    }
}

TEST_F(RangeDialogTest, ConfirmSubmitsOnlyARangeInsideTheLimits) {
    struct Case {
        QString min, max;
        qint64 bridgeMin, bridgeMax;
        qint64 sentMin, sentMax; // satoshis; -1: refused
    };
    // Stands in both sent columns, but only sentMin is compared with it to choose the branch.
    const qint64 refused = -1;
    // Both limits belong to the range, and so does a minimum equal to the maximum: 0.01 to 0.01 is
    // sent as 1000000 twice. One satoshi decides: 1.00000001 is 100000001, one over the limit, and
    // is refused. 0.29 guards the conversion, since 0.29 * 100000000 in a double falls just under
    // 29000000 and cutting it off would send 28999999. The largest amount, 2100000000000000, lies
    // below 2^53, so a JSON number held as a double carries it exactly.
    const Case cases[] = {
        // The default limits, 0.001 to 1.0.
        {"0.001", "1", 100000, 100000000, 100000, 100000000},
        {"0.0009", "1", 100000, 100000000, refused, refused},
        {"0.5", "0.4", 100000, 100000000, refused, refused},
        {"0.01", "0.01", 100000, 100000000, 1000000, 1000000},
        {"", "", 100000, 100000000, refused, refused},
        {"0.01", "abc", 100000, 100000000, refused, refused},
        {"0.001", "1.00000001", 100000, 100000000, refused, refused},
        {"nan", "0.5", 100000, 100000000, refused, refused},
        // The amounts typed are the amounts sent, and checked as such.
        {"0.29", "0.29", 100000, 100000000, 29000000, 29000000},
        {"0.009", "0.071", 900000, 100000000, 900000, 7100000},
        {"0.00899999", "0.071", 900000, 100000000, refused, refused},
        {"0.00100001", "0.99999999", 100000, 100000000, 100001, 99999999},
        {"0.00099999", "0.5", 100000, 100000000, refused, refused},
        {"20999999.99999999", "21000000", 100000, 2100000000000000, 2099999999999999,
         2100000000000000},
        {"0.001", "21000000.00000001", 100000, 2100000000000000, refused, refused},
        // Other limits, 0.002 to 0.5.
        {"0.001", "0.4", 200000, 50000000, refused, refused},
        {"0.002", "0.5", 200000, 50000000, 200000, 50000000},
        {"0.003", "0.6", 200000, 50000000, refused, refused},
        {"0.6", "0.7", 200000, 50000000, refused, refused},
        {"0.001", "0.001", 200000, 50000000, refused, refused},
    };
    // The limits as the toast writes them.
    const QHash<qint64, QString> limitTexts{{100000, "0.001"},  {200000, "0.002"},
                                            {900000, "0.009"},  {50000000, "0.5"},
                                            {100000000, "1.0"}, {2100000000000000, "21000000.0"}};
    openDashboard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.min.toStdString() + " to " + c.max.toStdString() + " within " +
                     std::to_string(c.bridgeMin) + ".." + std::to_string(c.bridgeMax));
        // A session range of 0 and 0 opens both fields empty, so what is sent can only come from
        // type().
        openRange(0, 0, c.bridgeMin, c.bridgeMax);
        type(c.min, c.max);
        // Read again here, outside confirm(), because a refusal is proved by this number staying
        // as it is.
        const int before = daemonCalls(QStringLiteral("submit_amount_range"));
        confirm(c.sentMin != refused);
        if (c.sentMin == refused) {
            EXPECT_EQ(daemonCalls(QStringLiteral("submit_amount_range")), before);
            // Every refused case expects the same text, whichever rule was broken: 0.5 to 0.4 lies
            // inside the limits and is still answered with them.
            EXPECT_EQ(toastText(), QStringLiteral("please set Min ") +
                                       limitTexts.value(c.bridgeMin) + QStringLiteral(" and Max ") +
                                       limitTexts.value(c.bridgeMax));
            EXPECT_EQ(topRoute(), ShowSetRangeAlert::route);
            EXPECT_EQ(confirmed, 0);
            // A refused dialog stays open and has to be removed by the test; after an accepted one
            // the home route is already on top.
            routes()->pop();
            settle();
            continue;
        }
        const QJsonObject body = lastDaemonBody(QStringLiteral("submit_amount_range"));
        // toInteger() gives 0 for a value that is not a whole JSON number, so an amount sent as
        // text or with a fraction fails here too.
        EXPECT_EQ(body.value("minSupportAmount").toInteger(), c.sentMin);
        EXPECT_EQ(body.value("maxSupportAmount").toInteger(), c.sentMax);
        // The body holds two more keys beside the amounts; a key added to or dropped from the
        // request shows up here.
        EXPECT_EQ(body.keys().size(), 4);
        EXPECT_EQ(confirmed, 1);
        EXPECT_EQ(routesAtConfirm.last(), ShowSetRangeAlert::route) << "called back, then closed";
        EXPECT_EQ(topRoute(), Routes::home);
    }
}

TEST_F(RangeDialogTest, ARefusedSubmissionKeepsTheDialogAndWhatWasTyped) {
    daemonBody(QStringLiteral("submit_amount_range"),
               R"({"status":false,"message":"range rejected","code":12})");
    openDashboard();
    openRange(0, 0, 100000, 100000000);
    type(QStringLiteral("0.01"), QStringLiteral("0.02"));
    // The typed range keeps all the rules, so the request does go out; it is the daemon's answer
    // that refuses it.
    confirm(true);
    // Message and code of the reply are joined into the toast, unlike the limits text of a range
    // that is never sent.
    EXPECT_EQ(toastText(), QStringLiteral("range rejected - code (12)"));
    EXPECT_EQ(topRoute(), ShowSetRangeAlert::route);
    EXPECT_EQ(field(QStringLiteral("minField"))->text(), QStringLiteral("0.01"));
    EXPECT_EQ(field(QStringLiteral("maxField"))->text(), QStringLiteral("0.02"));
    EXPECT_EQ(confirmed, 0);
}
