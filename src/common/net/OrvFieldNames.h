// The wire field names of the protocol's JSON messages.
//
// Every key (and the few fixed value texts) that a message of either end of
// the connection uses is one process-wide constant, so that builders and
// readers pass the very same strings to OrvMessage's accessors. The texts are
// the wire format, byte for byte. Four texts occur twice under different
// names ("TunnelPort", "TunnelSetupType", "Evt", "Mods"): both constants of a
// pair put the same key on the wire.
//
// Log lines that report a missing or ill-typed field name it by its constant,
// as in ": Server 'ORV_SVR_PARAM_NUM_SCREENS' parameter missing".
//
// Threading: built before main in table order, never changed; read freely
// from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace orv {
// message basics and versions
extern const std::string ORV_MSG_TYPE;
extern const std::string ORV_MSG_SCREEN_ID;
extern const std::string ORV_VCONF;
extern const std::string ORV_VCONF_LIST;
extern const std::string ORV_SVR_VERSION;
extern const std::string ORV_CLNT_VERSION;
extern const std::string ORV_SVR_VIDEO_PAUSED;
extern const std::string ORV_SVR_AUDIO_PAUSED;
extern const std::string ORV_NET_PROTOCOL_VERSION;
extern const std::string ORV_NONE;

// server parameters
extern const std::string ORV_SVR_PARAM_AUTH_ON;
extern const std::string ORV_SVR_PARAM_OS;
extern const std::string ORV_SVR_PARAM_CONTROLLER;
extern const std::string ORV_SVR_PARAM_KBM_ASSIGNED;
extern const std::string ORV_SVR_PARAM_UPLOAD_LIMIT;
extern const std::string ORV_SVR_PARAM_LOCALCURSOR;
extern const std::string ORV_SVR_PARAM_FEATURES;
extern const std::string ORV_SVR_PARAM_STATUS;
extern const std::string ORV_SVR_PARAM_AUDIO_ON;
extern const std::string ORV_SVR_PARAM_KB;
extern const std::string ORV_SVR_PARAM_NUM_SCREENS;
extern const std::string ORV_SVR_PARAM_NUM_DEVICES;
extern const std::string ORV_SVR_PARAM_AUDIO_STATUS;
extern const std::string ORV_SVR_PARAM_AUDIO_MSG;
extern const std::string ORV_SVR_PARAM_SCREENS;

// screens
extern const std::string ORV_SCREEN_ID;
extern const std::string ORV_SCREEN_WIDTH;
extern const std::string ORV_SCREEN_HEIGHT;
extern const std::string ORV_SCREEN_ENC_WIDTH;
extern const std::string ORV_SCREEN_ENC_HEIGHT;
extern const std::string ORV_SCREEN_X_OFFSET;
extern const std::string ORV_SCREEN_Y_OFFSET;
extern const std::string ORV_SCREEN_GPU;
extern const std::string ORV_SCREEN_GPU_PORT;
extern const std::string ORV_SCREEN_VIRTUAL;
extern const std::string ORV_SVR_VIRTUAL_SCREENS;
extern const std::string ORV_SCREEN_SCALING_ON;
extern const std::string ORV_SCREEN_IS_SCALED;

// tunnel keys (first copies)
extern const std::string ORV_SVR_TUNNEL_PORT;
extern const std::string ORV_SVR_TUNNEL_SETUP_TYPE;

// server settings and native client
extern const std::string ORV_SVR_PARAM_ALLOWED_USBDEVS;
extern const std::string ORV_SVR_PARAM_SHOW_ALL_USBDEVS;
extern const std::string ORV_SVR_PARAM_WARNINGS_DISABLED;
extern const std::string ORV_SVR_PARAM_DOWNLOAD_PATH;
extern const std::string ORV_SVR_PARAM_PASTE_TOTALSIZE;
extern const std::string ORV_SVR_PARAM_PASTE_FRAGSIZE;
extern const std::string ORV_SVR_PARAM_PASTE_BANDWIDTH;
extern const std::string ORV_SVR_PARAM_STATE;
extern const std::string ORV_NATIVE_CLIENT_AUTOSYNC;
extern const std::string ORV_NATIVE_CLIENT_FEATURES;

