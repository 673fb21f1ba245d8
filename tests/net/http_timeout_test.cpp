// How long a request waits for its answer: [http] timeout_s, and fc2_timeout_s for hosts under
// [driver] fc2_domain, whose XML-RPC can take minutes.
#include <gtest/gtest.h>

#include "fakes/fault_server.h"
#include "net/http_request.h"
#include "platform/error.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

TEST(HttpTimeoutTest, AHostUnderTheFc2DomainIsWaitedForLonger) {
    test::TempAppFolder app;
    app.settings.http.timeout_s = 1;
    app.settings.http.fc2_timeout_s = 10;
    app.settings.driver.fc2_domain = "fc2.localhost";
    test::FaultServer server(test::Fault::Delay, "answered", 2000);
    const std::string port = server.Base().substr(server.Base().rfind(':'));
    auto ctx = app.Context();
    HttpRequest request(ctx);

    request.Open("POST", "http://blog.fc2.localhost" + port + "/xmlrpc.php");
    ASSERT_NO_THROW(request.Send("<methodCall/>"));
    EXPECT_EQ(request.ResponseText(), "answered");

    request.Open("POST", server.Base() + "/xmlrpc.php");
    try {
        request.Send("<methodCall/>");
        ADD_FAILURE() << "no timeout";
    } catch (const VelkarinError& e) {
        EXPECT_EQ(e.failure(), Failure::TimedOut) << e.what();
    }
}

}  // namespace
}  // namespace velkarin
