// Definitions in table order: static construction follows this order and
// destruction at exit runs in reverse.
#include "common/net/OrvFieldNames.h"

namespace orv {
// message basics and versions
const std::string ORV_MSG_TYPE = "type";
const std::string ORV_MSG_SCREEN_ID = "session";
const std::string ORV_VCONF = "VConf";
const std::string ORV_VCONF_LIST = "VConfList";
const std::string ORV_SVR_VERSION = "SvrVer";
const std::string ORV_CLNT_VERSION = "ClntVer";
const std::string ORV_SVR_VIDEO_PAUSED = "Paused";
const std::string ORV_SVR_AUDIO_PAUSED = "AudioPaused";
const std::string ORV_NET_PROTOCOL_VERSION = "NetProtVer";
const std::string ORV_NONE = "None";

// server parameters
const std::string ORV_SVR_PARAM_AUTH_ON = "SvrAuthOn";
const std::string ORV_SVR_PARAM_OS = "SvrOs";
const std::string ORV_SVR_PARAM_CONTROLLER = "SvrPCtrl";
const std::string ORV_SVR_PARAM_KBM_ASSIGNED = "SvrPKBM";
const std::string ORV_SVR_PARAM_UPLOAD_LIMIT = "SvrUploadLimit";
const std::string ORV_SVR_PARAM_LOCALCURSOR = "SvrPLCrs";
const std::string ORV_SVR_PARAM_FEATURES = "SvrPFeatures";
const std::string ORV_SVR_PARAM_STATUS = "SvrStatus";
const std::string ORV_SVR_PARAM_AUDIO_ON = "SvrPAudioOn";
const std::string ORV_SVR_PARAM_KB = "SvrPKB";
const std::string ORV_SVR_PARAM_NUM_SCREENS = "SvrPNumScrs";
const std::string ORV_SVR_PARAM_NUM_DEVICES = "SvrPNumDevs";
const std::string ORV_SVR_PARAM_AUDIO_STATUS = "SvrAudioStatus";
const std::string ORV_SVR_PARAM_AUDIO_MSG = "SrvAudioMsg";
const std::string ORV_SVR_PARAM_SCREENS = "SvrScreens";

// screens
const std::string ORV_SCREEN_ID = "ScrId";
const std::string ORV_SCREEN_WIDTH = "ScrWdh";
const std::string ORV_SCREEN_HEIGHT = "ScrHgt";
const std::string ORV_SCREEN_ENC_WIDTH = "ScrEncWdh";
const std::string ORV_SCREEN_ENC_HEIGHT = "ScrEncHgt";
const std::string ORV_SCREEN_X_OFFSET = "ScrXOffSet";
const std::string ORV_SCREEN_Y_OFFSET = "ScrYOffSet";
const std::string ORV_SCREEN_GPU = "ScrGpu";
const std::string ORV_SCREEN_GPU_PORT = "ScrGpuPort";
const std::string ORV_SCREEN_VIRTUAL = "ScrVirt";
const std::string ORV_SVR_VIRTUAL_SCREENS = "SvrVirtScreens";
const std::string ORV_SCREEN_SCALING_ON = "ScrSScalingOn";
const std::string ORV_SCREEN_IS_SCALED = "ScrIsScaled";

// tunnel keys (first copies)
const std::string ORV_SVR_TUNNEL_PORT = "TunnelPort";
const std::string ORV_SVR_TUNNEL_SETUP_TYPE = "TunnelSetupType";

// server settings and native client
const std::string ORV_SVR_PARAM_ALLOWED_USBDEVS = "SrvAllowedUSBDevs";
const std::string ORV_SVR_PARAM_SHOW_ALL_USBDEVS = "SrvShowAllUSBDevs";
const std::string ORV_SVR_PARAM_WARNINGS_DISABLED = "SrvWarningsDisabled";
const std::string ORV_SVR_PARAM_DOWNLOAD_PATH = "SrvDwnldPath";
const std::string ORV_SVR_PARAM_PASTE_TOTALSIZE = "SrvPasteTotalSize";
const std::string ORV_SVR_PARAM_PASTE_FRAGSIZE = "SrvPasteFragSize";
const std::string ORV_SVR_PARAM_PASTE_BANDWIDTH = "SrvPasteBandwidth";
const std::string ORV_SVR_PARAM_STATE = "SrvState";
const std::string ORV_NATIVE_CLIENT_AUTOSYNC = "NCAutoSync";
const std::string ORV_NATIVE_CLIENT_FEATURES = "NativeClientFeatures";

// multi-session
const std::string ORV_MULTI_SESSION = "MultiSession";
const std::string ORV_MS_PORT = "MSPort";
const std::string ORV_MS_USER = "MSUser";
const std::string ORV_MS_GPU = "MSGpu";
const std::string ORV_MS_UPTIME = "MSUptime";
const std::string ORV_MS_IDLE = "MSIdle";
const std::string ORV_MS_IDLE_TIME = "MSIdleTime";
const std::string ORV_MS_WIDTH = "MSWidth";
const std::string ORV_MS_HEIGHT = "MSHeight";
const std::string ORV_MS_SHUTTING_DOWN = "MSShutingDown";
const std::string ORV_MS_SHUTTING_DOWN_TICK = "MSShutingDownTick";

// video stream parameters
const std::string ORV_SVR_VS_PARAM_CONFIG_NO = "SrvVSCnfNo";
const std::string ORV_SVR_VS_PARAM_FRAMERATE = "SrvVSFr";
const std::string ORV_SVR_VS_PARAM_WIDTH = "SrvVSWth";
const std::string ORV_SVR_VS_PARAM_HEIGHT = "SrvVSHgt";
const std::string ORV_SVR_VS_PARAM_QUALITY = "SrvVSQual";
const std::string ORV_SVR_VS_PARAM_SERVER_WIDTH = "SrvVSOWth";
const std::string ORV_SVR_VS_PARAM_SERVER_HEIGHT = "SrvVSOHgt";
const std::string ORV_SVR_VS_PARAM_SHARED = "SrvVSShared";

// statistics request
const std::string ORV_SVR_STAT_REQUEST_SVR_FRNO = "StatSvrFrNo";
const std::string ORV_SVR_STAT_REQUEST_ONLY_ACK = "StatOnlyAck";
const std::string ORV_SVR_STAT_REQUEST_CLIENT_COUNT = "StatClCnt";
const std::string ORV_SVR_STAT_REQUEST_FPI = "StatFrmPI";
const std::string ORV_SVR_STAT_REQUEST_SUPP_FPI = "StatSFrmPI";
const std::string ORV_SVR_STAT_REQUEST_CURR_FPI = "StatCFrmPI";
const std::string ORV_SVR_STAT_REQUEST_BPI = "StatBPI";
const std::string ORV_SVR_STAT_REQUEST_BPI_AUDIO = "StatBPIAudio";
const std::string ORV_SVR_STAT_REQUEST_MIN_PING = "StatMinPing";
const std::string ORV_SVR_STAT_REQUEST_CURR_PING = "StatCurrPing";

// client identity
const std::string ORV_CLIENT_ID = "ClntID";
const std::string ORV_CLIENT_IS_HOST = "ClntIsHost";
const std::string ORV_CLIENT_LANGUAGE = "ClntLang";
const std::string ORV_CLIENT_SVR_BUILD_OS = "ClntSvrBldOS";
const std::string ORV_CLIENT_SVR_OS = "ClntSvrOS";
const std::string ORV_LC_URL = "LCUrl";
const std::string ORV_NULL_CURSOR = "null.cur";

// copy and paste
const std::string ORV_SVR_COPY_FRAG_NUM = "SvrCpyNum";
const std::string ORV_SVR_COPY_FRAG_TOTAL = "SvrCpyTotal";
const std::string ORV_SVR_COPY_DATA = "SvrCpyData";
const std::string ORV_SVR_COPY_ERROR_TEXT = "SvrCpyErrorText";
const std::string ORV_SVR_PASTE_FRAG_NUM = "SvrPstum";
const std::string ORV_SVR_PASTE_FRAG_TOTAL = "SvrPstTotal";
const std::string ORV_SVR_PASTE_ENCODING = "SvrPstEnc";
const std::string ORV_SVR_PASTE_DATA = "SvrPstData";

// warnings
const std::string ORV_WARNING_SET = "WarnSet";
const std::string ORV_WARNING_MSG = "WarnMsg";
const std::string ORV_WARNING_CODE = "WarnCode";
const std::string ORV_WARNING_DISPLAY_TIME = "WarnDispTime";

// client information
const std::string ORV_CI_BROWSER = "CIBrowser";
const std::string ORV_CI_BROWSER_VERSION = "CIBrowserVer";
const std::string ORV_CI_BROWSER_PLATFORM = "CIBrowserP";
const std::string ORV_CI_BROWSER_PLATFORM_VERSION = "CIBrowserPV";
const std::string ORV_CI_BROWSER_PLATFORM_TYPE = "CIBrowserPT";
const std::string ORV_CI_BROWSER_ENGINE = "CIBrowserE";
const std::string ORV_CI_BROWSER_STRING = "CIBrowserStr";
const std::string ORV_CI_HEIGHT = "CIHgt";
const std::string ORV_CI_WIDTH = "CIWdh";

// client statistics
const std::string ORV_CS_FRAME_NO = "CSFno";
const std::string ORV_CS_SVR_FRAME_NO = "CSSvrFno";
const std::string ORV_CS_BACKLOG = "CSBlg";
const std::string ORV_CS_DECODE_AVG = "CSDas";
const std::string ORV_CS_DECODE_SUM = "CSDss";
const std::string ORV_CS_DECODE_MAX = "CSDms";
const std::string ORV_CS_FRAME_SIZE_AVG = "CSFSa";
const std::string ORV_CS_FRAME_SIZE_SUM = "CSFSs";
const std::string ORV_CS_FRAME_SIZE_MAX = "CSFSm";
const std::string ORV_CS_FRAMES_PER_INTERVAL = "CSFpInt";

// controller values
const std::string ORV_MU_SVR_HAS_KBM_VAL = "KBMCtrlVal";
const std::string ORV_MU_SVR_IS_CONTROLLER_VAL = "IsCtrlrVal";

// change requests
const std::string ORV_CHANGE_FRAMERATE = "ChFr";
const std::string ORV_CHANGE_BITRATE = "ChBr";
const std::string ORV_CHANGE_QUALITY = "ChQt";
const std::string ORV_CHANGE_WIDTH = "ChWdh";
const std::string ORV_CHANGE_HEIGHT = "ChHgt";

// errors
const std::string ORV_ERROR_MSG = "ErrMsg";
const std::string ORV_ERROR_CODE = "ErrCode";
const std::string ORV_ERROR_TIMEOUT = "ErrTimeout";
const std::string ORV_NEXT_FRAME = "NextFr";

// multi-user control
const std::string ORV_MU_CTL_CLIENT_ID = "MUCtlCID";
const std::string ORV_MU_CTL_VALUE = "MUCtlVal";
const std::string ORV_MU_CONTROLLER_VALUE = "MUControllerVal";
const std::string ORV_DISCONNECT_ID = "DiscId";
const std::string ORV_DISCONNECT_SESSION_ID = "DiscSessId";
const std::string ORV_SESSION_HAS_INVITATION = "SStHasIvn";

// client status list
const std::string ORV_CSTAT_LIST = "CStatsList";
const std::string ORV_CSTAT_ID = "CSID";
const std::string ORV_CSTAT_IP = "CSIP";
const std::string ORV_CSTAT_PORT = "CSPort";
const std::string ORV_CSTAT_NAME = "CSName";
const std::string ORV_CSTAT_HOST = "CSHost";
const std::string ORV_CSTAT_LOCAL_HOST = "CSLocalHost";
const std::string ORV_CSTAT_IS_CONTROLLER = "CSIsCtrllr";
const std::string ORV_CSTAT_CONTROL = "CSCtrl";
const std::string ORV_CSTAT_FRAMERATE = "CSFr";
const std::string ORV_CSTAT_SUPP_FRAMERATE = "CSSuppFr";
const std::string ORV_CSTAT_SVR_FRAMERATE = "CSSvrFr";
const std::string ORV_CSTAT_CURR_BITRATE = "CSCurrBr";
const std::string ORV_CSTAT_TARGET_BITRATE = "CSTargetBr";
const std::string ORV_CSTAT_HAS_VIDEO = "CSHasVd";
const std::string ORV_CSTAT_STATUS = "CSStatus";
const std::string ORV_CSTAT_PING_TIME = "CSPingTime";

// invitations
const std::string ORV_MU_ERROR_TEXT = "MuErrText";
const std::string ORV_INV_CLIENT_NUM = "InvCltNum";
const std::string ORV_INV_SVR_UUID = "InvSvrUUID";
const std::string ORV_INV_SVR_NAME = "InvSvrName";
const std::string ORV_INV_SVR_UUID_CONF = "InvSvrUUIDConf";
const std::string ORV_INV_CLIENT_NAME = "InvCltName";
const std::string ORV_INV_CLIENT_UUID = "InvCltUUID";
const std::string ORV_INV_CLIENT_VAL = "InvCltVal";
const std::string ORV_INV_CLIENT_REMOVE_UUID = "InvCltRemoveUUID";
const std::string ORV_INV_CNAME = "CName";
const std::string ORV_INV_CACCEPT = "CAccpt";

// key event
const std::string ORV_KEY_EVENT = "Evt";
const std::string ORV_KEY_KEY = "K";
const std::string ORV_KEY_KU16 = "KU16";
const std::string ORV_KEY_CODE = "C";
const std::string ORV_KEY_MODS = "Mods";
const std::string ORV_KEY_OS = "OS";
const std::string ORV_KEY_DOWN = "keydown";
const std::string ORV_KEY_UP = "keyup";

// mouse event
const std::string ORV_MOUSE_EVENT = "Evt";
const std::string ORV_MOUSE_BUTTON = "Btn";
const std::string ORV_MOUSE_MODS = "Mods";
const std::string ORV_MOUSE_X = "X";
const std::string ORV_MOUSE_Y = "Y";
const std::string ORV_MOUSE_DY = "DY";
const std::string ORV_MOUSE_UP = "mouseup";
const std::string ORV_MOUSE_DOWN = "mousedown";
const std::string ORV_MOUSE_MOVE = "mousemove";
const std::string ORV_MOUSE_WHEEL = "wheel";
const std::string ORV_MOUSE_CLICK = "click";
const std::string ORV_MOUSE_DBLCLICK = "dblclick";

// tunnel control
const std::string ORV_TUN_CMD = "TunnelCmd";
const std::string ORV_TUN_ID = "TunnelId";
const std::string ORV_TUN_PORT = "TunnelPort";
const std::string ORV_TUN_TYPE = "TunnelSetupType";

// USB forwarding
const std::string ORV_MSG_VH_DEVICE_LIST = "VHDevList";
const std::string ORV_MSG_VH_SERVER_EVENT = "VHSvrEvent";
const std::string ORV_MSG_VH_DEV_ADDRESS = "VHDevAddress";
const std::string ORV_MSG_VH_DEV_PRODUCT_ID = "VHDevProductId";
const std::string ORV_MSG_VH_DEV_VENDOR_ID = "VHDevVendorId";
const std::string ORV_MSG_VH_DEV_PRETTY_NAME = "VHDevPrettyName";
const std::string ORV_MSG_VH_DEV_PATH = "VHDevPath";
const std::string ORV_MSG_VH_DEV_STATE = "VHDevState";
const std::string ORV_MSG_VH_DEV_ENABLED = "VHDevEnabled";
const std::string ORV_MSG_VH_CLIENT_IP = "VHClientIP";
const std::string ORV_MSG_VH_CONNECTION_ID = "VHConnectionID";
const std::string ORV_MSG_VH_REASON = "VHReason";
const std::string ORV_MSG_VH_ERR_CODE = "VHErrCode";
const std::string ORV_MSG_VH_ERR_TYPE = "VHErrType";
const std::string ORV_MSG_VH_ERR_MSG = "VHErrMsg";
const std::string ORV_MSG_VH_SVR_NAME = "VHSvrName";
const std::string ORV_MSG_VH_SVR_RUNNING = "VHSvrRunning";
const std::string ORV_MSG_VH_SVR_SERVICE = "VHSvrService";
const std::string ORV_MSG_VH_CLIENT_CONNECTED = "VHClntConnected";
const std::string ORV_MSG_VH_PROXY_VERSION = "VHProxyVersion";

// server information
const std::string ORV_SVR_INFO_VERSION = "SvrInfoVersion";
const std::string ORV_SVR_INFO_INSTANCE = "SvrInfoInstance";
const std::string ORV_SVR_INFO_START_TIME = "SvrInfoStartTime";
const std::string ORV_SVR_INFO_OS = "SvrInfoOS";
const std::string ORV_SVR_INFO_PID = "SvrInfoPID";
const std::string ORV_SVR_INFO_CONFIG_FILE = "SvrInfoConfigFile";
const std::string ORV_SVR_INFO_LOG_DIR = "SvrInfoLogDir";

// audio
const std::string ORV_AUDIO_OUTPUT_FORMAT = "AudioOutputFormat";
const std::string ORV_AUDIO_SAMPLE_RATE = "AudioSampleRate";
const std::string ORV_AUDIO_START_DELAY = "AudioStartDelay";
const std::string ORV_AUDIO_BUFFER_TIME = "AudioBufferTime";
const std::string ORV_AUDIO_SAMPLE_ADJUST = "AudioSampleAdjust";
const std::string ORV_AUDIO_CHANNELS = "AudioChannels";
const std::string ORV_AUDIO_BITS_PER_SAMPLE = "AudioBitsPerSample";
const std::string ORV_AUDIO_THRESHOLD = "AudioThreshold";
const std::string ORV_AUDIO_SAMPLES_PER_FRAME = "AudioSamplesPerFrame";

// time stamp
const std::string ORV_TIME_STAMP = "TS";

// video quality settings
const std::string ORV_VQS_FRAMERATE = "VQSFr";
const std::string ORV_VQS_QUALITY = "VQSQual";
const std::string ORV_VQS_AVG_BITRATE = "VQSAbr";
const std::string ORV_VQS_PEAK_BITRATE = "VQSPbr";
const std::string ORV_VQS_ENC_WIDTH = "VQSEncW";
const std::string ORV_VQS_ENC_HEIGHT = "VQSEncH";
const std::string ORV_VQS_SVR_WIDTH = "VQSSvrW";
const std::string ORV_VQS_SVR_HEIGHT = "VQSSvrH";

// video stream specification
const std::string ORV_VSS_ENCODING = "VSSEnc";
const std::string ORV_VSS_COLOUR_FORMAT = "VSSCc";
const std::string ORV_VSS_BITS = "VSSBits";

// downloads
const std::string ORV_DOWNLOAD_NAME = "DWLDName";
const std::string ORV_DOWNLOAD_SIZE = "DWLDSize";
const std::string ORV_DOWNLOAD_KEY = "DWLDKey";
const std::string ORV_DOWNLOAD_CLIPBOARD = "DWLDClpbrd";

// guest status
const std::string ORV_SVR_GUEST_STATUS = "SvrGuestStatus";

// client user interface
const std::string ORV_CUI_ELEMENT = "CUIElement";
const std::string ORV_CUI_INNER_TEXT = "CUIInnerText";
const std::string ORV_CUI_ALARM_TEXT = "CUIAlarmText";
const std::string ORV_CUI_ALARM_TYPE = "CUIAlarmType";
const std::string ORV_CUI_ALARM_TIMEOUT = "CUIAlarmTimeout";
const std::string ORV_CUI_ALARM_ID = "CUIAlarmID";
const std::string ORV_CUI_TOGGLE_CLASS = "CUIToggleClass";
const std::string ORV_CUI_TOGGLE_ENABLED = "CUIToggleEnabled";
const std::string ORV_CUI_UPDATE_UI = "CUIUpdateUI";

const std::array<const std::string*, fieldNameCount>& fieldNameTable() {
    static const std::array<const std::string*, fieldNameCount> table = {
        &ORV_MSG_TYPE,
        &ORV_MSG_SCREEN_ID,
        &ORV_VCONF,
        &ORV_VCONF_LIST,
        &ORV_SVR_VERSION,
        &ORV_CLNT_VERSION,
        &ORV_SVR_VIDEO_PAUSED,
        &ORV_SVR_AUDIO_PAUSED,
        &ORV_NET_PROTOCOL_VERSION,
        &ORV_NONE,
        &ORV_SVR_PARAM_AUTH_ON,
        &ORV_SVR_PARAM_OS,
        &ORV_SVR_PARAM_CONTROLLER,
        &ORV_SVR_PARAM_KBM_ASSIGNED,
        &ORV_SVR_PARAM_UPLOAD_LIMIT,
        &ORV_SVR_PARAM_LOCALCURSOR,
        &ORV_SVR_PARAM_FEATURES,
        &ORV_SVR_PARAM_STATUS,
        &ORV_SVR_PARAM_AUDIO_ON,
        &ORV_SVR_PARAM_KB,
        &ORV_SVR_PARAM_NUM_SCREENS,
        &ORV_SVR_PARAM_NUM_DEVICES,
        &ORV_SVR_PARAM_AUDIO_STATUS,
        &ORV_SVR_PARAM_AUDIO_MSG,
        &ORV_SVR_PARAM_SCREENS,
        &ORV_SCREEN_ID,
        &ORV_SCREEN_WIDTH,
        &ORV_SCREEN_HEIGHT,
        &ORV_SCREEN_ENC_WIDTH,
        &ORV_SCREEN_ENC_HEIGHT,
        &ORV_SCREEN_X_OFFSET,
        &ORV_SCREEN_Y_OFFSET,
        &ORV_SCREEN_GPU,
        &ORV_SCREEN_GPU_PORT,
        &ORV_SCREEN_VIRTUAL,
        &ORV_SVR_VIRTUAL_SCREENS,
        &ORV_SCREEN_SCALING_ON,
        &ORV_SCREEN_IS_SCALED,
        &ORV_SVR_TUNNEL_PORT,
        &ORV_SVR_TUNNEL_SETUP_TYPE,
        &ORV_SVR_PARAM_ALLOWED_USBDEVS,
        &ORV_SVR_PARAM_SHOW_ALL_USBDEVS,
        &ORV_SVR_PARAM_WARNINGS_DISABLED,
        &ORV_SVR_PARAM_DOWNLOAD_PATH,
        &ORV_SVR_PARAM_PASTE_TOTALSIZE,
        &ORV_SVR_PARAM_PASTE_FRAGSIZE,
        &ORV_SVR_PARAM_PASTE_BANDWIDTH,
        &ORV_SVR_PARAM_STATE,
        &ORV_NATIVE_CLIENT_AUTOSYNC,
        &ORV_NATIVE_CLIENT_FEATURES,
        &ORV_MULTI_SESSION,
        &ORV_MS_PORT,
        &ORV_MS_USER,
        &ORV_MS_GPU,
        &ORV_MS_UPTIME,
        &ORV_MS_IDLE,
        &ORV_MS_IDLE_TIME,
        &ORV_MS_WIDTH,
        &ORV_MS_HEIGHT,
        &ORV_MS_SHUTTING_DOWN,
        &ORV_MS_SHUTTING_DOWN_TICK,
        &ORV_SVR_VS_PARAM_CONFIG_NO,
        &ORV_SVR_VS_PARAM_FRAMERATE,
        &ORV_SVR_VS_PARAM_WIDTH,
        &ORV_SVR_VS_PARAM_HEIGHT,
        &ORV_SVR_VS_PARAM_QUALITY,
        &ORV_SVR_VS_PARAM_SERVER_WIDTH,
        &ORV_SVR_VS_PARAM_SERVER_HEIGHT,
        &ORV_SVR_VS_PARAM_SHARED,
        &ORV_SVR_STAT_REQUEST_SVR_FRNO,
        &ORV_SVR_STAT_REQUEST_ONLY_ACK,
        &ORV_SVR_STAT_REQUEST_CLIENT_COUNT,
        &ORV_SVR_STAT_REQUEST_FPI,
        &ORV_SVR_STAT_REQUEST_SUPP_FPI,
        &ORV_SVR_STAT_REQUEST_CURR_FPI,
        &ORV_SVR_STAT_REQUEST_BPI,
        &ORV_SVR_STAT_REQUEST_BPI_AUDIO,
        &ORV_SVR_STAT_REQUEST_MIN_PING,
        &ORV_SVR_STAT_REQUEST_CURR_PING,
        &ORV_CLIENT_ID,
        &ORV_CLIENT_IS_HOST,
        &ORV_CLIENT_LANGUAGE,
        &ORV_CLIENT_SVR_BUILD_OS,
        &ORV_CLIENT_SVR_OS,
        &ORV_LC_URL,
        &ORV_NULL_CURSOR,
        &ORV_SVR_COPY_FRAG_NUM,
        &ORV_SVR_COPY_FRAG_TOTAL,
        &ORV_SVR_COPY_DATA,
        &ORV_SVR_COPY_ERROR_TEXT,
        &ORV_SVR_PASTE_FRAG_NUM,
        &ORV_SVR_PASTE_FRAG_TOTAL,
        &ORV_SVR_PASTE_ENCODING,
        &ORV_SVR_PASTE_DATA,
        &ORV_WARNING_SET,
        &ORV_WARNING_MSG,
        &ORV_WARNING_CODE,
        &ORV_WARNING_DISPLAY_TIME,
        &ORV_CI_BROWSER,
        &ORV_CI_BROWSER_VERSION,
        &ORV_CI_BROWSER_PLATFORM,
        &ORV_CI_BROWSER_PLATFORM_VERSION,
        &ORV_CI_BROWSER_PLATFORM_TYPE,
        &ORV_CI_BROWSER_ENGINE,
        &ORV_CI_BROWSER_STRING,
        &ORV_CI_HEIGHT,
        &ORV_CI_WIDTH,
        &ORV_CS_FRAME_NO,
        &ORV_CS_SVR_FRAME_NO,
        &ORV_CS_BACKLOG,
        &ORV_CS_DECODE_AVG,
        &ORV_CS_DECODE_SUM,
        &ORV_CS_DECODE_MAX,
        &ORV_CS_FRAME_SIZE_AVG,
        &ORV_CS_FRAME_SIZE_SUM,
        &ORV_CS_FRAME_SIZE_MAX,
        &ORV_CS_FRAMES_PER_INTERVAL,
        &ORV_MU_SVR_HAS_KBM_VAL,
        &ORV_MU_SVR_IS_CONTROLLER_VAL,
        &ORV_CHANGE_FRAMERATE,
        &ORV_CHANGE_BITRATE,
        &ORV_CHANGE_QUALITY,
        &ORV_CHANGE_WIDTH,
        &ORV_CHANGE_HEIGHT,
        &ORV_ERROR_MSG,
        &ORV_ERROR_CODE,
        &ORV_ERROR_TIMEOUT,
        &ORV_NEXT_FRAME,
        &ORV_MU_CTL_CLIENT_ID,
        &ORV_MU_CTL_VALUE,
        &ORV_MU_CONTROLLER_VALUE,
        &ORV_DISCONNECT_ID,
        &ORV_DISCONNECT_SESSION_ID,
        &ORV_SESSION_HAS_INVITATION,
        &ORV_CSTAT_LIST,
        &ORV_CSTAT_ID,
        &ORV_CSTAT_IP,
        &ORV_CSTAT_PORT,
        &ORV_CSTAT_NAME,
        &ORV_CSTAT_HOST,
        &ORV_CSTAT_LOCAL_HOST,
        &ORV_CSTAT_IS_CONTROLLER,
        &ORV_CSTAT_CONTROL,
        &ORV_CSTAT_FRAMERATE,
        &ORV_CSTAT_SUPP_FRAMERATE,
        &ORV_CSTAT_SVR_FRAMERATE,
        &ORV_CSTAT_CURR_BITRATE,
        &ORV_CSTAT_TARGET_BITRATE,
        &ORV_CSTAT_HAS_VIDEO,
        &ORV_CSTAT_STATUS,
        &ORV_CSTAT_PING_TIME,
        &ORV_MU_ERROR_TEXT,
        &ORV_INV_CLIENT_NUM,
        &ORV_INV_SVR_UUID,
        &ORV_INV_SVR_NAME,
        &ORV_INV_SVR_UUID_CONF,
        &ORV_INV_CLIENT_NAME,
        &ORV_INV_CLIENT_UUID,
        &ORV_INV_CLIENT_VAL,
        &ORV_INV_CLIENT_REMOVE_UUID,
        &ORV_INV_CNAME,
        &ORV_INV_CACCEPT,
        &ORV_KEY_EVENT,
        &ORV_KEY_KEY,
        &ORV_KEY_KU16,
        &ORV_KEY_CODE,
        &ORV_KEY_MODS,
        &ORV_KEY_OS,
        &ORV_KEY_DOWN,
        &ORV_KEY_UP,
        &ORV_MOUSE_EVENT,
        &ORV_MOUSE_BUTTON,
        &ORV_MOUSE_MODS,
        &ORV_MOUSE_X,
        &ORV_MOUSE_Y,
        &ORV_MOUSE_DY,
        &ORV_MOUSE_UP,
        &ORV_MOUSE_DOWN,
        &ORV_MOUSE_MOVE,
        &ORV_MOUSE_WHEEL,
        &ORV_MOUSE_CLICK,
        &ORV_MOUSE_DBLCLICK,
        &ORV_TUN_CMD,
        &ORV_TUN_ID,
        &ORV_TUN_PORT,
        &ORV_TUN_TYPE,
        &ORV_MSG_VH_DEVICE_LIST,
        &ORV_MSG_VH_SERVER_EVENT,
        &ORV_MSG_VH_DEV_ADDRESS,
        &ORV_MSG_VH_DEV_PRODUCT_ID,
        &ORV_MSG_VH_DEV_VENDOR_ID,
        &ORV_MSG_VH_DEV_PRETTY_NAME,
        &ORV_MSG_VH_DEV_PATH,
        &ORV_MSG_VH_DEV_STATE,
        &ORV_MSG_VH_DEV_ENABLED,
        &ORV_MSG_VH_CLIENT_IP,
        &ORV_MSG_VH_CONNECTION_ID,
        &ORV_MSG_VH_REASON,
        &ORV_MSG_VH_ERR_CODE,
        &ORV_MSG_VH_ERR_TYPE,
        &ORV_MSG_VH_ERR_MSG,
        &ORV_MSG_VH_SVR_NAME,
        &ORV_MSG_VH_SVR_RUNNING,
        &ORV_MSG_VH_SVR_SERVICE,
        &ORV_MSG_VH_CLIENT_CONNECTED,
        &ORV_MSG_VH_PROXY_VERSION,
        &ORV_SVR_INFO_VERSION,
        &ORV_SVR_INFO_INSTANCE,
        &ORV_SVR_INFO_START_TIME,
        &ORV_SVR_INFO_OS,
        &ORV_SVR_INFO_PID,
        &ORV_SVR_INFO_CONFIG_FILE,
        &ORV_SVR_INFO_LOG_DIR,
        &ORV_AUDIO_OUTPUT_FORMAT,
        &ORV_AUDIO_SAMPLE_RATE,
        &ORV_AUDIO_START_DELAY,
        &ORV_AUDIO_BUFFER_TIME,
        &ORV_AUDIO_SAMPLE_ADJUST,
        &ORV_AUDIO_CHANNELS,
        &ORV_AUDIO_BITS_PER_SAMPLE,
        &ORV_AUDIO_THRESHOLD,
        &ORV_AUDIO_SAMPLES_PER_FRAME,
        &ORV_TIME_STAMP,
        &ORV_VQS_FRAMERATE,
        &ORV_VQS_QUALITY,
        &ORV_VQS_AVG_BITRATE,
        &ORV_VQS_PEAK_BITRATE,
        &ORV_VQS_ENC_WIDTH,
        &ORV_VQS_ENC_HEIGHT,
        &ORV_VQS_SVR_WIDTH,
        &ORV_VQS_SVR_HEIGHT,
        &ORV_VSS_ENCODING,
        &ORV_VSS_COLOUR_FORMAT,
        &ORV_VSS_BITS,
        &ORV_DOWNLOAD_NAME,
        &ORV_DOWNLOAD_SIZE,
        &ORV_DOWNLOAD_KEY,
        &ORV_DOWNLOAD_CLIPBOARD,
        &ORV_SVR_GUEST_STATUS,
        &ORV_CUI_ELEMENT,
        &ORV_CUI_INNER_TEXT,
        &ORV_CUI_ALARM_TEXT,
        &ORV_CUI_ALARM_TYPE,
        &ORV_CUI_ALARM_TIMEOUT,
        &ORV_CUI_ALARM_ID,
        &ORV_CUI_TOGGLE_CLASS,
        &ORV_CUI_TOGGLE_ENABLED,
        &ORV_CUI_UPDATE_UI,
    };
    return table;
}

}  // namespace orv
