#include "client/NativeClient/video/NativeClientStreamDecoder.h"

#include "common/config/ConfigBoolValue.h"
#include "common/config/ConfigIntValue.h"
#include "client/NativeClient/video/NativeClientStreamDecoderLibAVH264.h"
#include "client/NativeClient/video/NativeClientStreamDecoderOpenH264.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"

#include <algorithm>
#include <map>

namespace orv {

std::vector<DecoderRegistryEntry> StreamDecoder::decoderRegistry;
std::vector<EncodingSpec> StreamDecoder::supportedEncodings;
DecoderSelectionCache StreamDecoder::selectionCache;

namespace {

const char* const LIBAV_H264_NAME = "LibAVH264";
const char* const OPENH264_NAME = "OpenH264";

// The two settings of one decoder family. Made once per family name and kept
// for the life of the process, as the configuration registry holds them.
struct FamilySettings {
    ConfigBoolValue* enabled;
    ConfigIntValue* priority;
};

FamilySettings& familySettings(const std::string& decoderName, int32_t defaultPriority) {
    static auto* families = new std::map<std::string, FamilySettings>();
    static std::mutex familiesMutex;
    std::lock_guard<std::mutex> lock(familiesMutex);
    auto it = families->find(decoderName);
    if (it == families->end()) {
        const bool enabledDefault = defaultPriority != -1 && defaultPriority != -2;
        FamilySettings settings{
            new ConfigBoolValue("Client.Decoder." + decoderName + ".enabled", enabledDefault, CONFIG_FLAG_CARRIED_1,
                                LOG_DECODER),
            new ConfigIntValue("Client.Decoder." + decoderName + ".priority", defaultPriority, -42, -42,
                               CONFIG_FLAG_CARRIED_1, LOG_DECODER)};
        it = families->emplace(decoderName, settings).first;
    }
    return it->second;
}

}  // namespace

// ----- DecoderRegistryEntry -----

std::string DecoderRegistryEntry::toString() const {
    return decoderName + ", (" + (nativeColor ? "native" : "converted") + " cf), out format " +
           colorFormatName(outColorFormat) + ", priority " + std::to_string(priority) + " (" +
           encodingSpecToText(spec) + ")";
}

// ----- DecoderSelectionCache -----

bool DecoderSelectionCache::lookup(const Key& wanted, std::string& nameOut,
                                   int32_t& formatOut) const {
    std::lock_guard<std::mutex> lock(mutex);
    if (!valid || key.spec != wanted.spec || key.drawableFormats != wanted.drawableFormats)
        return false;
    nameOut = decoderName;
    formatOut = outColorFormat;
    return true;
}

void DecoderSelectionCache::store(const Key& newKey, const std::string& newName,
                                  int32_t newFormat) {
    std::lock_guard<std::mutex> lock(mutex);
    valid = true;
    key = newKey;
    decoderName = newName;
    outColorFormat = newFormat;
}

void DecoderSelectionCache::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    valid = false;
    key = Key{EncodingSpec{}, {}};
    decoderName.clear();
    outColorFormat = 0;
}

bool DecoderSelectionCache::isValid() const {
    std::lock_guard<std::mutex> lock(mutex);
    return valid;
}

// ----- StreamDecoder -----

StreamDecoder::StreamDecoder(int32_t width, int32_t height, int32_t outColorFormat,
                             StreamTypeAndFormat stream, int32_t bits)
    : width(width), height(height), outColorFormat(outColorFormat), streamType(stream.first),
      streamColorFormat(stream.second), bits(bits),
      h264Stream(stream.first <= 6 || stream.first == 9) {}

StreamDecoder::~StreamDecoder() { ORV_LOG_TRACE_C(LOG_DECODER, name + ": Getting deleted"); }

VideoFrame* StreamDecoder::allocFrame(int32_t colorFormat) {
    return DecodedFrameAllocator::instance().allocFrame(colorFormat, width, height);
}

void StreamDecoder::releaseFrame(VideoFrame*& frame) {
    DecodedFrameAllocator::instance().releaseFrame(frame);
}

bool StreamDecoder::registerDecoders() {
    const bool libAv = StreamDecoderLibAV::registerDecoders();
    if (libAv) ORV_LOG_DEBUG_C(LOG_DECODER, "StreamDecoder: Registered LibAV successfully");
    const bool openH264 = StreamDecoderOpenH264::registerDecoder();
    if (openH264) ORV_LOG_DEBUG_C(LOG_DECODER, "StreamDecoder: Registered OpenH264 successfully");
    return libAv || openH264;
}

