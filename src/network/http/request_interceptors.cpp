/*
 * Stamps outgoing bridge requests, narrows the accepted statuses and reacts to failures in the
 * user interface. HttpUtil::post calls onRequest before sending, onResponse for a 2xx reply, and
 * onError last for any failure it is about to throw.
 */
#include "network/http/request_interceptors.h"

#include "common/common_info_helper.h"
#include "common/detached.h"
#include "common/navigator.h"
#include "common/toast.h"
#include "platform/scheduler.h"

namespace {

// A rejected token ends the session as the logout dialog does: the login screen replaces
// whatever shows, so nobody is left on a dashboard whose daemon and identity are gone.
void showLoginAfterRejectedToken() {
    // Without a navigator nothing is shown. value(0) yields an empty name for an empty route list,
    // and a login route in first place is left alone.
    Navigator* navigator = navigatorKey.currentState();
    if (navigator && navigator->routeNames().value(0) != Routes::login)
        navigator->replaceAllNamed(Routes::login);
}

} // namespace

void RequestInterceptors::onRequest(QNetworkRequest& request) const {
    request.setRawHeader(QByteArrayLiteral("timestamp"),
                         QByteArray::number(Scheduler::instance().nowMs()));
}

std::optional<HttpFailure> RequestInterceptors::onResponse(const HttpResponse& response) const {
    if (response.statusCode == 200 || response.statusCode == 201) return std::nullopt;
    return HttpFailure::badResponse(response);
}

HttpFailure RequestInterceptors::onError(const HttpFailure& failure) const {
    const QString exceptionMessage = failure.text();
    switch (failure.kind) {
    case HttpFailureKind::BadResponse:
        if (failure.response && failure.response->statusCode == 401) {
            // This function is no coroutine and cannot await the logout, so it hands the task over
            // and goes on without its result.
            startDetached(CommonInfoHelper::instance().logout());
            showLoginAfterRejectedToken();
        }
        // A 500 with a reason phrase raises the toast; one without a phrase is passed on with no
        // toast.
        if (failure.response && !failure.response->reasonPhrase.isEmpty())
            Toast::showErrorToast(transportErrorText);
        break;
    case HttpFailureKind::ConnectionError: Toast::showErrorToast(transportErrorText); break;
    default: break;
    }
    // The caller's failure is const, so the message goes into a copy; kind and response stay as
    // they came.
    HttpFailure passed = failure;
    passed.error = exceptionMessage;
    return passed;
}
