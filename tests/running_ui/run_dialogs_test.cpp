// The resume dialog draining to 0 (and closed early) and the completion dialog's amounts.
#include "running_fixture.h"

#include "common/common_info_helper.h"
#include "screenshot.h"
#include "ui/screens/alert/run/show_done_alert.h"
#include "ui/screens/alert/run/show_resume_alert.h"
#include "ui/widgets/route_stack.h"

#include <QLabel>
#include <QTest>

namespace {

class RunDialogsTest : public RunningFixture {
protected:
    // Sets the reply for the statistics queries that follow; a dialog already open learns of it
    // only at its next poll. The dialog shows the sum of the two counts.
    void pending(int pegins, int pegouts) {
        daemonData(QStringLiteral("processing_stats"),
                   QStringLiteral(R"({"pending":{"pegin_count":%1,"pegout_count":%2},)"
                                  R"("total_processed":{"total_count":128},)"
                                  R"("weekly_new":{"total_count":23},"daily_stats":[]})")
                       .arg(pegins)
                       .arg(pegouts)
                       .toUtf8());
    }
    // One statistics period (the dashboard's, unless given), with every reply it asks for
    // arrived; how many were asked.
    int statsPeriod(int ms = 360'000) {
        // The difference over one period tells how many pollers are alive: each that ticks in it
        // adds one query.
        const int before = daemonCalls(QStringLiteral("processing_stats"));
        scheduler.advance(ms);
        drain();
        return daemonCalls(QStringLiteral("processing_stats")) - before;
    }
    QString text(const QString& name) const { return child<QLabel>(name)->text(); }
    void openResume() {
        // Reset at every opening, while routesAtResume keeps its old value until the callback runs
        // again.
        resumed = 0;
        ShowResumeAlert::showResumeAlert([this] {
            ++resumed;
            routesAtResume = routeNames();
        });
        drain();
        ASSERT_EQ(topRoute(), ShowResumeAlert::route);
    }

    int resumed = 0;
    QStringList routesAtResume;
};

} // namespace

