#pragma once

// Runs a call on the thread of `owner` (the user-interface thread) and waits
// for it, as the platform's window messages would: directly when already
// there, else through a blocking queued call, whose answer is returned.

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <type_traits>

namespace zembrel::ui {

template <class Call>
std::invoke_result_t<Call> OnThreadOf(QObject* owner, Call call) {
  using Answer = std::invoke_result_t<Call>;
  if (QThread::currentThread() == owner->thread()) return call();
  if constexpr (std::is_void_v<Answer>) {
    QMetaObject::invokeMethod(owner, call, Qt::BlockingQueuedConnection);
  } else {
    Answer answer{};
    QMetaObject::invokeMethod(
        owner, [&] { answer = call(); }, Qt::BlockingQueuedConnection);
    return answer;
  }
}

}  // namespace zembrel::ui
