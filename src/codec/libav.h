#pragma once

// Ownership and error text for the libavcodec objects the codec adapter uses.
// The FFmpeg types are only declared here, so including this header does not
// pull FFmpeg's headers into the rest of the program.

#include <memory>
#include <string>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace zembrel::libav {

struct CodecContextDeleter {
  void operator()(AVCodecContext* context) const;
};
struct CodecParametersDeleter {
  void operator()(AVCodecParameters* parameters) const;
};
struct FormatContextDeleter {
  void operator()(AVFormatContext* context) const;
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const;
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const;
};
struct SwsDeleter {
  void operator()(SwsContext* context) const;
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersDeleter>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;

// A new reference of `frame` (no copy of its pixels) that others may keep;
// null when none could be made.
std::shared_ptr<const AVFrame> ShareFrame(const AVFrame& frame);

// Routes libav's log through a hook that keeps the last error line of the
// calling thread (forwarded to stderr only when ZEMBREL_LIBAV_LOG is set).
// Called by every Open; cheap after the first time.
void InstallLogCapture();
// Forgets the kept line; call before the operation whose failure is reported.
void ClearLastLogLine();
// An AVERROR code as text, followed by the last error line libav logged on
// this thread since ClearLastLogLine, e.g. "Invalid data found (ac-tex damaged at 3 2)".
std::string ErrorText(int error);

}  // namespace zembrel::libav
