#include "support/TestServer.h"

#include <chrono>
#include <random>
#include <sstream>

#include <Poco/Buffer.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/ThreadPool.h>
#include <Poco/URI.h>

#include "client/NativeClient/tunnel/OrvTunnelFrame.h"
#include "common/system/OrvNetUtils.h"

namespace orv::test {

namespace {

constexpr int kMaxPayload = 64 * 1024 * 1024;

class ServerHandler : public Poco::Net::HTTPRequestHandler {
public:
    explicit ServerHandler(TestServer& server) : server_(server) {}
    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
        server_.handleRequest(request, response);
    }

private:
    TestServer& server_;
};

class ServerHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit ServerHandlerFactory(TestServer& server) : server_(server) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
        return new ServerHandler(server_);
    }

private:
    TestServer& server_;
};

void answer(Poco::Net::HTTPServerResponse& response, int status, const std::string& body) {
    if (response.sent()) return;
    response.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    response.setContentType("text/plain");
    response.setContentLength(static_cast<std::streamsize>(body.size()));
    response.send() << body;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

int messageType(const std::string& text) {
    try {
        Poco::JSON::Parser parser;
        auto object = parser.parse(text).extract<Poco::JSON::Object::Ptr>();
        if (!object || !object->has("type")) return -1;
        return object->getValue<int>("type");
    } catch (...) {
        return -1;
    }
}

std::string randomHex(int length) {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    static const char hex[] = "0123456789abcdef";
    std::lock_guard<std::mutex> lock(mutex);
    std::string out;
    for (int i = 0; i < length; ++i) out += hex[engine() & 15];
    return out;
}

}  // namespace

// ---------------------------------------------------------------- sockets

TestServerSocket::TestServerSocket(Kind kind, std::string target, std::vector<std::string> segments)
    : kind_(kind), target_(std::move(target)), segments_(std::move(segments)) {}

TestServerSocket::~TestServerSocket() = default;

std::string TestServerSocket::clientId() const {
    if (kind_ == Kind::Tunnel && segments_.size() > 1) return segments_[1];
    if (segments_.size() > 2) return segments_[2];
    return std::string();
}

void TestServerSocket::sendFrame(const std::string& payload, int flags) {
    std::lock_guard<std::mutex> lock(mutex_);
    outbox_.push_back({payload, flags});
    changed_.notify_all();
}

void TestServerSocket::sendText(const std::string& text) {
    sendFrame(text, Poco::Net::WebSocket::FRAME_TEXT);
}

void TestServerSocket::sendBinary(const std::string& bytes) {
    sendFrame(bytes, Poco::Net::WebSocket::FRAME_BINARY);
}

void TestServerSocket::sendAccessUnits(const H264TestStream& stream) {
    for (const auto& unit : stream.accessUnits)
        sendBinary(std::string(reinterpret_cast<const char*>(unit.data()), unit.size()));
}

void TestServerSocket::setUnitSource(UnitSource source) {
    std::lock_guard<std::mutex> lock(mutex_);
    source_ = std::move(source);
    changed_.notify_all();
}

void TestServerSocket::sendClose(unsigned short status) {
    std::string payload;
    payload += static_cast<char>(status >> 8);
    payload += static_cast<char>(status & 0xff);
    std::lock_guard<std::mutex> lock(mutex_);
    outbox_.push_back({payload, Poco::Net::WebSocket::FRAME_FLAG_FIN | Poco::Net::WebSocket::FRAME_OP_CLOSE});
    closeSent_ = true;
    changed_.notify_all();
}

void TestServerSocket::dropTcp() {
    std::lock_guard<std::mutex> lock(mutex_);
    dropRequested_ = true;
    changed_.notify_all();
}

bool TestServerSocket::flush(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return outbox_.empty() || ended_.load(); }) &&
           outbox_.empty();
}

std::vector<ClientFrame> TestServerSocket::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<std::string> TestServerSocket::receivedTexts() const {
    std::vector<std::string> texts;
    for (const ClientFrame& frame : received())
        if (frame.isText()) texts.push_back(frame.payload);
    return texts;
}

std::vector<std::string> TestServerSocket::messagesOfType(int type) const {
    std::vector<std::string> texts;
    for (const std::string& text : receivedTexts())
        if (messageType(text) == type) texts.push_back(text);
    return texts;
}

