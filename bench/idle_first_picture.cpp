// The client program at rest and at its start, measured from outside: the
// real ubo-skylattice-client connected to the demo server under the X display
// of DISPLAY, one fresh pair of processes per run.
//
//   idle_first_picture [--runs N] [--window S] [--settle S] [--moving]
//
// Each run starts the demo (with --still unless --moving: one picture, then
// nothing), then the client on the demo's address with its log at debug level
// in a file, and reads off
//   - first picture: from the js-bridge's "Connected WebSocket" line (the
//     bridge accepted the page's WebSocket) to the render window's first
//     "setTransparent()" line (logged in the paint of the first frame), both
//     instants from the log's own timestamps;
//   - idle CPU: utime + stime of the whole client process (all its threads)
//     from /proc/<pid>/stat over a window of S seconds (default 10) that
//     starts `settle` seconds after the first picture, as a share of one
//     core, with the threads that used the most and their wake-ups (context
//     switches) a second.
// The demo and the client are found beside this program's build tree.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ClientProgramRun.h"
#include "support/TempDir.h"

namespace {

const std::string kClient = ORV_BENCH_CLIENT_PROGRAM;
const std::string kDemo = ORV_BENCH_DEMO_PROGRAM;

// The demo server, in a process group of its own; it runs while its standard
// input is open, so closing our end of the pipe ends it.
class DemoServer {
public:
    DemoServer(bool still, const std::string& outputFile) : outputFile_(outputFile) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::dup2(fds[0], 0);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            std::vector<const char*> argv = {kDemo.c_str()};
            if (still) argv.push_back("--still");
            argv.push_back(nullptr);
            ::execv(kDemo.c_str(), const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        if (pid_ > 0) ::setpgid(pid_, pid_);
        ::close(fds[0]);
        if (out >= 0) ::close(out);
        input_ = fds[1];
    }
    ~DemoServer() {
        if (input_ >= 0) ::close(input_);
        if (pid_ <= 0) return;
        for (int i = 0; i < 300; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    // The address it printed, or "" when none came in time.
    std::string waitForUrl(int timeoutMs) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            std::istringstream lines(orv::test::readWholeFile(outputFile_));
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("URL ", 0) == 0) return line.substr(4);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "";
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::string outputFile_;
};

// Milliseconds of the day from a log line's leading "YYYY-MM-DD HH:MM:SS.mmm"
// (-1 for a line without one).
double lineTimeMs(const std::string& line) {
    int year, month, day, hour, minute, second, milli;
    if (std::sscanf(line.c_str(), "%d-%d-%d %d:%d:%d.%d", &year, &month, &day, &hour, &minute, &second, &milli) != 7)
        return -1;
    return ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + milli;
}

// The time of the first line holding the text, or -1.
double firstLineTime(const std::string& log, const std::string& text) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(text) != std::string::npos) return lineTimeMs(line);
    }
    return -1;
}

struct ThreadSample {
    std::string name;
    long ticks = 0;     // utime + stime
    long switches = 0;  // voluntary + involuntary context switches
};

// utime + stime from a stat file's text (fields 14 and 15; the name, field
// 2, may hold spaces and ends at the last ')').
long statTicks(const std::string& stat) {
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
}

long processTicks(pid_t pid) { return statTicks(orv::test::readWholeFile("/proc/" + std::to_string(pid) + "/stat")); }

std::map<int, ThreadSample> threadSamples(pid_t pid) {
    std::map<int, ThreadSample> samples;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = ::opendir(dir.c_str());
    if (tasks == nullptr) return samples;
    while (dirent* entry = ::readdir(tasks)) {
        const int tid = std::atoi(entry->d_name);
        if (tid <= 0) continue;
        const std::string base = dir + "/" + entry->d_name;
        ThreadSample sample;
        sample.name = orv::test::readWholeFile(base + "/comm");
        if (!sample.name.empty() && sample.name.back() == '\n') sample.name.pop_back();
        sample.ticks = statTicks(orv::test::readWholeFile(base + "/stat"));
        std::istringstream status(orv::test::readWholeFile(base + "/status"));
        for (std::string line; std::getline(status, line);) {
            if (line.find("ctxt_switches:") != std::string::npos)
                sample.switches += std::atol(line.substr(line.find(':') + 1).c_str());
        }
        samples[tid] = sample;
    }
    ::closedir(tasks);
    return samples;
}

struct RunResult {
    bool ok = false;
    double firstPictureMs = -1;
    double cpuPercent = -1;
    std::string threads;  // the busiest threads of the window
};

