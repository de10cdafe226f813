#pragma once

// A diagnostic: the geometry of one video frame written to the log.

namespace orv {

class VideoFrame;

// Writes a line for the frame ("Frame size <w>x<h>, colorformat <name>, @
// <address>") and, unless its width is 0, one line per plane ("Frame linesize
// <p> <L>, <bits> bits per pixel, @ <start> -> <end>, size <bytes>"), where
// bytes is L times the plane's rows (height over its plane factor, rounded
// up) and bits the plane's bits per picture pixel (L x 8 / width for a plane
// of factor 1). A frame
// of width 0 gets the critical line "Frame not properly initialized" instead
// of the plane lines.
// With the DECODER component selected for debug or trace output the lines are
// information lines led by the component names and ":"; otherwise debug
// lines, written only when a logger exists and admits them.
// Reads the frame only through the VideoFrame operations and changes nothing;
// the caller owns the frame for the duration of the call.
void dumpVideoFrame(const VideoFrame& frame);

}  // namespace orv