bool TestServerSocket::waitForMessages(int type, size_t count, int timeoutMs) const {
    // Counted under the lock that the receiving side notifies under, so no wake-up is missed.
    auto enough = [&] {
        size_t found = 0;
        for (const ClientFrame& frame : received_)
            if (frame.isText() && messageType(frame.payload) == type) ++found;
        return found >= count;
    };
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), enough);
}

bool TestServerSocket::waitForFrames(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return received_.size() >= count; });
}

bool TestServerSocket::waitClientClosed(int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return clientClosed_.load(); });
}

void TestServerSocket::sendTunnelOpen(uint32_t id) { sendBinary(buildTunnelFrame(TUNNEL_CMD_OPEN, id)); }

void TestServerSocket::sendTunnelData(uint32_t id, const std::string& bytes, std::size_t frameSize) {
    for (const std::string& frame : tunnelDataFrames(id, bytes, frameSize)) sendBinary(frame);
}

void TestServerSocket::sendTunnelClose(uint32_t id) { sendBinary(buildTunnelFrame(TUNNEL_CMD_CLOSE, id)); }

std::string TestServerSocket::tunnelReceived(uint32_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tunnelFrames_.received(id);
}

bool TestServerSocket::waitForTunnelBytes(uint32_t id, std::size_t n, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return tunnelFrames_.receivedSize(id) >= n; });
}

bool TestServerSocket::waitForTunnelClose(uint32_t id, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return tunnelFrames_.closeCount(id) != 0; });
}

int TestServerSocket::tunnelMalformedFrames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tunnelFrames_.malformed();
}

TestServerSocket::Received TestServerSocket::receiveOne(Poco::Net::WebSocket& socket, Poco::Buffer<char>& buffer) {
    int flags = 0;
    int n = 0;
    try {
        // POCO appends each frame to the buffer: start every frame from empty.
        buffer.resize(0);
        n = socket.receiveFrame(buffer, flags);
    } catch (...) {
        return Received::Ended;
    }
    if (n == 0 && flags == 0) return Received::Ended;  // the TCP connection ended
    ClientFrame frame;
    frame.flags = flags;
    if (n > 0) frame.payload.assign(buffer.begin(), static_cast<size_t>(n));
    const int opcode = frame.opcode();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (kind_ == Kind::Tunnel && opcode == Poco::Net::WebSocket::FRAME_OP_BINARY) tunnelFrames_.add(frame.payload);
        received_.push_back(std::move(frame));
        if (opcode == Poco::Net::WebSocket::FRAME_OP_PING)
            outbox_.push_back({received_.back().payload,
                               Poco::Net::WebSocket::FRAME_FLAG_FIN | Poco::Net::WebSocket::FRAME_OP_PONG});
        changed_.notify_all();
    }
    if (opcode != Poco::Net::WebSocket::FRAME_OP_CLOSE) return Received::Frame;
    bool answer = false;
    std::string payload;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answer = !closeSent_;
        payload = received_.back().payload;
    }
    if (answer) {
        try {
            socket.sendFrame(payload.data(), static_cast<int>(payload.size()),
                             Poco::Net::WebSocket::FRAME_FLAG_FIN | Poco::Net::WebSocket::FRAME_OP_CLOSE);
        } catch (...) {
        }
    }
    return Received::Ended;
}

