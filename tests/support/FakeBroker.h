// The pages of a connection broker as the client meets them: a sign-in form
// at "/", sent to "/index.pl", which answers a request that carries a user
// with a redirect to the server's page and any other with the form again.
#pragma once

#include <string>

#include "support/TestPageServer.h"

namespace orv::test {

void serveFakeBroker(TestPageServer& broker, const std::string& serverPageUrl);

}  // namespace orv::test