// multi-session
extern const std::string ORV_MULTI_SESSION;
extern const std::string ORV_MS_PORT;
extern const std::string ORV_MS_USER;
extern const std::string ORV_MS_GPU;
extern const std::string ORV_MS_UPTIME;
extern const std::string ORV_MS_IDLE;
extern const std::string ORV_MS_IDLE_TIME;
extern const std::string ORV_MS_WIDTH;
extern const std::string ORV_MS_HEIGHT;
extern const std::string ORV_MS_SHUTTING_DOWN;
extern const std::string ORV_MS_SHUTTING_DOWN_TICK;

// video stream parameters
extern const std::string ORV_SVR_VS_PARAM_CONFIG_NO;
extern const std::string ORV_SVR_VS_PARAM_FRAMERATE;
extern const std::string ORV_SVR_VS_PARAM_WIDTH;
extern const std::string ORV_SVR_VS_PARAM_HEIGHT;
extern const std::string ORV_SVR_VS_PARAM_QUALITY;
extern const std::string ORV_SVR_VS_PARAM_SERVER_WIDTH;
extern const std::string ORV_SVR_VS_PARAM_SERVER_HEIGHT;
extern const std::string ORV_SVR_VS_PARAM_SHARED;

// statistics request
extern const std::string ORV_SVR_STAT_REQUEST_SVR_FRNO;
extern const std::string ORV_SVR_STAT_REQUEST_ONLY_ACK;
extern const std::string ORV_SVR_STAT_REQUEST_CLIENT_COUNT;
extern const std::string ORV_SVR_STAT_REQUEST_FPI;
extern const std::string ORV_SVR_STAT_REQUEST_SUPP_FPI;
extern const std::string ORV_SVR_STAT_REQUEST_CURR_FPI;
extern const std::string ORV_SVR_STAT_REQUEST_BPI;
extern const std::string ORV_SVR_STAT_REQUEST_BPI_AUDIO;
extern const std::string ORV_SVR_STAT_REQUEST_MIN_PING;
extern const std::string ORV_SVR_STAT_REQUEST_CURR_PING;

// client identity
extern const std::string ORV_CLIENT_ID;
extern const std::string ORV_CLIENT_IS_HOST;
extern const std::string ORV_CLIENT_LANGUAGE;
extern const std::string ORV_CLIENT_SVR_BUILD_OS;
extern const std::string ORV_CLIENT_SVR_OS;
extern const std::string ORV_LC_URL;
extern const std::string ORV_NULL_CURSOR;

// copy and paste
extern const std::string ORV_SVR_COPY_FRAG_NUM;
extern const std::string ORV_SVR_COPY_FRAG_TOTAL;
extern const std::string ORV_SVR_COPY_DATA;
extern const std::string ORV_SVR_COPY_ERROR_TEXT;
extern const std::string ORV_SVR_PASTE_FRAG_NUM;
extern const std::string ORV_SVR_PASTE_FRAG_TOTAL;
extern const std::string ORV_SVR_PASTE_ENCODING;
extern const std::string ORV_SVR_PASTE_DATA;

// warnings
extern const std::string ORV_WARNING_SET;
extern const std::string ORV_WARNING_MSG;
extern const std::string ORV_WARNING_CODE;
extern const std::string ORV_WARNING_DISPLAY_TIME;

// client information
extern const std::string ORV_CI_BROWSER;
extern const std::string ORV_CI_BROWSER_VERSION;
extern const std::string ORV_CI_BROWSER_PLATFORM;
extern const std::string ORV_CI_BROWSER_PLATFORM_VERSION;
extern const std::string ORV_CI_BROWSER_PLATFORM_TYPE;
extern const std::string ORV_CI_BROWSER_ENGINE;
extern const std::string ORV_CI_BROWSER_STRING;
extern const std::string ORV_CI_HEIGHT;
extern const std::string ORV_CI_WIDTH;

// client statistics
extern const std::string ORV_CS_FRAME_NO;
extern const std::string ORV_CS_SVR_FRAME_NO;
extern const std::string ORV_CS_BACKLOG;
extern const std::string ORV_CS_DECODE_AVG;
extern const std::string ORV_CS_DECODE_SUM;
extern const std::string ORV_CS_DECODE_MAX;
extern const std::string ORV_CS_FRAME_SIZE_AVG;
extern const std::string ORV_CS_FRAME_SIZE_SUM;
extern const std::string ORV_CS_FRAME_SIZE_MAX;
extern const std::string ORV_CS_FRAMES_PER_INTERVAL;