void TestServerSocket::serve(Poco::Net::WebSocket& socket, const std::atomic<bool>& stop) {
    socket.setReceiveTimeout(Poco::Timespan(10, 0));
    Poco::Buffer<char> buffer(0);
    auto finish = [this](bool clientEnded) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (clientEnded) clientClosed_ = true;
        ended_ = true;
        changed_.notify_all();
    };
    auto readable = [&socket](long waitUs, bool& failed) {
        try {
            return socket.available() > 0 || socket.poll(Poco::Timespan(0, waitUs), Poco::Net::Socket::SELECT_READ);
        } catch (...) {
            failed = true;
            return false;
        }
    };
    // Reads what the client sent meanwhile; false when the connection ended.
    auto readPending = [&] {
        bool failed = false;
        while (readable(0, failed))
            if (receiveOne(socket, buffer) == Received::Ended) return false;
        return !failed;
    };
    while (!stop.load()) {
        std::deque<Outgoing> batch;
        bool drop = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            drop = dropRequested_;
            batch = outbox_;
        }
        if (drop) {
            try {
                socket.close();
            } catch (...) {
            }
            finish(false);
            return;
        }
        for (const Outgoing& frame : batch) {
            try {
                socket.sendFrame(frame.payload.data(), static_cast<int>(frame.payload.size()), frame.flags);
            } catch (...) {
                finish(true);
                return;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                outbox_.pop_front();
                changed_.notify_all();
            }
            // Read between sends: a client that answers while a long batch goes
            // out (a tunnel's echo) must not stall with both sides sending.
            if (!readPending()) {
                finish(true);
                return;
            }
        }
        // With the outbox sent, the source's units, one at a time.
        UnitSource source;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (outbox_.empty()) source = source_;
        }
        bool waiting = false;
        while (source && !stop.load()) {
            const uint8_t* data = nullptr;
            std::size_t size = 0;
            const SourceAnswer answer = source(data, size);
            if (answer == SourceAnswer::Done) {
                std::lock_guard<std::mutex> lock(mutex_);
                source_ = nullptr;
                break;
            }
            if (answer == SourceAnswer::NotYet) {
                waiting = true;
                break;
            }
            try {
                socket.sendFrame(data, static_cast<int>(size), Poco::Net::WebSocket::FRAME_BINARY);
            } catch (...) {
                finish(true);
                return;
            }
            if (!readPending()) {
                finish(true);
                return;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (!outbox_.empty() || dropRequested_) break;  // queued frames and drops go first
        }
        bool failed = false;
        const bool ready = readable(waiting ? 1000 : 2000, failed);
        if (failed) {
            finish(true);
            return;
        }
        if (!ready) continue;
        if (receiveOne(socket, buffer) == Received::Ended) {
            finish(true);
            return;
        }
    }
    finish(false);
}

// ----------------------------------------------------------------- server

TestServer::TestServer(TestServerOptions options)
    : options_(std::move(options)), secure_(!options_.certFile.empty()) {
    threads_ = std::make_unique<Poco::ThreadPool>(2, 64);
    Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(64);
    params->setKeepAlive(false);
    params->setTimeout(Poco::Timespan(10, 0));
    const Poco::Net::SocketAddress address(options_.host, 0);
    if (secure_) {
        Poco::Net::Context::Ptr context = new Poco::Net::Context(
            Poco::Net::Context::SERVER_USE, options_.keyFile, options_.certFile, "", Poco::Net::Context::VERIFY_NONE);
        Poco::Net::SecureServerSocket socket(address, 64, context);
        port_ = socket.address().port();
        server_ = std::make_unique<Poco::Net::HTTPServer>(new ServerHandlerFactory(*this), *threads_, socket, params);
    } else {
        Poco::Net::ServerSocket socket(address, 64);
        port_ = socket.address().port();
        server_ = std::make_unique<Poco::Net::HTTPServer>(new ServerHandlerFactory(*this), *threads_, socket, params);
    }
    server_->start();
}

TestServer::~TestServer() {
    stop_ = true;
    server_->stopAll(true);
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [this] { return activeHandlers_ == 0; });
    }
    server_.reset();
    threads_->joinAll();
}

std::string TestServer::url() const {
    return std::string(secure_ ? "https://" : "http://") + addIPv6Brackets(options_.host) + ":" +
           std::to_string(port_) + "/";
}

std::string TestServer::origin() const {
    std::string text = std::string(secure_ ? "https://" : "http://") + addIPv6Brackets(options_.host);
    if (port_ != (secure_ ? 443 : 80)) text += ":" + std::to_string(port_);
    return text;
}

std::string TestServer::cookieName() const {
    if (!options_.cookieName.empty()) return options_.cookieName;
    return secure_ ? "SID" : "httpSID";
}

void TestServer::setControlScript(std::vector<std::string> messages) {
    std::lock_guard<std::mutex> lock(mutex_);
    controlScript_ = std::move(messages);
}

void TestServer::setVideoStream(std::shared_ptr<const H264TestStream> stream) {
    std::lock_guard<std::mutex> lock(mutex_);
    videoStream_ = std::move(stream);
}

void TestServer::setTicketStatus(int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    ticketStatus_ = status;
}

void TestServer::setTicketChunked(bool chunked) {
    std::lock_guard<std::mutex> lock(mutex_);
    ticketChunked_ = chunked;
}

void TestServer::setTicketLength(size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    ticketLength_ = length;
}

std::vector<TicketRecord> TestServer::tickets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tickets_;
}

std::vector<HandshakeRecord> TestServer::handshakes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handshakes_;
}

int TestServer::refusedTickets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refusedTickets_;
}

std::vector<std::shared_ptr<TestServerSocket>> TestServer::sockets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return all_;
}

std::shared_ptr<TestServerSocket> TestServer::acceptControl(int timeoutMs) {
    return acceptKind(TestServerSocket::Kind::Control, timeoutMs);
}