int32_t StreamDecoder::configuredPriority(const std::string& decoderName, int32_t defaultPriority) {
    FamilySettings& settings = familySettings(decoderName, defaultPriority);
    // First use registers each entry and loads its value from the configuration.
    const bool enabled = settings.enabled->get();
    const int32_t priority = settings.priority->get();
    if (defaultPriority != -2 && !enabled) {
        ORV_LOG_DEBUG_C(LOG_DECODER, "Decoder '" + decoderName + "' disabled by config");
        return -1;
    }
    return priority;
}

std::unique_ptr<StreamDecoder> StreamDecoder::createDecoder(const std::string& decoderName,
                                                            int32_t width, int32_t height,
                                                            int32_t outColorFormat,
                                                            StreamTypeAndFormat stream,
                                                            int32_t bits) {
    ORV_LOG_DEBUG_C(LOG_DECODER, "Using decoder " + decoderName + ", out format " +
                                     colorFormatName(outColorFormat));
    if (decoderName == OPENH264_NAME) {
        return std::make_unique<StreamDecoderOpenH264>(width, height, outColorFormat, stream, bits);
    }
    if (decoderName == LIBAV_H264_NAME) {
        return std::make_unique<StreamDecoderLibAVH264>(width, height, outColorFormat, stream, bits);
    }
    ORV_LOG_CRITICAL_C(LOG_DECODER, "StreamDecoder: No suitable decoder found");
    return nullptr;
}

std::unique_ptr<StreamDecoder> StreamDecoder::findOptimalDecoder(
    const CanvasFormatTest& canvasSupports, StreamTypeAndFormat stream, int32_t bits,
    int32_t width, int32_t height) {
    const EncodingSpec wanted{stream.first, stream.second, bits};

    // What the canvas draws of the formats the matching rows put out: the
    // selection depends on nothing else, so it keys the remembered choice.
    std::vector<int32_t> candidates;
    for (const DecoderRegistryEntry& entry : decoderRegistry) {
        if (entry.spec == wanted) candidates.push_back(entry.outColorFormat);
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    DecoderSelectionCache::Key key{wanted, {}};
    for (int32_t format : candidates) {
        if (canvasSupports && canvasSupports(format)) key.drawableFormats.push_back(format);
    }

    std::string cachedName;
    int32_t cachedFormat = 0;
    if (selectionCache.lookup(key, cachedName, cachedFormat)) {
        ORV_LOG_DEBUG_C(LOG_DECODER, "StreamDecoder: Using pre-selected encoder '" + cachedName +
                                         "', '" + colorFormatName(cachedFormat) + "'");
        return createDecoder(cachedName, width, height, cachedFormat, stream, bits);
    }

    auto drawable = [&key](int32_t format) {
        return std::binary_search(key.drawableFormats.begin(), key.drawableFormats.end(), format);
    };

    ORV_LOG_DEBUG_C(LOG_DECODER, "StreamDecoder: Searching for optimal decoder, " +
                                     std::to_string(decoderRegistry.size()) + " registered");
    for (const DecoderRegistryEntry& entry : decoderRegistry)
        ORV_LOG_DEBUG_C(LOG_DECODER, "Decoder registered " + entry.toString());

    const DecoderRegistryEntry* best = nullptr;
    auto consider = [&best](const DecoderRegistryEntry& entry, bool candidateLine) {
        if (candidateLine) ORV_LOG_DEBUG_C(LOG_DECODER, "Decoder candidate " + entry.toString());
        if (best == nullptr || entry.priority > best->priority) {
            best = &entry;
            ORV_LOG_DEBUG_C(LOG_DECODER, "Decoder pre-selected " + entry.toString());
        }
    };

    ORV_LOG_DEBUG_C(LOG_DECODER,
                    "StreamDecoder: Checking encoder native color: " + encodingSpecToText(wanted));
    for (const DecoderRegistryEntry& entry : decoderRegistry) {
        if (entry.spec == wanted && entry.nativeColor && drawable(entry.outColorFormat))
            consider(entry, true);
    }
    if (best == nullptr) {
        ORV_LOG_DEBUG_C(LOG_DECODER, "StreamDecoder: Checking encoder internal software color conversion");
        for (const DecoderRegistryEntry& entry : decoderRegistry) {
            if (entry.spec == wanted && !entry.nativeColor && drawable(entry.outColorFormat))
                consider(entry, true);
        }
        ORV_LOG_DEBUG_C(LOG_DECODER, "StreamDecoder: Checking external software color conversion");
        for (const DecoderRegistryEntry& entry : decoderRegistry) {
            if (entry.spec == wanted && entry.externalConversion)
                consider(entry, false);
        }
    }
    if (best == nullptr) return nullptr;

    const std::string chosenName = best->decoderName;
    const int32_t chosenFormat = best->outColorFormat;
    selectionCache.store(key, chosenName, chosenFormat);
    return createDecoder(chosenName, width, height, chosenFormat, stream, bits);
}

}  // namespace orv
