#pragma once

// Decoded video frames and the allocators they always go back to.
//
// A frame is one picture of a remote screen: up to three planes of bytes, a
// line size (row stride in bytes) and a plane factor per plane, a width, a
// height and a colour-format code (NativeClientVideoEncodingSpec.h).
// Plane p holds rows(p) = (height + factor(p) - 1) / factor(p) rows, each
// beginning line size(p) bytes after the one before; a row of plane p holds at
// least the bytes of one picture row of that plane. Every frame kind
// (DecodedVideoFrame here, the FFmpeg frames) reports its planes this way.
//
// Layout of a DecodedVideoFrame (w = width, h = height, cw = (w + 1) / 2,
// ch = (h + 1) / 2; the chroma of odd sizes is rounded up, never dropped):
//
//   code  format   plane 0          plane 1            plane 2     factors
//   0     YUV420p  Y: h rows of w   U: ch rows of cw   V: as U     1, 2, 2
//   6     YUV444p  Y: h rows of w   U: h rows of w     V: as U     1, 1, 1
//   30    NV12     Y: h rows of w   UV: ch rows of 2cw none        1, 2, 1
//   125   RGB24    h rows of 3w     none               none        1, 1, 1
//   147   RGBA     h rows of 4w     none               none        1, 1, 1
//   160   GBRP     G: h rows of w   B: h rows of w     R: as B     1, 1, 1
//   210   RGB10A2  h rows of 4w     none               none        1, 1, 1
//
// The line sizes of a DecodedVideoFrame are exactly the row lengths above, so
// each plane is one contiguous block of line size x rows bytes ("packed");
// a plane the format lacks has line size 0. Every plane buffer is allocated
// 32 bytes beyond that count. Width and height are limited to
// MAX_FRAME_DIMENSION; all sizes are computed in size_t.
//
// Ownership: a frame has one owner at a time and always goes back to the
// allocator that made it (VideoFrame::release). An operation that gives a
// frame back takes the caller's pointer by reference and sets it to null.

#include <cstddef>
#include <cstdint>

namespace orv {

class VideoFrameAllocator;

// Largest width or height a frame may have, in pixels.
constexpr int32_t MAX_FRAME_DIMENSION = 16384;

// Bytes of plane buffers the frame pool keeps by default (see
// DecodedFrameAllocator): several frames of a few 4K screens, while a frame
// of the largest size, up to 1 GiB, is kept only alone.
constexpr std::size_t DEFAULT_FRAME_POOL_LIMIT = std::size_t{256} << 20;

// The frame interface. Reads of any frame go through these operations, so a
// frame of any kind can be the source of a copy or a conversion.
// Threading: a frame is used by the one thread that owns it; no locking.
class VideoFrame {
public:
    // owner: the allocator the frame always goes back to.
    explicit VideoFrame(VideoFrameAllocator* owner) : owner(owner) {}
    virtual ~VideoFrame() = default;
    VideoFrame(const VideoFrame&) = delete;
    VideoFrame& operator=(const VideoFrame&) = delete;

    // First byte of plane 0, 1, 2; null when the plane has no storage.
    virtual uint8_t* getPlane0() const = 0;
    virtual uint8_t* getPlane1() const = 0;
    virtual uint8_t* getPlane2() const = 0;
    // Picture size in pixels.
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    // Row stride of plane 0, 1, 2 in bytes; 0 for a plane the format lacks.
    virtual int32_t getLinesize0() const = 0;
    virtual int32_t getLinesize1() const = 0;
    virtual int32_t getLinesize2() const = 0;
    // Colour-format code.
    virtual int32_t getColorFormat() const = 0;
    // Vertical subsampling of each plane: plane p has
    // (height + factor - 1) / factor rows. Plane 0 always has factor 1.
    virtual int32_t getPlaneFactor0() const { return 1; }
    virtual int32_t getPlaneFactor1() const { return 1; }
    virtual int32_t getPlaneFactor2() const { return 1; }
    // Address of the frame's three consecutive plane pointers, plane 0 first.
    virtual uint8_t* const* getPlanes() const = 0;

