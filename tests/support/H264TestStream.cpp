#include "support/H264TestStream.h"

#include <wels/codec_api.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace orv {
namespace test {

namespace {

struct EncoderDeleter {
    void operator()(ISVCEncoder* encoder) const {
        encoder->Uninitialize();
        WelsDestroySVCEncoder(encoder);
    }
};

double psnrOf(double squaredError, double samples) {
    if (samples <= 0) return 99.0;
    const double mse = squaredError / samples;
    if (mse <= 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

YuvPicture makeTestPicture(int width, int height, int index) {
    YuvPicture picture;
    picture.width = width;
    picture.height = height;
    picture.y.resize(static_cast<std::size_t>(width) * height);
    picture.u.resize(static_cast<std::size_t>(picture.chromaWidth()) * picture.chromaHeight());
    picture.v.resize(picture.u.size());
    const int squareSize = std::max(8, std::min(width, height) / 6);
    const int squareX = (index * 13) % std::max(1, width - squareSize);
    const int squareY = (index * 7) % std::max(1, height - squareSize);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int value = 16 + (x * 160) / std::max(1, width) + (y * 40) / std::max(1, height);
            if (x >= squareX && x < squareX + squareSize && y >= squareY && y < squareY + squareSize)
                value = 225;
            else if ((y / 16) % 6 == 1 && ((x + index * 2) / 8) % 3 == 0)
                value = 40;  // dark stripes, like lines of text
            picture.y[static_cast<std::size_t>(y) * width + x] = static_cast<uint8_t>(value);
        }
    }
    const int cw = picture.chromaWidth();
    for (int y = 0; y < picture.chromaHeight(); ++y) {
        for (int x = 0; x < cw; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * cw + x;
            picture.u[at] = static_cast<uint8_t>(128 + ((x * 80) / std::max(1, cw)) - 40);
            picture.v[at] = static_cast<uint8_t>(
                128 + ((y * 80) / std::max(1, picture.chromaHeight())) - 40 + (index % 8));
        }
    }
    return picture;
}

H264TestStream makeH264TestStream(int width, int height, int frameCount, int intraPeriod, int sliceCount) {
    ISVCEncoder* raw = nullptr;
    if (WelsCreateSVCEncoder(&raw) != 0 || raw == nullptr)
        throw std::runtime_error("WelsCreateSVCEncoder failed");
    std::unique_ptr<ISVCEncoder, EncoderDeleter> encoder(raw);

    SEncParamExt param;
    std::memset(&param, 0, sizeof param);
    encoder->GetDefaultParams(&param);
    param.iUsageType = CAMERA_VIDEO_REAL_TIME;
    param.iPicWidth = width;
    param.iPicHeight = height;
    param.iTargetBitrate = 40000000;
    param.iMaxBitrate = UNSPECIFIED_BIT_RATE;
    param.iRCMode = RC_OFF_MODE;
    param.fMaxFrameRate = 30.0f;
    param.iSpatialLayerNum = 1;
    param.iTemporalLayerNum = 1;
    param.uiIntraPeriod = static_cast<unsigned int>(intraPeriod);
    param.iMultipleThreadIdc = 1;
    param.bEnableFrameSkip = false;
    param.bEnableDenoise = false;
    param.bEnableBackgroundDetection = false;
    param.bEnableAdaptiveQuant = false;
    param.bEnableSceneChangeDetect = false;
    param.iMinQp = 18;
    param.iMaxQp = 22;
    SSpatialLayerConfig& layer = param.sSpatialLayers[0];
    layer.iVideoWidth = width;
    layer.iVideoHeight = height;
    layer.fFrameRate = 30.0f;
    layer.iSpatialBitrate = 40000000;
    layer.iMaxSpatialBitrate = UNSPECIFIED_BIT_RATE;
    layer.uiProfileIdc = PRO_BASELINE;
    layer.iDLayerQp = 20;
    if (sliceCount > 1) {
        layer.sSliceArgument.uiSliceMode = SM_FIXEDSLCNUM_SLICE;
        layer.sSliceArgument.uiSliceNum = static_cast<unsigned int>(sliceCount);
    } else {
        layer.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
    }
    if (encoder->InitializeExt(&param) != 0) throw std::runtime_error("encoder InitializeExt failed");
    int traceLevel = WELS_LOG_ERROR;
    encoder->SetOption(ENCODER_OPTION_TRACE_LEVEL, &traceLevel);
    int videoFormat = videoFormatI420;
    encoder->SetOption(ENCODER_OPTION_DATAFORMAT, &videoFormat);

    H264TestStream stream;
    stream.width = width;
    stream.height = height;
    for (int index = 0; index < frameCount; ++index) {
        YuvPicture picture = makeTestPicture(width, height, index);
        SSourcePicture source;
        std::memset(&source, 0, sizeof source);
        source.iColorFormat = videoFormatI420;
        source.iPicWidth = width;
        source.iPicHeight = height;
        source.iStride[0] = width;
        source.iStride[1] = picture.chromaWidth();
        source.iStride[2] = picture.chromaWidth();
        source.pData[0] = picture.y.data();
        source.pData[1] = picture.u.data();
        source.pData[2] = picture.v.data();
        source.uiTimeStamp = index * 33;

        SFrameBSInfo info;
        std::memset(&info, 0, sizeof info);
        if (encoder->EncodeFrame(&source, &info) != cmResultSuccess)
            throw std::runtime_error("EncodeFrame failed");
        if (info.eFrameType == videoFrameTypeSkip || info.eFrameType == videoFrameTypeInvalid)
            throw std::runtime_error("encoder skipped a picture");
        std::vector<uint8_t> unit;
        for (int l = 0; l < info.iLayerNum; ++l) {
            const SLayerBSInfo& layerInfo = info.sLayerInfo[l];
            std::size_t bytes = 0;
            for (int n = 0; n < layerInfo.iNalCount; ++n) bytes += layerInfo.pNalLengthInByte[n];
            unit.insert(unit.end(), layerInfo.pBsBuf, layerInfo.pBsBuf + bytes);
        }
        stream.accessUnits.push_back(std::move(unit));
        stream.pictures.push_back(std::move(picture));
    }
    return stream;
}

double lumaPsnr(const YuvPicture& reference, const uint8_t* plane, int stride, int width,
                int height) {
    double error = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double d = double(plane[static_cast<std::size_t>(y) * stride + x]) -
                             reference.y[static_cast<std::size_t>(y) * reference.width + x];
            error += d * d;
        }
    return psnrOf(error, double(width) * height);
}

double chromaPsnr(const YuvPicture& reference, int chromaPlane, const uint8_t* plane, int stride,
                  int width, int height) {
    const std::vector<uint8_t>& ref = chromaPlane == 0 ? reference.u : reference.v;
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    double error = 0;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const double d = double(plane[static_cast<std::size_t>(y) * stride + x]) -
                             ref[static_cast<std::size_t>(y) * reference.chromaWidth() + x];
            error += d * d;
        }
    return psnrOf(error, double(cw) * ch);
}

}  // namespace test
}  // namespace orv
