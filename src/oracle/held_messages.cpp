#include "oracle/held_messages.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "media/messages.h"
#include "media/text_encoding.h"

namespace zembrel {
namespace {

thread_local std::vector<HeldMessage>* t_held = nullptr;

class RelaySink : public MessageSink {
 public:
  void ShowMessage(const std::string& text, const std::string& caption) override {
    if (t_held) {
      t_held->push_back({text, caption});
      return;
    }
    // Between installing the relay and learning the sink it replaced.
    while (settingUp.load()) std::this_thread::yield();
    if (MessageSink* sink = next.load())
      sink->ShowMessage(text, caption);
    else
      std::fprintf(stderr, "%s\n", Cp1252ToUtf8(text).c_str());
  }

  std::atomic<MessageSink*> next{nullptr};
  std::atomic<bool> settingUp{false};
};

// Never destroyed: another thread may still be inside it after the last scope.
RelaySink& Relay() {
  static RelaySink* relay = new RelaySink;
  return *relay;
}

std::mutex g_scopeMutex;
int g_scopes = 0;

}  // namespace

MessageHoldingScope::MessageHoldingScope() {
  std::lock_guard<std::mutex> lock(g_scopeMutex);
  if (g_scopes++ > 0) return;
  RelaySink& relay = Relay();
  relay.settingUp = true;
  relay.next = SetMessageSink(&relay);
  relay.settingUp = false;
}

MessageHoldingScope::~MessageHoldingScope() {
  std::lock_guard<std::mutex> lock(g_scopeMutex);
  if (--g_scopes > 0) return;
  RelaySink& relay = Relay();
  MessageSink* current = SetMessageSink(relay.next.load());
  // A sink set while the relay was in place stays.
  if (current != &relay) SetMessageSink(current);
}

void HoldMessagesOfThisThread(std::vector<HeldMessage>* into) { t_held = into; }

void ShowHeldMessages(const std::vector<HeldMessage>& messages) {
  for (const HeldMessage& m : messages) ShowMediaMessage(m.text, m.caption);
}

}  // namespace zembrel
