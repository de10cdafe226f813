// The TLS settings: the configuration entries under "openSSL." that POCO's
// SSLManager reads when it creates its default contexts, and the start-up
// step that completes them.
//
// setupSSLConfiguration puts every setting of the table that no file sets
// into the application's configuration with its default, then fills each
// client key that no file sets from its server counterpart, so one set of
// server values configures both sides. Server certificates are checked by
// the handlers of OrvCertificateHandlers.h whatever these settings say.
//
// Threading: everything here is built before main and changed only by
// setupSSLConfiguration on the start-up thread, before any TLS context
// exists; the entries themselves are safe to read from any thread.
#pragma once

#include <string>
#include <vector>

#include "common/config/ClientSettings.h"
#include "common/config/ConfigFilePathValue.h"
#include "common/config/ConfigStringValue.h"

namespace orv {

class ClientConfig;

/// The fourteen table entries in their fixed order (log component SSL); the
/// two pass-phrase entries are password entries, whose values never show.
/// Never destroyed.
extern const std::vector<ConfigStringValue*>& sslConfigEntries;

/// The twelve client keys that take the value of their server key when no
/// file sets them.
extern const std::vector<std::string>& sslClientCopyKeys;

/// `openSSL.client.privateKeyFile` ("defaultKey.pem") and
/// `openSSL.client.certificateFile` ("defaultCert.pem"), resolved against the
/// configuration directory. Not registered unless used.
extern ConfigConfPathValue& sslClientPrivateKeyFile;
extern ConfigConfPathValue& sslClientCertificateFile;

/// The description of the last unusable TLS file (OrvTlsFiles.h).
extern SharedText sslErrorText;

/// Completes the "openSSL." settings (see above) and logs the OpenSSL
/// version. `config` is not used. Returns true; false after one error line
/// when an exception ended it (what was stored so far stays). Start-up
/// thread, once, after the configuration files were read.
bool setupSSLConfiguration(ClientConfig* config);

}  // namespace orv
