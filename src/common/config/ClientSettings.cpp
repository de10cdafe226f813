#include "common/config/ClientSettings.h"

#include "common/core/OrvLogComponents.h"

namespace orv {

namespace {
// The broker entries carry a component bit that has no name: only "ALL" selects it.
constexpr uint64_t LOG_BROKER_SETTINGS = 1ULL << 40;
const std::list<std::string> anyText;
}  // namespace

// Created in this order before main; never destroyed (see the header).
ConfigIntValue& configDebugReportInterval =
    *new ConfigIntValue("Client.Debug.ReportInterval", 6, 1, CONFIG_NO_BOUND, 0x1, LOG_OTHER);

ConfigStringValue& configH264Profile = *new ConfigStringValue("Client.h264Profile", "BASE", anyText, 0x1, LOG_DECODER);
ConfigStringValue& configUserConfigFile = *new ConfigStringValue(
    "Client.User.ConfigFile", "~/.ubo-skylattice/ubo-skylattice-client.xml", anyText, 0x1, LOG_OTHER);
ConfigBoolValue& configParallelDecoding = *new ConfigBoolValue("Client.ParallelDecoding", true, 0x1, LOG_DECODER);
ConfigBoolValue& configDoubleBuffering = *new ConfigBoolValue("Client.DoubleBuffering", true, 0x1, LOG_DECODER);
ConfigStringValue& configConnectUrl = *new ConfigStringValue("Client.ConnectUrl", "", anyText, 0x1, LOG_OTHER);
ConfigStringValue& configUsername = *new ConfigStringValue("Client.Username", "", anyText, 0x1, LOG_AUTH);
ConfigPasswordValue& configPassword = *new ConfigPasswordValue("Client.Password", "", 0x1, LOG_AUTH);
ConfigBoolValue& configKioskModeEnabled = *new ConfigBoolValue("Client.KioskMode.Enabled", false, 0x102, LOG_KISOK);
ConfigStringValue& configBrokerUsername =
    *new ConfigStringValue("Server.Broker.Username", "broker", anyText, 0x1, LOG_BROKER_SETTINGS);
ConfigPasswordValue& configBrokerPassword =
    *new ConfigPasswordValue("Client.Broker.Password", "", 0x1, LOG_BROKER_SETTINGS);
ConfigBoolValue& configIgnoreCertificateError =
    *new ConfigBoolValue("Client.IgnoreCertificateError", false, 0x82, LOG_AUTH);
ConfigFilePathValue& configVShaderYUV420p = *new ConfigFilePathValue("Client.OpenGL.VShaderYUV420p", "", 0x1, LOG_DECODER);
ConfigFilePathValue& configFShaderYUV420p = *new ConfigFilePathValue("Client.OpenGL.FShaderYUV420p", "", 0x1, LOG_DECODER);
ConfigFilePathValue& configVShaderYUV444p = *new ConfigFilePathValue("Client.OpenGL.VShaderYUV444p", "", 0x1, LOG_DECODER);
ConfigFilePathValue& configFShaderYUV444p = *new ConfigFilePathValue("Client.OpenGL.FShaderYUV444p", "", 0x1, LOG_DECODER);
ConfigFilePathValue& configVShaderRGB = *new ConfigFilePathValue("Client.OpenGL.VShaderRGB", "", 0x1, LOG_DECODER);
ConfigFilePathValue& configFShaderRGB = *new ConfigFilePathValue("Client.OpenGL.FShaderRGB", "", 0x1, LOG_DECODER);
ConfigFilePathValue& configVShaderRGBp = *new ConfigFilePathValue("Client.OpenGL.VShaderRGBp", "", 0x1, LOG_DECODER);
ConfigFilePathValue& configFShaderRGBp = *new ConfigFilePathValue("Client.OpenGL.FShaderRGBp", "", 0x1, LOG_DECODER);
ConfigFilePathValue& configVShaderNV12 = *new ConfigFilePathValue("Client.OpenGL.VShaderNV12", "", 0x1, LOG_DECODER);
ConfigFilePathValue& configFShaderNV12 = *new ConfigFilePathValue("Client.OpenGL.FShaderNV12", "", 0x1, LOG_DECODER);
ConfigBoolValue& configNativeDecoding = *new ConfigBoolValue("Client.nativeDecoding", true, 0x1, LOG_DECODER);
ConfigBoolValue& configHwColorConversion = *new ConfigBoolValue("Client.hwColorConversion", true, 0x1, LOG_DECODER);
ConfigStringValue& configEncoding = *new ConfigStringValue("Client.Encoding", "0,0,8", anyText, 0x1, LOG_DECODER);
ConfigBoolValue& configPersistentStorage =
    *new ConfigBoolValue("Client.PersistentStorage", true, 0x82, LOG_OTHER | LOG_COPY | LOG_PASTE);
ConfigStringValue& configOpenGLRenderMode =
    *new ConfigStringValue("Client.openGLRenderMode", "quads", {"normal", "quads"}, 0x1, LOG_DECODER);

std::string startupWarningText;
SharedText sessionCookieValue;
std::string quickTestColourFormat = "0";

}  // namespace orv
