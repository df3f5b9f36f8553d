/*
 * Hands stored messages to a sink, one call for each message.
 */
#include "media/messages.h"

namespace zembrel {

void ShowMessages(MessageSink& sink, const MediaMessages& messages) {
  for (const MediaMessage& m : messages) sink.ShowMessage(m.text, m.caption);
}

}  // namespace zembrel
