#pragma once

// The media objects show their messages (a frame that cannot be decoded) on the
// thread that decodes. The oracle decodes ahead on threads of its own, so it
// holds back the messages of those threads with the frame they belong to and
// shows them when the worker takes that frame: in frame order, as if the worker
// had decoded the frame itself, and never for a frame the run does not reach.

#include <string>
#include <vector>

namespace zembrel {

struct HeldMessage {
  std::string text;
  std::string caption;
};

// While one exists, the media message sink passes through a relay that holds
// back the messages of threads that asked for it and forwards all others to the
// sink that was set before. Scopes may overlap; the last one puts the sink back.
class MessageHoldingScope {
 public:
  MessageHoldingScope();
  ~MessageHoldingScope();
  MessageHoldingScope(const MessageHoldingScope&) = delete;
  MessageHoldingScope& operator=(const MessageHoldingScope&) = delete;
};

// Messages shown on the calling thread from now on are appended to `into`
// instead (none: shown as usual). Needs a MessageHoldingScope to take effect.
void HoldMessagesOfThisThread(std::vector<HeldMessage>* into);

// Shows held messages through the media message sink, in order.
void ShowHeldMessages(const std::vector<HeldMessage>& messages);

}  // namespace zembrel
