// Picture quality of a decoded frame against the picture it was encoded from.
#pragma once

#include "support/H264TestStream.h"

namespace orv {
class VideoFrame;
}

namespace orv::test {

/// PSNR in dB of the frame against the reference: the luma plane for a
/// YUV420p frame, every colour sample against the reference's BT.601
/// studio-swing conversion for an RGB24 frame, over the frame's own size
/// (the reference's, or one pixel less where the encoder rounded an odd
/// size down). 0 for any other format or size.
double framePsnr(const YuvPicture& reference, const VideoFrame& frame);
/// PSNR in dB of a packed RGB picture (width * 3 bytes a row) of any size
/// against the reference stretched over it: each pixel against the
/// reference's BT.601 studio-swing colour nearest its centre. 0 for an empty
/// picture.
double stretchedRgbPsnr(const YuvPicture& reference, const unsigned char* rgb, int width, int height);

}  // namespace orv::test
