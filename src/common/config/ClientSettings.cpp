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
    *new ConfigIntValue("Client.Debug.ReportInterval", 6, 1, CONFIG_NO_BOUND, CONFIG_FLAG_CARRIED_1, LOG_OTHER);

ConfigStringValue& configH264Profile =
    *new ConfigStringValue("Client.h264Profile", "BASE", anyText, CONFIG_FLAG_CARRIED_1, LOG_DECODER);
ConfigStringValue& configUserConfigFile = *new ConfigStringValue(
    "Client.User.ConfigFile", "~/.ubo-skylattice/ubo-skylattice-client.xml", anyText, CONFIG_FLAG_CARRIED_1, LOG_OTHER);
ConfigBoolValue& configParallelDecoding =
    *new ConfigBoolValue("Client.ParallelDecoding", true, CONFIG_FLAG_CARRIED_1, LOG_DECODER);
ConfigBoolValue& configDoubleBuffering =
    *new ConfigBoolValue("Client.DoubleBuffering", true, CONFIG_FLAG_CARRIED_1, LOG_DECODER);
ConfigStringValue& configConnectUrl =
    *new ConfigStringValue("Client.ConnectUrl", "", anyText, CONFIG_FLAG_CARRIED_1, LOG_OTHER);
ConfigStringValue& configUsername =
    *new ConfigStringValue("Client.Username", "", anyText, CONFIG_FLAG_CARRIED_1, LOG_AUTH);
ConfigPasswordValue& configPassword = *new ConfigPasswordValue("Client.Password", "", CONFIG_FLAG_CARRIED_1, LOG_AUTH);
ConfigBoolValue& configKioskModeEnabled =
    *new ConfigBoolValue("Client.KioskMode.Enabled", false, CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_EXPOSED, LOG_KISOK);
ConfigStringValue& configBrokerUsername =
    *new ConfigStringValue("Server.Broker.Username", "broker", anyText, CONFIG_FLAG_CARRIED_1, LOG_BROKER_SETTINGS);
ConfigPasswordValue& configBrokerPassword =
    *new ConfigPasswordValue("Client.Broker.Password", "", CONFIG_FLAG_CARRIED_1, LOG_BROKER_SETTINGS);
ConfigBoolValue& configIgnoreCertificateError = *new ConfigBoolValue(
    "Client.IgnoreCertificateError", false, CONFIG_FLAG_ALWAYS_WRITE | CONFIG_FLAG_EXPOSED, LOG_AUTH);
ConfigFilePathValue& configVShaderYUV420p =
    *new ConfigFilePathValue("Client.OpenGL.VShaderYUV420p", "", CONFIG_FLAG_CARRIED_1, LOG_DECODER);
ConfigFilePathValue& configFShaderYUV420p =
    *new ConfigFilePathValue("Client.OpenGL.FShaderYUV420p", "", CONFIG_FLAG_CARRIED_1, LOG_DECODER);
ConfigFilePathValue& configVShaderYUV444p =
    *new ConfigFilePathValue("Client.OpenGL.VShaderYUV444p", "", CONFIG_FLAG_CARRIED_1, LOG_DECODER);
ConfigFilePathValue& configFShaderYUV444p =
    *new ConfigFilePathValue("Client.OpenGL.FShaderYUV444p", "", CONFIG_FLAG_CARRIED_1, LOG_DECODER);
ConfigFilePathValue& configVShaderRGB =
    *new ConfigFilePathValue("Client.OpenGL.VShaderRGB", "", CONFIG_FLAG_CARRIED_1, LOG_DECODER);
ConfigFilePathValue& configFShaderRGB =
    *new ConfigFilePathValue("Client.OpenGL.FShaderRGB", "", CONFIG_FLAG_CARRIED_1, LOG_DECODER);
ConfigFilePathValue& configVShaderRGBp =
    *new ConfigFilePathValue("Client.OpenGL.VShaderRGBp", "", CONFIG_FLAG_CARRIED_1, LOG_DECODER);
ConfigFilePathValue& configFShaderRGBp =
    *new ConfigFilePathValue("Client.OpenGL.FShaderRGBp", "", CONFIG_FLAG_CARRIED_1, LOG_DECODER);
ConfigFilePathValue& configVShaderNV12 =
    *new ConfigFilePathValue("Client.OpenGL.VShaderNV12", "", CONFIG_FLAG_CARRIED_1, LOG_DECODER);
ConfigFilePathValue& configFShaderNV12 =
    *new ConfigFilePathValue("Client.OpenGL.FShaderNV12", "", CONFIG_FLAG_CARRIED_1, LOG_DECODER);
ConfigBoolValue& configNativeDecoding =
    *new ConfigBoolValue("Client.nativeDecoding", true, CONFIG_FLAG_CARRIED_1, LOG_DECODER);
ConfigBoolValue& configHwColorConversion =
    *new ConfigBoolValue("Client.hwColorConversion", true, CONFIG_FLAG_CARRIED_1, LOG_DECODER);
ConfigStringValue& configEncoding =
    *new ConfigStringValue("Client.Encoding", "0,0,8", anyText, CONFIG_FLAG_CARRIED_1, LOG_DECODER);
ConfigBoolValue& configPersistentStorage = *new ConfigBoolValue(
    "Client.PersistentStorage", true, CONFIG_FLAG_ALWAYS_WRITE | CONFIG_FLAG_EXPOSED, LOG_OTHER | LOG_COPY | LOG_PASTE);
ConfigStringValue& configOpenGLRenderMode =
    *new ConfigStringValue("Client.openGLRenderMode", "quads", {"normal", "quads"}, CONFIG_FLAG_CARRIED_1, LOG_DECODER);

std::string startupWarningText;
SharedText sessionCookieValue;
std::string quickTestColourFormat = "0";

}  // namespace orv