    // True when the frame has the layout of a DecodedVideoFrame of its colour
    // format (codes 0, 30, 125 and 160 only; 6, 147, 210 and others never), so a
    // consumer may take each plane as one contiguous block.
    bool isPacked() const;

    // Gives the frame back to the allocator that made it and nulls the
    // caller's pointer; a null pointer is ignored.
    static void release(VideoFrame*& frame);

    // The allocator that made the frame; never changes.
    VideoFrameAllocator* getOwner() const { return owner; }

private:
    friend class DecodedFrameAllocator;
    VideoFrameAllocator* const owner;
    VideoFrame* link = nullptr;  // next frame while the frame lies in a free list
    // Bookkeeping of the DecodedFrameAllocator: its allocation count when the
    // frame entered the free list, and the plane bytes of the request that
    // last took the frame out.
    std::uint64_t pooledAt = 0;
    std::size_t requestedBytes = 0;
};

// An allocator of frames. Threading: implementations are safe to call from
// any thread.
class VideoFrameAllocator {
public:
    // A new frame of the code, owned by this allocator, without size or planes.
    virtual VideoFrame* newFrame(int32_t colorFormat) = 0;
    // Takes back a frame this allocator made and nulls the caller's pointer;
    // null is ignored.
    virtual void releaseFrame(VideoFrame*& frame) = 0;
    // A frame of the code and size whose planes hold the picture, owned by the
    // caller until released; null when the size is out of limits or memory
    // runs out (nothing is then owned by the caller).
    virtual VideoFrame* allocFrame(int32_t colorFormat, int32_t width, int32_t height) = 0;

protected:
    ~VideoFrameAllocator() = default;
};

// A frame whose planes are heap buffers owned by the frame, in the layout of
// the table above. Threading: used by its one owner.
class DecodedVideoFrame : public VideoFrame {
public:
    // A frame without size, line sizes or planes; the destructor frees the planes.
    DecodedVideoFrame(VideoFrameAllocator* owner, int32_t colorFormat);
    ~DecodedVideoFrame() override;

    uint8_t* getPlane0() const override { return planes[0]; }
    uint8_t* getPlane1() const override { return planes[1]; }
    uint8_t* getPlane2() const override { return planes[2]; }
    int32_t getWidth() const override { return width; }
    int32_t getHeight() const override { return height; }
    int32_t getLinesize0() const override { return linesizes[0]; }
    int32_t getLinesize1() const override { return linesizes[1]; }
    int32_t getLinesize2() const override { return linesizes[2]; }
    int32_t getColorFormat() const override { return colorFormat; }
    // 2 for the chroma planes of YUV420p and for the UV plane of NV12, else 1.
    int32_t getPlaneFactor1() const override;
    int32_t getPlaneFactor2() const override;
    uint8_t* const* getPlanes() const override { return planes; }

    // Bytes allocated for each plane buffer (0 while the plane has none).
    std::size_t getCapacity0() const { return capacities[0]; }
    std::size_t getCapacity1() const { return capacities[1]; }
    std::size_t getCapacity2() const { return capacities[2]; }

    // Set the picture size and the colour-format code only; line sizes and
    // planes follow with computeLinesizes and ensurePlaneCapacity (or resize).
    void setWidth(int32_t value) { width = value; }
    void setHeight(int32_t value) { height = value; }
    void setColorFormat(int32_t value) { colorFormat = value; }

    // Sets the line sizes from the colour format and the width (layout table);
    // a code outside the table keeps the line sizes it has. A width outside
    // 0..MAX_FRAME_DIMENSION gives line sizes 0.
    void computeLinesizes();

    // Bytes plane p needs: line size x rows of the plane, 0 for a plane
    // without a line size.
    std::size_t planeBytes(int plane) const;