// controller values
extern const std::string ORV_MU_SVR_HAS_KBM_VAL;
extern const std::string ORV_MU_SVR_IS_CONTROLLER_VAL;

// change requests
extern const std::string ORV_CHANGE_FRAMERATE;
extern const std::string ORV_CHANGE_BITRATE;
extern const std::string ORV_CHANGE_QUALITY;
extern const std::string ORV_CHANGE_WIDTH;
extern const std::string ORV_CHANGE_HEIGHT;

// errors
extern const std::string ORV_ERROR_MSG;
extern const std::string ORV_ERROR_CODE;
extern const std::string ORV_ERROR_TIMEOUT;
extern const std::string ORV_NEXT_FRAME;

// multi-user control
extern const std::string ORV_MU_CTL_CLIENT_ID;
extern const std::string ORV_MU_CTL_VALUE;
extern const std::string ORV_MU_CONTROLLER_VALUE;
extern const std::string ORV_DISCONNECT_ID;
extern const std::string ORV_DISCONNECT_SESSION_ID;
extern const std::string ORV_SESSION_HAS_INVITATION;

// client status list
extern const std::string ORV_CSTAT_LIST;
extern const std::string ORV_CSTAT_ID;
extern const std::string ORV_CSTAT_IP;
extern const std::string ORV_CSTAT_PORT;
extern const std::string ORV_CSTAT_NAME;
extern const std::string ORV_CSTAT_HOST;
extern const std::string ORV_CSTAT_LOCAL_HOST;
extern const std::string ORV_CSTAT_IS_CONTROLLER;
extern const std::string ORV_CSTAT_CONTROL;
extern const std::string ORV_CSTAT_FRAMERATE;
extern const std::string ORV_CSTAT_SUPP_FRAMERATE;
extern const std::string ORV_CSTAT_SVR_FRAMERATE;
extern const std::string ORV_CSTAT_CURR_BITRATE;
extern const std::string ORV_CSTAT_TARGET_BITRATE;
extern const std::string ORV_CSTAT_HAS_VIDEO;
extern const std::string ORV_CSTAT_STATUS;
extern const std::string ORV_CSTAT_PING_TIME;

// invitations
extern const std::string ORV_MU_ERROR_TEXT;
extern const std::string ORV_INV_CLIENT_NUM;
extern const std::string ORV_INV_SVR_UUID;
extern const std::string ORV_INV_SVR_NAME;
extern const std::string ORV_INV_SVR_UUID_CONF;
extern const std::string ORV_INV_CLIENT_NAME;
extern const std::string ORV_INV_CLIENT_UUID;
extern const std::string ORV_INV_CLIENT_VAL;
extern const std::string ORV_INV_CLIENT_REMOVE_UUID;
extern const std::string ORV_INV_CNAME;
extern const std::string ORV_INV_CACCEPT;

// key event
extern const std::string ORV_KEY_EVENT;
extern const std::string ORV_KEY_KEY;
extern const std::string ORV_KEY_KU16;
extern const std::string ORV_KEY_CODE;
extern const std::string ORV_KEY_MODS;
extern const std::string ORV_KEY_OS;
extern const std::string ORV_KEY_DOWN;
extern const std::string ORV_KEY_UP;

// mouse event
extern const std::string ORV_MOUSE_EVENT;
extern const std::string ORV_MOUSE_BUTTON;
extern const std::string ORV_MOUSE_MODS;
extern const std::string ORV_MOUSE_X;
extern const std::string ORV_MOUSE_Y;
extern const std::string ORV_MOUSE_DY;
extern const std::string ORV_MOUSE_UP;
extern const std::string ORV_MOUSE_DOWN;
extern const std::string ORV_MOUSE_MOVE;
extern const std::string ORV_MOUSE_WHEEL;
extern const std::string ORV_MOUSE_CLICK;
extern const std::string ORV_MOUSE_DBLCLICK;

// tunnel control
extern const std::string ORV_TUN_CMD;
extern const std::string ORV_TUN_ID;
extern const std::string ORV_TUN_PORT;
extern const std::string ORV_TUN_TYPE;

