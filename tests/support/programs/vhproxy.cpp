// The test suite's privileged USB proxy: serves the proxy channel on
// 127.0.0.1:7679 from a script, so the client's side can be tested without
// the real USB-over-IP installation.
//
//   vhproxy --runService    serve until SIGTERM (pid in "vhproxy.pid")
//   vhproxy --stopService   SIGTERM to the serving process, wait for its end
//
// Beside the executable: "vhproxy.script" (JSON, re-read for every request)
// and "vhproxy.requests" (every request text received, one per line).
// Script members: "version", "svrRunning", "svrName", "devices" (device
// objects), "errType", "errCode", "errMsg", "omitErrFields", "connectErrCode",
// "connectErrMsg", "connectDevices", and "fault" with "faultOn" (a request
// type, 0 or missing for all): "silence", "splitHeader", "truncatedBody",
// "zeroLength", "negativeLength", "hugeLength", "notJson", "embeddedNul".
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/StreamSocket.h>

#include "client/NativeClient/usb/NativeClientVhProxyProtocol.h"

namespace {

std::atomic<bool> stopRequested{false};

void onTerm(int) { stopRequested.store(true); }

std::string ownDirectory() {
    char path[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", path, PATH_MAX);
    if (n <= 0) return ".";
    std::string text(path, static_cast<size_t>(n));
    return text.substr(0, text.rfind('/'));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Poco::JSON::Object::Ptr readScript(const std::string& dir) {
    try {
        Poco::JSON::Parser parser;
        return parser.parse(readFile(dir + "/vhproxy.script")).extract<Poco::JSON::Object::Ptr>();
    } catch (const Poco::Exception&) {
        return new Poco::JSON::Object;
    }
}

void sendRaw(Poco::Net::StreamSocket& socket, const void* data, int size) {
    const char* bytes = static_cast<const char*>(data);
    int sent = 0;
    while (sent < size) {
        const int n = socket.sendBytes(bytes + sent, size - sent);
        if (n <= 0) return;
        sent += n;
    }
}

void sendLength(Poco::Net::StreamSocket& socket, int32_t length) { sendRaw(socket, &length, sizeof length); }

void pause(int ms) {
    for (int waited = 0; waited < ms && !stopRequested.load(); waited += 10) ::usleep(10000);
}

std::string buildReply(const Poco::JSON::Object& script, int type) {
    Poco::JSON::Object reply;
    reply.set("type", type);
    if (type == 328) {
        reply.set("VHProxyVersion", script.optValue<std::string>("version", "16.0.0"));
        reply.set("VHSvrRunning", script.optValue<int>("svrRunning", 1));
        reply.set("VHSvrService", 1);
        reply.set("VHSvrName", script.optValue<std::string>("svrName", "usbhost"));
    } else if (type == 324) {
        if (script.optValue<int>("omitErrFields", 0) == 0) {
            reply.set("VHErrType", script.optValue<int>("errType", 0));
            reply.set("VHErrCode", script.optValue<int>("errCode", 0));
        }
        reply.set("VHErrMsg", script.optValue<std::string>("errMsg", ""));
        if (script.has("devices")) reply.set("VHDevList", script.get("devices"));
    } else if (type == 326 || type == 327) {
        if (script.optValue<int>("omitErrFields", 0) == 0) reply.set("VHErrCode", script.optValue<int>("connectErrCode", 0));
        reply.set("VHErrMsg", script.optValue<std::string>("connectErrMsg", ""));
        if (script.has("connectDevices")) reply.set("VHDevList", script.get("connectDevices"));
    } else if (type != 331 && type != 334) {
        reply.set("VHErrType", 2);
        reply.set("VHErrCode", 1);
        reply.set("VHErrMsg", "unknown request");
    }
    std::ostringstream text;
    reply.stringify(text);
    return text.str();
}

void answer(const std::string& dir, Poco::Net::StreamSocket& socket) {
    socket.setReceiveTimeout(Poco::Timespan(2, 0));
    const std::string request = orv::VHReceiveFrame(socket);
    {
        std::ofstream log(dir + "/vhproxy.requests", std::ios::app);
        log << request << "\n";
    }
    int type = -1;
    try {
        Poco::JSON::Parser parser;
        type = parser.parse(request).extract<Poco::JSON::Object::Ptr>()->getValue<int>("type");
    } catch (const Poco::Exception&) {
    }
    const Poco::JSON::Object::Ptr script = readScript(dir);
    const std::string reply = buildReply(*script, type);
    const int faultOn = script->optValue<int>("faultOn", 0);
    const std::string fault = faultOn == 0 || faultOn == type ? script->optValue<std::string>("fault", "") : "";

    if (fault == "silence") {
        pause(5000);
    } else if (fault == "splitHeader") {
        const int32_t length = static_cast<int32_t>(reply.size());
        sendRaw(socket, &length, 2);
        pause(50);
        sendRaw(socket, reinterpret_cast<const char*>(&length) + 2, 2);
        sendRaw(socket, reply.data(), static_cast<int>(reply.size()));
    } else if (fault == "truncatedBody") {
        sendLength(socket, 100);
        sendRaw(socket, reply.data(), std::min(40, static_cast<int>(reply.size())));
    } else if (fault == "zeroLength") {
        sendLength(socket, 0);
    } else if (fault == "negativeLength") {
        sendLength(socket, -5);
    } else if (fault == "hugeLength") {
        sendLength(socket, INT32_MAX);
        sendRaw(socket, reply.data(), static_cast<int>(reply.size()));
    } else if (fault == "notJson") {
        orv::VHSendFrame("this is not json", socket);
    } else if (fault == "embeddedNul") {
        const std::string text = reply + std::string(1, '\0') + "tail";
        sendLength(socket, static_cast<int32_t>(text.size()));
        sendRaw(socket, text.data(), static_cast<int>(text.size()));
    } else {
        orv::VHSendFrame(reply, socket);
    }
    try {
        socket.shutdown();
        socket.close();
    } catch (const Poco::Exception&) {
    }
}

int runService(const std::string& dir) {
    struct sigaction action {};
    action.sa_handler = onTerm;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    if (!orv::VHInitServer()) return 2;
    {
        std::ofstream pid(dir + "/vhproxy.pid");
        pid << ::getpid() << "\n";
    }
    while (!stopRequested.load()) {
        Poco::Net::StreamSocket socket;
        const int accepted = orv::VHAcceptConnection(100, socket);
        if (accepted < 0) break;
        if (accepted == 0) continue;
        try {
            answer(dir, socket);
        } catch (const Poco::Exception&) {
        }
    }
    orv::VHCloseServer();
    return 0;
}

int stopService(const std::string& dir) {
    const int pid = std::atoi(readFile(dir + "/vhproxy.pid").c_str());
    if (pid <= 0 || ::kill(pid, SIGTERM) != 0) return 1;
    for (int i = 0; i < 300 && ::kill(pid, 0) == 0; ++i) {
        // A zombie of a parent that has not reaped it yet counts as ended.
        const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') break;
        ::usleep(10000);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = ownDirectory();
    const std::string option = argc > 1 ? argv[1] : "";
    if (option == "--runService") return runService(dir);
    if (option == "--stopService") return stopService(dir);
    return 64;
}
