#pragma once

// Stands in for the connect front end until it exists: behaves as a client
// that cannot reach a server page yet, so every start-up address ends at the
// connect dialog.
//
// Threading: start-up thread only.

#include <string>

namespace orv {

// Fetches the page body at the address; false here: no page fetcher yet.
bool fetchPage(const std::string& address, std::string& page);
// Whether the page is a server's page; false here.
bool isServerUrl(const std::string& address, const std::string& page);
// Stores the start-up connect address; false with an error text here.
bool setConnectUrl(const std::string& address, std::string& errorText);
// Whether the host answers as a connection broker; false here.
bool probeBrokerUrl(const std::string& address, const std::string& page);
// Stores the broker address and switches broker mode on; false here.
bool initBrokerUrl(const std::string& address);
// The text the connect dialog shows once; kept until the dialog exists.
void setConnectDialogError(const std::string& text);
// Resets the server and broker session information; nothing to reset here.
void resetSession();

}  // namespace orv
