/*
 * Rereads uptimes from the history file on a pool thread at most once a minute, driven by a
 * one-minute timer and by direct Refresh calls. busy_ stops a second read while one runs, and the
 * result travels back through a queued call on the application object, where a guarded pointer
 * drops it if the refresher is gone.
 */
#include "ui/details/UptimeRefresher.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace kestrelon {
namespace {

constexpr std::chrono::minutes kEvery{1};

}  // namespace

UptimeRefresher::UptimeRefresher(std::string path, Hooks hooks, QObject* parent)
    : QObject(parent), path_(std::move(path)), hooks_(std::move(hooks)) {
  timer_.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kEvery));
  connect(&timer_, &QTimer::timeout, this, &UptimeRefresher::Refresh);
  timer_.start();
}

void UptimeRefresher::Refresh() {
  // No history path, a read in flight or no uptime column showing: nothing is read.
  if (path_.empty() || busy_ || !hooks_.wanted()) return;
  const auto now = std::chrono::steady_clock::now();
  // A direct call shortly after a read is ignored, so reads stay at least a minute apart.
  if (last_ && now - *last_ < kEvery) return;
  last_ = now;
  busy_ = true;
  QPointer<UptimeRefresher> self(this);
  QThreadPool::globalInstance()->start(
      [self, path = path_, series = hooks_.series(), time = hooks_.now()] {
        std::vector<Uptimes> uptimes = QueryUptimes(path, series, time);
        // Back on the user-interface thread, where self may be gone by then.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, series, uptimes] {
          if (self) self->Apply(series, uptimes);
        }, Qt::QueuedConnection);
      });
}

void UptimeRefresher::Apply(const std::vector<SeriesKey>& series,
                            const std::vector<Uptimes>& uptimes) {
  busy_ = false;
  hooks_.apply(series, uptimes);
}

}  // namespace kestrelon
