#pragma once

// FFmpeg's utility, codec and scaling libraries, loaded at run time.
//
// The client never links FFmpeg: the first time the FFmpeg decoder family
// asks whether it is available, loadLibAv() opens libavutil, libavcodec and
// libswscale and resolves the 25 functions the client uses into one
// process-wide table. Every FFmpeg call of the client goes through libAv().
// A missing library or function makes the loader report false; nothing else
// in the client changes, and the table must then not be used.
//
// Libraries are never unloaded and entries never cleared. A library that did
// load stays loaded after a later library failed; its loader then answers
// true at once.
//
// Threading: every function here may be called from any thread. Loading is
// serialised by one process-wide recursive mutex; the loaded flags are
// atomics, published with release order after their entries are stored, so a
// thread that sees a flag set also sees its entries. After loadLibAv() has
// returned true (or isSwscaleLoaded() true for the libswscale entries) the
// table is only read, without a lock.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <string>
#include <vector>

namespace orv {

// One pointer per FFmpeg function, each with FFmpeg's own prototype and
// named after it, in resolution order per library. All null until resolved.
// Entries that nothing calls are resolved all the same, so a library that
// lacks them is refused.
struct LibAvFunctions {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // libswscale
    decltype(&::sws_scale) sws_scale = nullptr;
    decltype(&::sws_getContext) sws_getContext = nullptr;
    decltype(&::sws_freeContext) sws_freeContext = nullptr;
    // libavutil
    decltype(&::av_dict_set) av_dict_set = nullptr;
    decltype(&::av_frame_alloc) av_frame_alloc = nullptr;
    decltype(&::av_malloc) av_malloc = nullptr;
    decltype(&::av_frame_free) av_frame_free = nullptr;
    decltype(&::av_frame_unref) av_frame_unref = nullptr;
    decltype(&::av_image_alloc) av_image_alloc = nullptr;
    decltype(&::av_freep) av_freep = nullptr;
    decltype(&::av_image_get_buffer_size) av_image_get_buffer_size = nullptr;
    decltype(&::av_log_set_callback) av_log_set_callback = nullptr;
    decltype(&::av_log_set_level) av_log_set_level = nullptr;
    decltype(&::av_image_fill_arrays) av_image_fill_arrays = nullptr;
    // libavcodec
    decltype(&::av_init_packet) av_init_packet = nullptr;
    decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
    decltype(&::av_packet_free) av_packet_free = nullptr;
    decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
    decltype(&::avcodec_open2) avcodec_open2 = nullptr;
    decltype(&::avcodec_close) avcodec_close = nullptr;
    decltype(&::avcodec_find_decoder) avcodec_find_decoder = nullptr;
    decltype(&::avcodec_find_decoder_by_name) avcodec_find_decoder_by_name = nullptr;
    decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
#pragma GCC diagnostic pop
};

// The process-wide function table. Call an entry only after loadLibAv()
// returned true (libswscale's also after isSwscaleLoaded() returned true).
const LibAvFunctions& libAv();

// Loads the three libraries and the table once; true when everything is
// loaded. Once true, later calls return at once without locking or logging.
// A failed call changes nothing that is in use, and the next call tries again.
bool loadLibAv();

// Search and open one library and resolve its entries; true on success.
// loadLibAv() calls them in this order; each takes the loader mutex itself,
// so loadSwscale() may also be called alone (the conversion pool does).
bool loadAvutil();
bool loadAvcodec();
bool loadSwscale();

// Resolve one library's entries from the path its loader last chose; true on
// success. False, opening nothing, while no path has been chosen yet. The
// library's major version (its *_version function) must be the one of the
// headers the client was built with; another is refused, with an error line
// naming both, before any other function of it is looked up or called.
bool loadAvutilSymbols();
bool loadAvcodecSymbols();
bool loadSwscaleSymbols();

// True when every entry of that library is set.
bool isAvutilLoaded();
bool isAvcodecLoaded();
bool isSwscaleLoaded();

// The file names searched for one library: its short name for the log, the
// versioned file names (tried in this order) and the unversioned one. The
// n-th versioned names of the three rows belong to one FFmpeg release: once a
// library has loaded under its n-th name, the others try only their n-th. A
// file found under the unversioned name is asked for its major version (its
// library's *_version function) and taken only when that is the major of a
// versioned name of the release already chosen (of any, while none is);
// otherwise it is unloaded again and the library fails with a warning.
//
// Client.LibAvDirectory, searched first, must be absolute: a relative one is
// ignored with a warning, as if it were empty.
struct LibAvLibraryFiles {
    std::string shortName;
    std::vector<std::string> versionedNames;
    std::string unversionedName;
};

// The search table, in load order: libavutil, libavcodec, libswscale.
std::vector<LibAvLibraryFiles> libAvLibraryFiles();

// Test hook: replaces the search table (three rows, in load order) for the
// rest of the process, so a test can point a library at a file that does not
// exist. Call it from a test, before that library loaded; it does not unload
// or clear anything.
void setLibAvLibraryFiles(const std::vector<LibAvLibraryFiles>& files);

}  // namespace orv