    // Makes plane 0, and planes 1 and 2 when their count is not 0, hold at
    // least the counts (plus the 32-byte margin). Buffers only grow and keep
    // their contents. False when a buffer could not be made large enough; that
    // plane keeps its previous buffer and capacity.
    bool ensurePlaneCapacity(std::size_t bytes0, std::size_t bytes1, std::size_t bytes2);

    // Gives the frame the code and size, its line sizes and planes that hold
    // the picture. False, with nothing written beyond any buffer, when the size
    // is outside 0..MAX_FRAME_DIMENSION or memory runs out.
    bool resize(int32_t colorFormat, int32_t width, int32_t height);

    // Per-format copies of copyVideoFrame: the destination already carries the
    // source's code, size and the layout's line sizes. False when the source's
    // planes do not hold the picture or memory runs out.
    bool copyPackedFrom(const VideoFrame& source);
    bool copyPlanarFrom(const VideoFrame& source);
    bool copyNv12From(const VideoFrame& source);

private:
    uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    int32_t linesizes[3] = {0, 0, 0};
    int32_t width = 0;
    int32_t height = 0;
    int32_t colorFormat;
    std::size_t capacities[3] = {0, 0, 0};
};

// The pooled allocator of DecodedVideoFrame objects. One process-wide
// instance (instance()); its free list keeps released frames with their
// buffers for reuse, within a limit on the bytes of plane buffers it holds.
// A stream at one size reuses its frames and buffers without allocating. A
// frame whose buffers are far larger than what is asked of it is not reused
// (see allocFrame), and a frame left in the free list while the pool served
// 128 allocations is freed, so one large picture does not pin its buffers.
// Threading: any thread; the free list, its byte count and the limit are
// guarded by one mutex, held only while searching, unlinking or pushing.
class DecodedFrameAllocator : public VideoFrameAllocator {
public:
    // The process-wide allocator.
    static DecodedFrameAllocator& instance();

    VideoFrame* newFrame(int32_t colorFormat) override;
    // Takes back a frame this allocator made: kept while the bytes the pool
    // already keeps are below the limit, freed otherwise.
    void releaseFrame(VideoFrame*& frame) override;
    // Reuses a released frame of the code, or makes a new one, then resizes
    // it; a reused frame keeps its buffers and old contents. Taken is the most
    // recently released frame of the code whose buffers hold the picture
    // without being more than twice its need; else one that holds it and was
    // last taken for a request within twice this one (its user may size it
    // beyond the request); else a new one. Frames of codes outside the layout
    // table are reused whatever their size. Null, with the frame back in the
    // pool, when the size is out of limits or memory runs out.
    VideoFrame* allocFrame(int32_t colorFormat, int32_t width, int32_t height) override;

    // The limit on the bytes of plane buffers kept (DEFAULT_FRAME_POOL_LIMIT
    // at start). Setting it frees the least recently released frames that the
    // new limit would not have kept; 0 empties the pool and keeps nothing.
    void setPoolLimit(std::size_t bytes);
    std::size_t poolLimit() const;
    // Bytes of plane buffers (the capacities) of the frames kept now.
    std::size_t pooledBytes() const;

private:
    DecodedFrameAllocator() = default;
    // Unlinks the frames that have lain in the free list for too long and
    // returns them chained through their links (pool mutex held).
    static VideoFrame* unlinkStaleFrames();
    // Deletes a chain of unlinked frames (without the pool mutex).
    static void deleteChain(VideoFrame* chain);
};

// Makes destination a packed copy of source (any frame kind): code, size,
// line sizes of the layout and pixels. Codes 0, 6, 125, 147, 160 and 30 are
// copied; any other code logs "Unsupported colorscheme in copy <code>",
// leaves the destination's line sizes and planes and answers false. False as
// well when the source's planes do not hold its picture or memory runs out.
bool copyVideoFrame(DecodedVideoFrame& destination, const VideoFrame& source);

}  // namespace orv
