#include "client/frontend/ConnectFrontEnd.h"

namespace orv {

bool fetchPage(const std::string&, std::string& page) {
    page.clear();
    return false;
}

bool isServerUrl(const std::string&, const std::string&) { return false; }

bool setConnectUrl(const std::string&, std::string& errorText) {
    errorText = "no connect front end";
    return false;
}

bool probeBrokerUrl(const std::string&, const std::string&) { return false; }

bool initBrokerUrl(const std::string&) { return false; }

void setConnectDialogError(const std::string&) {}

void resetSession() {}

}  // namespace orv