std::shared_ptr<TestServerSocket> TestServer::acceptVideo(int timeoutMs) {
    return acceptKind(TestServerSocket::Kind::Video, timeoutMs);
}

std::shared_ptr<TestServerSocket> TestServer::acceptTunnel(int timeoutMs) {
    return acceptKind(TestServerSocket::Kind::Tunnel, timeoutMs);
}

std::shared_ptr<TestServerSocket> TestServer::acceptKind(TestServerSocket::Kind kind, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::shared_ptr<TestServerSocket> found;
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if ((*it)->kind() == kind) {
                found = *it;
                pending_.erase(it);
                return true;
            }
        }
        return false;
    });
    return found;
}

std::string TestServer::issueTicket(const std::string& uri) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string ticket = "ticket-" + std::to_string(++ticketCounter_) + "-" + randomHex(24);
    if (ticket.size() < ticketLength_) ticket.append(ticketLength_ - ticket.size(), 'T');
    issued_[ticket] = {uri, false};
    return ticket;
}

bool TestServer::consumeTicket(const std::string& ticket, const std::string& uri) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = issued_.find(ticket);
    if (found == issued_.end() || found->second.second || found->second.first != uri) return false;
    found->second.second = true;
    return true;
}

void TestServer::handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++activeHandlers_;
    }
    try {
        if (Poco::icompare(request.get("Upgrade", ""), "websocket") == 0)
            handleWebSocket(request, response);
        else if (Poco::URI(request.getURI()).getPath() == options_.pathPrefix + "/resource-ticket")
            handleTicket(request, response);
        else
            answer(response, 404, "not found");
    } catch (...) {
        try {
            answer(response, 500, "error");
        } catch (...) {
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --activeHandlers_;
    changed_.notify_all();
}

void TestServer::handleTicket(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
    TicketRecord record;
    Poco::Net::HTMLForm form(request, request.stream());
    Poco::Net::NameValueCollection cookies;
    request.getCookies(cookies);
    record.uri = form.get("uri", "");
    record.cookieOk = cookies.size() == 1 && cookies.get(cookieName(), "\x01") == options_.cookieValue;
    record.originOk = request.get("Origin", "") == origin();
    record.csrfOk = form.get("CSRFToken", "\x01") == options_.csrfToken;
    int forced = 0;
    bool chunked = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        forced = ticketStatus_;
        chunked = ticketChunked_;
    }
    const bool ok = request.getMethod() == "POST" && record.cookieOk && record.originOk && record.csrfOk &&
                    !record.uri.empty();
    record.status = forced != 0 ? forced : (ok ? 200 : 403);
    if (record.status == 200) record.ticket = issueTicket(record.uri);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tickets_.push_back(record);
        changed_.notify_all();
    }
    if (record.status != 200) {
        answer(response, record.status, "refused");
        return;
    }
    const std::string& ticket = record.ticket;
    response.setContentType("text/plain");
    if (chunked)
        response.setChunkedTransferEncoding(true);
    else
        response.setContentLength(static_cast<std::streamsize>(ticket.size()));
    response.send() << ticket;
}

