// The tests' server as a program, for trying the client by hand.
//
//   orv_test_server [--tls] [--prefix /PATH] [--screens N] [--cookie VALUE] [--csrf TOKEN]
//
// Serves on 127.0.0.1 with a port the system picks and prints "URL <address>"
// (with --tls the certificate is self-signed for localhost and 127.0.0.1, made
// in a temporary directory; its SHA-256 is printed as "SHA256 <hex>").
// Every control connection receives the client id and the server parameters.
// Runs until standard input ends or the process gets SIGINT or SIGTERM.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>

#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TestServer.h"

namespace {

std::atomic<bool> stopRequested{false};

void onSignal(int) { stopRequested = true; }

}  // namespace

int main(int argc, char** argv) {
    orv::test::TestServerOptions options;
    bool tls = false;
    int screens = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--tls") {
            tls = true;
        } else if (arg == "--prefix" && hasValue) {
            options.pathPrefix = argv[++i];
        } else if (arg == "--screens" && hasValue) {
            screens = std::atoi(argv[++i]);
        } else if (arg == "--cookie" && hasValue) {
            options.cookieValue = argv[++i];
        } else if (arg == "--csrf" && hasValue) {
            options.csrfToken = argv[++i];
        } else {
            std::cerr << "usage: " << argv[0]
                      << " [--tls] [--prefix /PATH] [--screens N] [--cookie VALUE] [--csrf TOKEN]\n";
            return 2;
        }
    }

    orv::test::TempDir dir;
    if (tls) {
        orv::test::TestCertificateAuthority ca(dir.path());
        orv::test::CertificateSpec spec;
        spec.signedByCa = false;
        const orv::test::CertificateFiles files = ca.make("server", spec);
        options.certFile = files.certFile;
        options.keyFile = files.keyFile;
        std::cout << "SHA256 " << files.sha256 << std::endl;
    }
    orv::test::TestServer server(options);
    server.setControlScript({orv::test::serverMessages::clientId("hand-run-client"),
                             orv::test::serverMessages::serverParameters(screens)});
    std::cout << "URL " << server.url() << std::endl;

    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    while (!stopRequested) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, 200) > 0) {
            char buffer[256];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
        }
    }
    return 0;
}
