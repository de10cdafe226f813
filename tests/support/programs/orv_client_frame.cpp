// Runs the client's application frame over its own command line, then prints
// what a local user sees of it and what the frame kept:
//
//   password=<the password option's value>
//   cmdline=<the process's command line from /proc/self/cmdline, NULs as "|">
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "client/NativeClient/core/DummyPocoApp.h"
#include "client/NativeClient/core/StartupOptions.h"

int main(int argc, char** argv) {
    orv::runApplicationFrame(*new orv::DummyPocoApp, argc, argv);
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char& c : cmdline)
        if (c == '\0') c = '|';
    std::cout << "password=" << orv::startupOptions.password << "\n";
    std::cout << "cmdline=" << cmdline << "\n";
    return 0;
}