void TestServer::handleWebSocket(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
    HandshakeRecord record;
    record.method = request.getMethod();
    record.target = request.getURI();
    Poco::Net::NameValueCollection cookies;
    request.getCookies(cookies);
    record.cookieOk = cookies.size() == 1 && cookies.get(cookieName(), "\x01") == options_.cookieValue;
    record.originOk = request.get("Origin", "") == origin();

    // The target must be this server's absolute URL below the prefix and "/ws/".
    const std::string base = std::string(secure_ ? "https://" : "http://") + addIPv6Brackets(options_.host) +
                             options_.pathPrefix + "/ws/";
    std::vector<std::string> segments;
    const bool targetOk = record.target.compare(0, base.size(), base) == 0;
    if (targetOk) {
        std::string rest = record.target.substr(base.size());
        rest = rest.substr(0, rest.find_first_of("?#"));
        for (const std::string& raw : split(rest, '/')) {
            std::string decoded;
            Poco::URI::decode(raw, decoded);
            segments.push_back(decoded);
        }
    }
    auto recordIt = [this, &record] {
        std::lock_guard<std::mutex> lock(mutex_);
        handshakes_.push_back(record);
        if (record.status == 101 && !record.ticketOk) ++refusedTickets_;
        changed_.notify_all();
    };
    if (record.method != "POST" || !targetOk || !record.cookieOk || !record.originOk) {
        record.status = 403;
        recordIt();
        answer(response, 403, "refused");
        return;
    }
    std::unique_ptr<Poco::Net::WebSocket> socket;
    try {
        socket = std::make_unique<Poco::Net::WebSocket>(request, response);
    } catch (const Poco::Exception&) {
        record.status = 400;
        recordIt();
        answer(response, 400, "no websocket");
        return;
    }
    record.status = 101;
    socket->setMaxPayloadSize(kMaxPayload);
    try {
        socket->setReceiveTimeout(Poco::Timespan(10, 0));
        Poco::Buffer<char> buffer(0);
        int flags = 0;
        const int n = socket->receiveFrame(buffer, flags);
        const std::string ticket(buffer.begin(), n > 0 ? static_cast<size_t>(n) : 0);
        record.ticketOk = (flags & 0x0F) == Poco::Net::WebSocket::FRAME_OP_TEXT && consumeTicket(ticket, record.target);
    } catch (...) {
        record.ticketOk = false;
    }
    recordIt();
    if (!record.ticketOk) {
        try {
            const std::string payload("\x03\xf0", 2);  // 1008: policy violation
            socket->sendFrame(payload.data(), 2,
                              Poco::Net::WebSocket::FRAME_FLAG_FIN | Poco::Net::WebSocket::FRAME_OP_CLOSE);
            socket->close();
        } catch (...) {
        }
        return;
    }

    TestServerSocket::Kind kind = TestServerSocket::Kind::Other;
    if (segments.size() == 3 && segments[0] == "desktop" && segments[1] == "native-ctrl")
        kind = TestServerSocket::Kind::Control;
    else if (segments.size() == 4 && segments[0] == "desktop" && segments[1] == "screen")
        kind = TestServerSocket::Kind::Video;
    else if (segments.size() == 6 && segments[0] == "tunnel")
        kind = TestServerSocket::Kind::Tunnel;
    auto served = std::make_shared<TestServerSocket>(kind, record.target, segments);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (kind == TestServerSocket::Kind::Control)
            for (const std::string& message : controlScript_) served->sendText(message);
        if (kind == TestServerSocket::Kind::Video && videoStream_) served->sendAccessUnits(*videoStream_);
        pending_.push_back(served);
        all_.push_back(served);
        changed_.notify_all();
    }
    served->serve(*socket, stop_);
    try {
        socket->close();
    } catch (...) {
    }
}

// --------------------------------------------------------------- messages

namespace serverMessages {

std::string message(int type, const Fields& fields) {
    Poco::JSON::Object object;
    object.set("type", type);
    for (const auto& field : fields) object.set(field.first, field.second);
    std::ostringstream out;
    object.stringify(out);
    return out.str();
}

std::string clientId(const std::string& clientId, const std::string& netProtVer, const std::string& serverVersion,
                     bool paused, bool isHost) {
    return message(100, {{"NetProtVer", netProtVer},
                         {"SvrVer", serverVersion},
                         {"ClntSvrOS", "Linux"},
                         {"Paused", paused ? 1 : 0},
                         {"ClntID", clientId},
                         {"ClntIsHost", isHost ? 1 : 0}});
}

std::string serverParameters(int numScreens, int features, int pasteFragmentSize, int pasteBandwidth,
                             bool controller) {
    return message(101, {{"SvrPCtrl", controller ? 1 : 0},
                         {"SvrPKBM", 1},
                         {"SvrPLCrs", 0},
                         {"SvrPNumScrs", numScreens},
                         {"SrvAllowedUSBDevs", ""},
                         {"SrvShowAllUSBDevs", 0},
                         {"SrvPasteTotalSize", 1048576},
                         {"SrvPasteFragSize", pasteFragmentSize},
                         {"SrvPasteBandwidth", pasteBandwidth},
                         {"SvrPFeatures", features}});
}

std::string forSession(int type, int session, const Fields& fields) {
    Fields all = fields;
    all.insert(all.begin(), {"session", session});
    return message(type, all);
}

std::string copyData(int number, int total, const std::string& text) {
    return message(206, {{"SvrCpyNum", number}, {"SvrCpyTotal", total}, {"SvrCpyData", text}});
}

std::string kbmControl(bool granted) { return message(156, {{"KBMCtrlVal", granted ? 1 : 0}}); }

std::string tunnelControl(const std::string& tunnelId, int command) {
    return message(300, {{"TunnelId", tunnelId}, {"TunnelCmd", command}});
}

}  // namespace serverMessages

}  // namespace orv::test