TEST_F(RunDialogsTest, ResumeDialogDrainsToZeroAndTheCompletionFollows500MsLater) {
    // The start of the sum checked at the end: 400000 earned in total less 150000 at the start is
    // 250000 satoshis, or 0.0025.
    CommonInfoHelper::instance().periodStartEarnings = 150000;
    daemonData(QStringLiteral("earnings"),
               R"({"today_earnings":0,"monthly_earnings":0,"total_earnings":400000})");
    openDashboard();
    openResume();
    EXPECT_EQ(text(QStringLiteral("pendingCount")), QStringLiteral("4")) << "3 in, 1 out";
    shoot(QStringLiteral("resume_dialog"));

    // A failed poll must neither change the count nor pass for a count of 0, which would close the
    // dialog.
    daemonBody(QStringLiteral("processing_stats"), R"({"status":false,"message":"busy","code":1})");
    statsPeriod(360'000);
    EXPECT_EQ(text(QStringLiteral("pendingCount")), QStringLiteral("4")) << "errors are ignored";

    pending(0, 0);
    statsPeriod(360'000);
    // The poll that finds 0 closes the dialog by itself, and the completion dialog is not there
    // yet.
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
    // 499 ms and then 1 ms pin the delay to exactly 500: the first step must still show only the
    // home route.
    scheduler.advance(499);
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
    scheduler.advance(1);
    ASSERT_EQ(topRoute(), ShowDoneAlert::route);
    // The amount needs the daemon's earnings reply, which arrives after the dialog is up, hence
    // the wait.
    ASSERT_TRUE(waitUntil([&] { return text(QStringLiteral("earnedAmount")) == "0.0025"; }));
    EXPECT_EQ(CommonInfoHelper::instance().periodEndEarnings, 400000);
    // Draining to 0 is not a resume, so the callback stays silent.
    EXPECT_EQ(resumed, 0);
}

TEST_F(RunDialogsTest, ClosingTheResumeDialogStopsItsPollingForGood) {
    openDashboard();
    // Half a period after the earnings card's poller, so the two are told apart.
    scheduler.advance(180'000);
    drain();
    openResume();
    EXPECT_EQ(statsPeriod(360'000), 2) << "the card's tick and the dialog's own, 360 s apart";
    tap(QStringLiteral("alertClose"));
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
    // From here a poll by the closed dialog would find 0 and bring up the completion dialog, so a
    // poller left running could not go unnoticed.
    pending(0, 0);
    EXPECT_EQ(statsPeriod(360'000), 1) << "the card's alone: the dialog's poller asks no more";
    // The same 500 ms after which a drained dialog is followed by the completion dialog.
    scheduler.advance(500);
    EXPECT_EQ(routeNames(), QStringList{Routes::home}) << "no completion dialog";
    EXPECT_EQ(resumed, 0);
}

TEST_F(RunDialogsTest, ResumeCallsBackBeforeTheDialogCloses) {
    openDashboard();
    scheduler.advance(180'000);
    drain();
    openResume();
    EXPECT_EQ(statsPeriod(360'000), 2);
    tap(QStringLiteral("resumeButton"));
    EXPECT_EQ(resumed, 1);
    // The resume dialog is still the top route while the callback runs; the next check finds it
    // gone.
    EXPECT_EQ(routesAtResume.last(), ShowResumeAlert::route);
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
    // As after closing by the image: the poller ends with the dialog, and a count of 0 no longer
    // leads anywhere.
    pending(0, 0);
    EXPECT_EQ(statsPeriod(360'000), 1);
    scheduler.advance(500);
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
}

TEST_F(RunDialogsTest, CompletionShowsWhatThePeriodEarned) {
    struct Case {
        qint64 periodStart;
        QByteArray earningsReply;
        QString shown;
        qint64 periodEnd;
        const char* screenshot;
    };
    // The amount shown is the total less periodStart, in BTC. 50 satoshis are 0.0000005, written
    // as 5e-7. The last two replies give no usable total, one being an error and the other a total
    // sent as text: the dialog then shows 0.0 and does not subtract the 1000 from anything.
    const Case cases[] = {
        {150000, R"({"status":true,"data":{"total_earnings":400000}})", "0.0025", 400000,
         "completion_dialog"},
        {0, R"({"status":true,"data":{"total_earnings":100000000}})", "1.0", 100000000, nullptr},
        {0, R"({"status":true,"data":{"total_earnings":50}})", "5e-7", 50, nullptr},
        {1000, R"({"status":false,"message":"busy","code":1})", "0.0", 999, nullptr},
        {1000, R"({"status":true,"data":{"total_earnings":"400000"}})", "0.0", 999, nullptr},
    };
    openDashboard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.earningsReply.toStdString());
        CommonInfoHelper& session = CommonInfoHelper::instance();
        session.periodStartEarnings = c.periodStart;
        // 999 is in none of the replies, so finding it afterwards proves that a failed reply left
        // the stored end alone.
        session.periodEndEarnings = 999;
        daemonBody(QStringLiteral("earnings"), c.earningsReply);
        // Read before the dialog opens, as the opening itself sends the query that is waited for.
        const int asked = daemonCalls(QStringLiteral("earnings"));
        ShowDoneAlert::showDoneAlert();
        ASSERT_TRUE(waitUntil([&] { return daemonCalls(QStringLiteral("earnings")) > asked; }));
        drain();
        fadeOverlay();
        ASSERT_EQ(topRoute(), ShowDoneAlert::route);
        EXPECT_EQ(text(QStringLiteral("earnedAmount")), c.shown);
        EXPECT_EQ(text(QStringLiteral("earnedUnit")), QStringLiteral("rEZE"));
        EXPECT_EQ(session.periodEndEarnings, c.periodEnd);
        if (c.screenshot) shoot(QString::fromLatin1(c.screenshot));
        tap(QStringLiteral("doneButton"));
        EXPECT_EQ(routeNames(), QStringList{Routes::home});
    }
}

TEST_F(RunDialogsTest, CompletionClosesOnlyByDone) {
    openDashboard();
    ShowDoneAlert::showDoneAlert();
    drain();
    ASSERT_EQ(topRoute(), ShowDoneAlert::route);
    // The resume dialog has this image; here its absence leaves the button as the way out.
    EXPECT_EQ(top()->findChild<QWidget*>(QStringLiteral("alertClose")), nullptr);
    QTest::mouseClick(top(), Qt::LeftButton, {}, QPoint(5, 5)); // beside the card
    settle();
    EXPECT_EQ(topRoute(), ShowDoneAlert::route);
    tap(QStringLiteral("doneButton"));
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
}
