/*
 * Gives libav objects deleters for use with smart pointers, and turns libav's error codes into
 * readable messages. A process-wide log hook keeps the last error line per thread, and ErrorText
 * appends it to the text of the code. InstallLogCapture must have run for such lines to be caught,
 * and ClearLastLogLine before an operation keeps an older line out of its message.
 */
#include "codec/libav.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zembrel::libav {

void CodecContextDeleter::operator()(AVCodecContext* context) const {
  avcodec_free_context(&context);
}
void CodecParametersDeleter::operator()(AVCodecParameters* parameters) const {
  avcodec_parameters_free(&parameters);
}
void FormatContextDeleter::operator()(AVFormatContext* context) const {
  avformat_close_input(&context);
}
void FrameDeleter::operator()(AVFrame* frame) const { av_frame_free(&frame); }

std::shared_ptr<const AVFrame> ShareFrame(const AVFrame& frame) {
  // The clone is a new AVFrame that refers to the same reference-counted buffers, so it outlives
  // the caller's frame. A failed clone gives a null pointer.
  AVFrame* held = av_frame_clone(&frame);
  if (!held) return nullptr;
  return std::shared_ptr<const AVFrame>(held, [](const AVFrame* f) {
    AVFrame* owned = const_cast<AVFrame*>(f);
    av_frame_free(&owned);
  });
}
void PacketDeleter::operator()(AVPacket* packet) const { av_packet_free(&packet); }
void SwsDeleter::operator()(SwsContext* context) const { sws_freeContext(context); }

namespace {

// One per thread, so an error logged on one thread does not end up in another's message.
thread_local std::string lastLogLine;
bool forwardLog = false;

void LogHook(void* object, int level, const char* format, va_list args) {
  if (forwardLog) {
    va_list copy;
    // The default callback uses up its va_list, and args is needed again for the formatting below.
    va_copy(copy, args);
    av_log_default_callback(object, level, format, copy);
    va_end(copy);
  }
  // Lower levels are more severe in libav, so this drops warnings and chatter and keeps errors and
  // worse.
  if (level > AV_LOG_ERROR) return;
  char line[512];
  int prefix = 0;
  // Without the object: its prefix carries a pointer, and callers name the codec.
  av_log_format_line2(nullptr, level, format, args, line, sizeof(line), &prefix);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // A blank line does not replace an earlier useful one.
  if (!text.empty()) lastLogLine = text;
}

}  // namespace

void InstallLogCapture() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Read once, before the hook is set; changing the variable later has no effect.
    forwardLog = std::getenv("ZEMBREL_LIBAV_LOG") != nullptr;
    av_log_set_callback(LogHook);
  });
}

void ClearLastLogLine() { lastLogLine.clear(); }

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof(text));
  // Decoders return a bare -1 for damaged data; its errno text would mislead.
  std::string out = error == -1 ? "damaged data" : text;
  // With "bad header" logged, error -1 gives "damaged data (bad header)". The line is kept, so a
  // second call would append it again.
  if (!lastLogLine.empty()) out += " (" + lastLogLine + ")";
  return out;
}

}  // namespace zembrel::libav
