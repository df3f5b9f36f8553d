#include "media/messages.h"

#include <atomic>
#include <cstdio>

#include "media/text_encoding.h"

namespace zembrel {
namespace {
std::atomic<MessageSink*> g_sink{nullptr};
}

void ShowMessages(MessageSink& sink, const MediaMessages& messages) {
  for (const MediaMessage& m : messages) sink.ShowMessage(m.text, m.caption);
}

MessageSink* SetMessageSink(MessageSink* sink) { return g_sink.exchange(sink); }

void ShowMediaMessage(const std::string& text, const std::string& caption) {
  if (MessageSink* sink = g_sink.load()) {
    sink->ShowMessage(text, caption);
    return;
  }
  std::fprintf(stderr, "%s\n", MessageToUtf8(text).c_str());
}

void ShowFileWarnings(const std::string& file, const std::vector<std::string>& warnings) {
  if (warnings.empty()) return;
  if (MessageSink* sink = g_sink.load()) sink->ShowFileWarnings(file, warnings);
}

}  // namespace zembrel
