// The record through which one server connection opens its HTTP(S) client
// sessions, and the values its ticket requests present.
//
// Scheme, host, port and path prefix are fixed when the record is made (from
// the page's server address, when the connection is created) and used by
// every session of that connection: a later navigation of the page cannot
// move the next video or tunnel socket of the same connection to another
// scheme or port. HTTPS sessions verify the server: each one uses the client
// context for the record's host (orv::clientContextForHost), whose failures
// are accepted only with `Client.IgnoreCertificateError` or a certificate the
// user accepted for that host.
//
// Threading: the record itself is immutable after construction except for the
// context reference, which is guarded; createSession may be called from the
// threads that use the connection (the central event thread while connecting,
// then the proxy thread). The session cookie is a guarded process-wide text.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>

namespace orv {

class ServerConnection {
public:
    /// A record for `host` (a name or an address, without brackets), the
    /// scheme (`secure`: HTTPS), the port and the server path prefix ("" or
    /// "/a/b"). `caLocation`: extra trusted CA file or directory for the
    /// verification ("" for the system's store only). For a secure record the
    /// client side of the TLS manager gets a new certificate handler over its
    /// default client context; POCO's failures there reach the caller.
    ServerConnection(const std::string& host, bool secure, int port, const std::string& pathPrefix = std::string(),
                     const std::string& caLocation = std::string());
    /// The record for a server address "http[s]://host[:port][/...]" (the
    /// port defaults to 443 or 80); null, with an error line, for any other
    /// address.
    static std::unique_ptr<ServerConnection> fromServerUrl(const std::string& serverUrl,
                                                           const std::string& pathPrefix = std::string(),
                                                           const std::string& caLocation = std::string());
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    /// A new, not yet connected session for the record's host and port
    /// (HTTPSClientSession when secure); null with a critical line when it
    /// cannot be made. The caller owns it. The first session made in the
    /// process writes the connecting and connected lines.
    std::unique_ptr<Poco::Net::HTTPClientSession> createSession();

    const std::string& host() const { return host_; }
    bool secure() const { return secure_; }
    int port() const { return port_; }
    /// "" or "/segment/..." as given.
    const std::string& pathPrefix() const { return pathPrefix_; }
    /// "https://" or "http://".
    std::string scheme() const;
    /// The host as it goes into URLs (IPv6 addresses in brackets).
    std::string urlHost() const;
    /// Scheme and URL host, then ":" and the port unless it is the scheme's default.
    std::string origin() const;
    /// Scheme, URL host and the path prefix with each segment percent-encoded
    /// (no port, as the server expects). Paths are appended to this.
    std::string urlBase() const;
    /// The context of the newest HTTPS session (null before the first).
    Poco::Net::Context::Ptr context() const;

private:
    const std::string host_;
    const bool secure_;
    const int port_;
    const std::string pathPrefix_;
    const std::string caLocation_;
    mutable std::mutex contextMutex_;
    Poco::Net::Context::Ptr context_;
};

/// The value of the server's session cookie as the browser view saw it last
/// ("" before); sent with every ticket request and handshake. Any thread.
void setServerSessionId(const std::string& value);
std::string getServerSessionId();

/// Clears the mark that makes the first session of the process write its
/// connecting and connected lines again (tests).
void resetFirstSessionPending();

}  // namespace orv
