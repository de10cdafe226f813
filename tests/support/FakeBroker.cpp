#include "support/FakeBroker.h"

namespace orv::test {

void serveFakeBroker(TestPageServer& broker, const std::string& serverPageUrl) {
    PageResponse form;
    form.body =
        "<html><body><form method='get' action='/index.pl'><input type='hidden' name='r' value='1'>"
        "<input type='text' name='user'><input type='password' name='password'>"
        "<input type='submit' name='login' value='Sign in'></form></body></html>";
    broker.route("/", form);
    broker.route("/index.pl", [form, serverPageUrl](const PageRequest& request) {
        if (request.target.find("user=") == std::string::npos) return form;
        PageResponse redirect;
        redirect.status = 302;
        redirect.headers = {{"Location", serverPageUrl}};
        return redirect;
    });
}

}  // namespace orv::test