bool waitForText(const std::string& file, const std::string& text, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (orv::test::readWholeFile(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

const char* const kBridgeAccepted = "WebSocketRequestHandler: Connected WebSocket to";
const char* const kFirstPaint = "): setTransparent()";

RunResult runOnce(bool still, double windowS, double settleS) {
    RunResult result;
    orv::test::TempDir home;
    orv::test::TempDir out;
    DemoServer demo(still, out.file("demo"));
    const std::string url = demo.waitForUrl(30000);
    if (url.empty()) {
        std::fprintf(stderr, "the demo printed no address:\n%s\n", orv::test::readWholeFile(out.file("demo")).c_str());
        return result;
    }
    const std::string log = out.file("client.log");
    orv::test::ClientProgramRun client(kClient, {"--logLevel", "debug", "--logFile", log, url},
                                       orv::test::clientEnvironment(home.path()), out.file("client"));
    if (!waitForText(log, kFirstPaint, 60000)) {
        std::fprintf(stderr, "no picture drawn:\n%s\n", orv::test::readWholeFile(out.file("client")).c_str());
        return result;
    }
    const std::string text = orv::test::readWholeFile(log);
    const double accepted = firstLineTime(text, kBridgeAccepted);
    const double painted = firstLineTime(text, kFirstPaint);
    if (accepted >= 0 && painted >= 0) result.firstPictureMs = painted - accepted;

    std::this_thread::sleep_for(std::chrono::duration<double>(settleS));
    const long hz = ::sysconf(_SC_CLK_TCK);
    const std::map<int, ThreadSample> before = threadSamples(client.pid());
    const long ticks0 = processTicks(client.pid());
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(windowS));
    const long ticks1 = processTicks(client.pid());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::map<int, ThreadSample> after = threadSamples(client.pid());
    if (ticks0 < 0 || ticks1 < 0 || client.wait(0)) {
        std::fprintf(stderr, "the client ended during the window:\n%s\n",
                     orv::test::readWholeFile(out.file("client")).c_str());
        return result;
    }
    result.cpuPercent = 100.0 * static_cast<double>(ticks1 - ticks0) / static_cast<double>(hz) / seconds;

    struct Busy {
        std::string name;
        long ticks;
        double wakeups;
    };
    std::vector<Busy> busy;
    for (const auto& [tid, sample] : after) {
        const auto was = before.find(tid);
        const long ticks = sample.ticks - (was != before.end() ? was->second.ticks : 0);
        const long switches = sample.switches - (was != before.end() ? was->second.switches : 0);
        // Threads share the program's name; the GUI thread is the process's first.
        const std::string name = tid == client.pid() ? "main (GUI)" : sample.name + " " + std::to_string(tid);
        busy.push_back({name, ticks, static_cast<double>(switches) / seconds});
    }
    std::sort(busy.begin(), busy.end(),
              [](const Busy& a, const Busy& b) { return a.ticks != b.ticks ? a.ticks > b.ticks : a.wakeups > b.wakeups; });
    std::ostringstream threads;
    for (std::size_t i = 0; i < busy.size() && i < 4; ++i) {
        char item[160];
        std::snprintf(item, sizeof item, "%s%s %.0f ms, %.0f/s", i > 0 ? "; " : "", busy[i].name.c_str(),
                      1000.0 * static_cast<double>(busy[i].ticks) / static_cast<double>(hz), busy[i].wakeups);
        threads << item;
    }
    result.threads = threads.str();
    result.ok = true;
    client.signalGroup(SIGTERM);
    client.wait(10000);
    return result;
}

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    double windowS = 10;
    double settleS = 3;
    bool still = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--window" && i + 1 < argc) {
            windowS = std::atof(argv[++i]);
        } else if (arg == "--settle" && i + 1 < argc) {
            settleS = std::atof(argv[++i]);
        } else if (arg == "--moving") {
            still = false;
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--window S] [--settle S] [--moving]\n", argv[0]);
            return 2;
        }
    }
    if (runs < 1 || windowS <= 0 || settleS < 0) {
        std::fprintf(stderr, "idle_first_picture: runs from 1, a window above 0 s\n");
        return 2;
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "idle_first_picture needs an X display (DISPLAY)\n");
        return 1;
    }
    std::printf("| run | first picture (ms) | client CPU over %.0f s (%% of a core) | busiest threads (CPU, wake-ups) |\n",
                windowS);
    std::printf("|---|---|---|---|\n");
    std::vector<double> firsts;
    std::vector<double> cpus;
    for (int run = 1; run <= runs; ++run) {
        const RunResult r = runOnce(still, windowS, settleS);
        if (!r.ok) return 1;
        std::printf("| %d | %.0f | %.2f | %s |\n", run, r.firstPictureMs, r.cpuPercent, r.threads.c_str());
        std::fflush(stdout);
        if (r.firstPictureMs >= 0) firsts.push_back(r.firstPictureMs);
        cpus.push_back(r.cpuPercent);
    }
    std::printf("\nmedian first picture %.0f ms (max %.0f), median CPU %.2f %% (max %.2f)\n", median(firsts),
                firsts.empty() ? -1.0 : *std::max_element(firsts.begin(), firsts.end()), median(cpus),
                *std::max_element(cpus.begin(), cpus.end()));
    return 0;
}
