#pragma once

// Writes of open pages that closing the main window waits for.
//
// Usage (a page state that debounces or queues writes):
//   registration_ = container.read(pendingWritesProvider)->add(QStringLiteral("WeeklyPage"),
//                                                              [saver, queue]() -> QCoro::Task<> {
//                                                                co_await saver->flush();
//                                                                co_await queue->whenIdle();
//                                                              });
// The flush writes whatever waits at once and completes when every write of the page has ended; it must
// capture what it needs by value or shared_ptr, never the page. Destroying the registration (or moving a
// new one over it) takes the page off the list.
//
// WindowCloseGuard (window_close_guard.h) calls flushAll when the user closes the window.

#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

namespace tarvo {

class PendingWrites : public QObject {
  Q_OBJECT

 public:
  using Flush = std::function<QCoro::Task<>()>;

  class Registration {
   public:
    Registration() = default;
    Registration(std::weak_ptr<PendingWrites> owner, quint64 id) : owner_(std::move(owner)), id_(id) {}
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&& other) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration() { release(); }
    void release();
    bool active() const { return id_ != 0; }

   private:
    std::weak_ptr<PendingWrites> owner_;
    quint64 id_ = 0;
  };

  // Made through std::make_shared only: registrations hold a weak reference.
  static std::shared_ptr<PendingWrites> create();

  Registration add(QString label, Flush flush);
  // Labels of the registered pages, in the order they were added.
  QStringList labels() const;

  // Starts every registered flush at once. Completes when all of them have ended, or after timeoutMs,
  // with the labels of the flushes still running then (in registration order). A flush that fails counts
  // as ended; its error goes to the uncaught-error hook.
  QCoro::Task<QStringList> flushAll(int timeoutMs);

 signals:
  void flushEnded();

 private:
  PendingWrites() = default;
  struct Entry {
    QString label;
    Flush flush;
  };
  std::map<quint64, Entry> entries_;
  quint64 nextId_ = 1;
  std::weak_ptr<PendingWrites> self_;
};

extern const Provider<std::shared_ptr<PendingWrites>> pendingWritesProvider;

}  // namespace tarvo
