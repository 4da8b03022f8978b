#include "common/device_info_helper.h"
#include "common/open_url.h"
#include "core_fixture.h"
#include "platform/settings.h"

namespace {

TEST(Settings, BridgeUrlMustBeHttpsUnlessLoopback) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://bridge.example.org/bridge", true}, {"http://127.0.0.1:38080/bridge", true},
        {"http://localhost:1/bridge", true},         {"http://[::1]:8080/bridge", true},
        {"http://bridge.example.org/bridge", false}, {"http://10.0.0.1/bridge", false},
        {"ftp://127.0.0.1/bridge", false},           {"not a url", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppSettings::isAllowedBridgeUrl(QUrl(c.url)), c.allowed) << c.url;

    qputenv("OMBRIX_BRIDGE_URL", "http://bridge.example.org/bridge");
    EXPECT_TRUE(AppSettings::bridgeUrl().isEmpty());
    qputenv("OMBRIX_BRIDGE_URL", "https://bridge.example.org/bridge");
    EXPECT_EQ(AppSettings::bridgeUrl().toString(), "https://bridge.example.org/bridge");
    qunsetenv("OMBRIX_BRIDGE_URL");
}

TEST(DeviceInfo, VersionMustBeThreeWholeNumbers) {
    EXPECT_EQ(DeviceInfoHelper::checkedVersion("1.2.3"), "1.2.3");
    EXPECT_THROW(DeviceInfoHelper::checkedVersion("1.2"), std::runtime_error);
    EXPECT_THROW(DeviceInfoHelper::checkedVersion("1.x.3"), std::runtime_error);
}

class OpenUrlTest : public CoreFixture {};

TEST_F(OpenUrlTest, AppLinksFallBackToTheWebPage) {
    OpenUrl::openTelegram();
    EXPECT_THROW(OpenUrl::openBrowser("tg://resolve"), UrlLaunchError);
    urls.openable << "tg";
    OpenUrl::openTelegram();
    EXPECT_EQ(urls.opened, (QStringList{"https://t.me/ombrix", "tg://resolve?domain=ombrix"}));
    urls.openable.clear();
    try {
        OpenUrl::openBrowser("https://example.org");
        FAIL();
    } catch (const UrlLaunchError& e) {
        EXPECT_STREQ(e.what(), "Could not launch https://example.org");
    }
}

} // namespace