// USB forwarding
extern const std::string ORV_MSG_VH_DEVICE_LIST;
extern const std::string ORV_MSG_VH_SERVER_EVENT;
extern const std::string ORV_MSG_VH_DEV_ADDRESS;
extern const std::string ORV_MSG_VH_DEV_PRODUCT_ID;
extern const std::string ORV_MSG_VH_DEV_VENDOR_ID;
extern const std::string ORV_MSG_VH_DEV_PRETTY_NAME;
extern const std::string ORV_MSG_VH_DEV_PATH;
extern const std::string ORV_MSG_VH_DEV_STATE;
extern const std::string ORV_MSG_VH_DEV_ENABLED;
extern const std::string ORV_MSG_VH_CLIENT_IP;
extern const std::string ORV_MSG_VH_CONNECTION_ID;
extern const std::string ORV_MSG_VH_REASON;
extern const std::string ORV_MSG_VH_ERR_CODE;
extern const std::string ORV_MSG_VH_ERR_TYPE;
extern const std::string ORV_MSG_VH_ERR_MSG;
extern const std::string ORV_MSG_VH_SVR_NAME;
extern const std::string ORV_MSG_VH_SVR_RUNNING;
extern const std::string ORV_MSG_VH_SVR_SERVICE;
extern const std::string ORV_MSG_VH_CLIENT_CONNECTED;
extern const std::string ORV_MSG_VH_PROXY_VERSION;

// server information
extern const std::string ORV_SVR_INFO_VERSION;
extern const std::string ORV_SVR_INFO_INSTANCE;
extern const std::string ORV_SVR_INFO_START_TIME;
extern const std::string ORV_SVR_INFO_OS;
extern const std::string ORV_SVR_INFO_PID;
extern const std::string ORV_SVR_INFO_CONFIG_FILE;
extern const std::string ORV_SVR_INFO_LOG_DIR;

// audio
extern const std::string ORV_AUDIO_OUTPUT_FORMAT;
extern const std::string ORV_AUDIO_SAMPLE_RATE;
extern const std::string ORV_AUDIO_START_DELAY;
extern const std::string ORV_AUDIO_BUFFER_TIME;
extern const std::string ORV_AUDIO_SAMPLE_ADJUST;
extern const std::string ORV_AUDIO_CHANNELS;
extern const std::string ORV_AUDIO_BITS_PER_SAMPLE;
extern const std::string ORV_AUDIO_THRESHOLD;
extern const std::string ORV_AUDIO_SAMPLES_PER_FRAME;

// time stamp
extern const std::string ORV_TIME_STAMP;

// video quality settings
extern const std::string ORV_VQS_FRAMERATE;
extern const std::string ORV_VQS_QUALITY;
extern const std::string ORV_VQS_AVG_BITRATE;
extern const std::string ORV_VQS_PEAK_BITRATE;
extern const std::string ORV_VQS_ENC_WIDTH;
extern const std::string ORV_VQS_ENC_HEIGHT;
extern const std::string ORV_VQS_SVR_WIDTH;
extern const std::string ORV_VQS_SVR_HEIGHT;

// video stream specification
extern const std::string ORV_VSS_ENCODING;
extern const std::string ORV_VSS_COLOUR_FORMAT;
extern const std::string ORV_VSS_BITS;

// downloads
extern const std::string ORV_DOWNLOAD_NAME;
extern const std::string ORV_DOWNLOAD_SIZE;
extern const std::string ORV_DOWNLOAD_KEY;
extern const std::string ORV_DOWNLOAD_CLIPBOARD;

// guest status
extern const std::string ORV_SVR_GUEST_STATUS;

// client user interface
extern const std::string ORV_CUI_ELEMENT;
extern const std::string ORV_CUI_INNER_TEXT;
extern const std::string ORV_CUI_ALARM_TEXT;
extern const std::string ORV_CUI_ALARM_TYPE;
extern const std::string ORV_CUI_ALARM_TIMEOUT;
extern const std::string ORV_CUI_ALARM_ID;
extern const std::string ORV_CUI_TOGGLE_CLASS;
extern const std::string ORV_CUI_TOGGLE_ENABLED;
extern const std::string ORV_CUI_UPDATE_UI;

/// Number of field-name constants.
inline constexpr std::size_t fieldNameCount = 248;

/// Every constant above, in table order (first ORV_MSG_TYPE, last ORV_CUI_UPDATE_UI).
const std::array<const std::string*, fieldNameCount>& fieldNameTable();

}  // namespace orv
