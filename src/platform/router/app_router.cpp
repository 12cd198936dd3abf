/*
 * Turns a location into a page and keeps the stack of pages that QML shows. resolve() parses the
 * location, follows the redirect rules and builds the page from the matching route; the navigation
 * calls then make a complete next stack and hand it to apply(). That updates the model by
 * comparing page keys, answers whoever waited for a page that left, and announces the location. A
 * page's key decides whether its row survives, and its completion carries a result back to a
 * waiting caller.
 */
#include "platform/router/app_router.h"

#include "platform/log.h"

#include <qcoro/qcorosignal.h>

#include <QDateTime>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

namespace tarvo {

std::optional<QString> RouteMatch::queryParameter(const QString& key) const {
  auto it = query.constFind(key);
  if (it == query.constEnd()) return std::nullopt;
  return *it;
}

// For "/a?x=1&x=2&y=b=c&flag" the path is "/a" and the query holds x="1", y="b=c" and an empty
// flag: the first of repeated keys wins, and an item splits at its first '='.
RouteMatch RouteMatch::parse(const QString& location) {
  RouteMatch m;
  m.location = location;
  const QUrl url(location, QUrl::TolerantMode);
  m.path = url.path(QUrl::FullyDecoded);
  if (m.path.isEmpty()) m.path = QStringLiteral("/");
  // Split while still encoded, so that a %26 inside a value does not end it.
  const QString rawQuery = url.query(QUrl::FullyEncoded);
  if (rawQuery.isEmpty()) return m;
  for (const QString& item : rawQuery.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
    const qsizetype eq = item.indexOf(QLatin1Char('='));
    auto decode = [](QString part) {
      // Done before percent decoding, so that a real plus, sent as %2B, is kept.
      part.replace(QLatin1Char('+'), QLatin1Char(' '));
      return QUrl::fromPercentEncoding(part.toUtf8());
    };
    const QString key = decode(eq < 0 ? item : item.left(eq));
    const QString value = eq < 0 ? QString() : decode(item.mid(eq + 1));
    if (!m.query.contains(key)) m.query.insert(key, value);
  }
  return m;
}

// The first result wins. It is stored before the signal goes out, so a waiter that comes later
// finds it through isDone().
void PageCompletion::complete(const QVariant& result) {
  if (done_) return;
  done_ = true;
  result_ = result;
  emit completed(result);
}

namespace {

// The parameters as a page receives them in QML. A plain date would become a script date at midnight
// UTC, which is the day before west of UTC; the start of that local day keeps the date.
QVariantMap paramsForQml(const QVariantMap& params) {
  QVariantMap out = params;
  for (auto it = out.begin(); it != out.end(); ++it) {
    if (it->typeId() == QMetaType::QDate) *it = it->toDate().startOfDay();
  }
  return out;
}

}  // namespace

int RouterPageModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(pages_.size());
}

QVariant RouterPageModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const RouterPage& page = pages_[static_cast<size_t>(index.row())];
  switch (role) {
    case KeyRole: return page.key;
    case ComponentRole: return page.component;
    case ParamsRole: return paramsForQml(page.params);
    case LocationRole: return page.location;
    case RouteNameRole: return page.routeName;
    case NotFoundRole: return page.notFound;
    default: return {};
  }
}

QHash<int, QByteArray> RouterPageModel::roleNames() const {
  return {{KeyRole, "pageKey"},       {ComponentRole, "component"}, {ParamsRole, "params"},
          {LocationRole, "location"}, {RouteNameRole, "routeName"}, {NotFoundRole, "notFound"}};
}

// Keeps the rows of the longest common start of equal keys. From keys A, B, C to A, D, row 0 is
// updated in place, rows 1 to 2 are removed, D is inserted at row 1, and B and C are returned so
// that apply() can complete them. A page that changes its position counts as removed and inserted,
// even with the same key.
std::vector<RouterPage> RouterPageModel::replace(std::vector<RouterPage> next) {
  const int oldCount = rowCount();
  size_t common = 0;
  while (common < pages_.size() && common < next.size() && pages_[common].key == next[common].key) ++common;
  for (size_t i = 0; i < common; ++i) {
    next[i].serial = pages_[i].serial;
    if (!next[i].completion) next[i].completion = pages_[i].completion;
    pages_[i] = next[i];
    const QModelIndex idx = index(static_cast<int>(i));
    emit dataChanged(idx, idx);
  }
  std::vector<RouterPage> left;
  if (common < pages_.size()) {
    beginRemoveRows({}, static_cast<int>(common), static_cast<int>(pages_.size()) - 1);
    left.assign(pages_.begin() + static_cast<std::ptrdiff_t>(common), pages_.end());
    pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(common), pages_.end());
    endRemoveRows();
  }
  if (common < next.size()) {
    beginInsertRows({}, static_cast<int>(common), static_cast<int>(next.size()) - 1);
    pages_.insert(pages_.end(), next.begin() + static_cast<std::ptrdiff_t>(common), next.end());
    endInsertRows();
  }
  if (rowCount() != oldCount) emit countChanged();
  return left;
}

AppRouter::AppRouter(std::vector<RouteDefinition> routes, RedirectFunction redirect, QObject* parent)
    : QObject(parent), routes_(std::move(routes)), redirect_(std::move(redirect)) {}

AppRouter::~AppRouter() {
  // Whoever still waits for a page learns that it is gone.
  for (const RouterPage& page : model_.pages()) {
    if (page.completion) page.completion->complete({});
  }
}

const RouterPage* AppRouter::top() const {
  const auto& pages = model_.pages();
  return pages.empty() ? nullptr : &pages.back();
}

QString AppRouter::location() const {
  const auto& pages = model_.pages();
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
    // Pages from openPage() and pushPage() have no location, so the nearest page below that has
    // one answers.
    if (!it->location.isEmpty()) return it->location;
  }
  return {};
}

RouterPage AppRouter::makePage(const RouteMatch& match) {
  RouterPage page;
  page.serial = nextSerial_++;
  page.location = match.location;
  for (const RouteDefinition& route : routes_) {
    // Paths are compared as whole strings and the first match wins; "/a/" does not match "/a".
    if (route.path != match.path) continue;
    RouteMatch named = match;
    named.routeName = route.name;
    const PageSpec spec = route.build(named);
    page.component = spec.component;
    page.params = spec.params;
    // The default key includes the query: going from "/a?id=1" to "/a?id=2" replaces the page,
    // while a spec.key that stays the same keeps the row and updates its params.
    page.key = spec.key.isEmpty() ? match.location : spec.key;
    page.routeName = route.name;
    return page;
  }
  page.notFound = true;
  page.key = QStringLiteral("not-found#%1").arg(page.serial);
  return page;
}

RouterPage AppRouter::resolve(const QString& location) {
  QString current = location;
  QStringList chain{current};
  int redirects = 0;
  while (true) {
    const RouteMatch match = RouteMatch::parse(current);
    const std::optional<QString> target = redirect_ ? redirect_(match) : std::nullopt;
    if (!target || *target == current) return makePage(match);
    chain << *target;
    // Checked before counting, so kRedirectLimit redirects are followed and the next one gives the
    // error page.
    if (redirects == kRedirectLimit) {
      // The rules keep sending the navigation on: a fault in the rules, shown instead of looping.
      const QString message = QStringLiteral("Too many redirects (more than %1): %2")
                                  .arg(kRedirectLimit)
                                  .arg(chain.join(QStringLiteral(" -> ")));
      logLine(QStringLiteral("AppRouter: ") + message);
      RouterPage page;
      page.serial = nextSerial_++;
      page.component = kErrorComponent;
      page.params = {{QStringLiteral("message"), message}};
      page.key = QStringLiteral("router-error#%1").arg(page.serial);
      page.location = location;
      return page;
    }
    ++redirects;
    current = *target;
  }
}

// Pages that left without a result of their own are completed with an empty one, after the model
// has dropped them. locationChanged is sent on each call, even if the location is the same.
void AppRouter::apply(std::vector<RouterPage> next) {
  std::vector<RouterPage> left = model_.replace(std::move(next));
  for (const RouterPage& page : left) {
    if (page.completion) page.completion->complete({});
  }
  emit locationChanged();
  const RouterPage* current = top();
  if (current && current->notFound) scheduleNotFoundExit(current->serial);
}

void AppRouter::scheduleNotFoundExit(quint64 serial) {
  // The empty page gets its frame; if it is still shown afterwards, the navigation ends on "/".
  QTimer::singleShot(0, this, [this, serial] {
    // Another navigation may have run by now, so the serial ties the exit to the page it was
    // scheduled for. If that page was merely covered, the pop that uncovers it goes through
    // apply() and schedules the exit again.
    const RouterPage* current = top();
    if (current && current->serial == serial && current->notFound) go(QStringLiteral("/"));
  });
}

// The next stack has this one page. A bottom page with the same key stays, and the pages above it
// leave with an empty result.
void AppRouter::go(const QString& location) { apply({resolve(location)}); }

void AppRouter::goNamed(const QString& name, const QVariantMap& query) { go(locationForName(name, query)); }

void AppRouter::push(const QString& location) {
  RouterPage page = resolve(location);
  // With serial 7, "/a" becomes "/a#pushed-7", so the same location can be on the stack twice
  // without sharing a row.
  page.key += QStringLiteral("#pushed-%1").arg(page.serial);
  std::vector<RouterPage> next = model_.pages();
  next.push_back(std::move(page));
  apply(std::move(next));
}

void AppRouter::pushNamed(const QString& name, const QVariantMap& query) { push(locationForName(name, query)); }

void AppRouter::openPage(const QString& component, const QVariantMap& params) {
  RouterPage page;
  page.serial = nextSerial_++;
  page.component = component;
  page.params = params;
  page.key = QStringLiteral("%1#opened-%2").arg(component).arg(page.serial);
  std::vector<RouterPage> next = model_.pages();
  next.push_back(std::move(page));
  apply(std::move(next));
}

void AppRouter::pop(const QVariant& result) {
  if (model_.rowCount() <= 1) return;
  std::vector<RouterPage> next = model_.pages();
  RouterPage leaving = next.back();
  next.pop_back();
  // Must come before apply(), which completes leaving pages with an empty result: the first one
  // counts.
  if (leaving.completion) leaving.completion->complete(result);
  apply(std::move(next));
}

// Takes the pointer by value, so the coroutine keeps the completion alive after the model has
// dropped its page. One that is already done is answered at once, because its signal will not come
// again.
QCoro::Task<QVariant> AppRouter::waitFor(std::shared_ptr<PageCompletion> completion) {
  if (completion->isDone()) co_return completion->result();
  const QVariant result = co_await qCoro(completion.get(), &PageCompletion::completed);
  co_return result;
}

// A plain function, not a coroutine: the stack is changed before it returns, and the waiting task
// does not hold the caller's location reference.
QCoro::Task<QVariant> AppRouter::pushAndWait(const QString& location) {
  auto completion = std::make_shared<PageCompletion>();
  RouterPage page = resolve(location);
  page.key += QStringLiteral("#pushed-%1").arg(page.serial);
  page.completion = completion;
  std::vector<RouterPage> next = model_.pages();
  next.push_back(std::move(page));
  apply(std::move(next));
  return waitFor(std::move(completion));
}

QCoro::Task<QVariant> AppRouter::pushPage(const QString& component, const QVariantMap& params) {
  auto completion = std::make_shared<PageCompletion>();
  RouterPage page;
  page.serial = nextSerial_++;
  page.component = component;
  page.params = params;
  page.key = QStringLiteral("%1#opened-%2").arg(component).arg(page.serial);
  page.completion = completion;
  std::vector<RouterPage> next = model_.pages();
  next.push_back(std::move(page));
  apply(std::move(next));
  return waitFor(std::move(completion));
}

// Writes what RouteMatch::parse reads back. Path "/a" with q="b c&d" and n=2 gives
// "/a?n=2&q=b%20c%26d": the map's key order sets the order, and the encoding keeps an '&' in a
// value from splitting it.
QString AppRouter::locationForName(const QString& name, const QVariantMap& query) const {
  for (const RouteDefinition& route : routes_) {
    if (route.name != name) continue;
    if (query.isEmpty()) return route.path;
    QStringList items;
    for (auto it = query.constBegin(); it != query.constEnd(); ++it) {
      items << QString::fromLatin1(QUrl::toPercentEncoding(it.key()) + '=' +
                                   QUrl::toPercentEncoding(it.value().toString()));
    }
    return route.path + QLatin1Char('?') + items.join(QLatin1Char('&'));
  }
  throw std::invalid_argument(QStringLiteral("No route named \"%1\"").arg(name).toStdString());
}

}  // namespace tarvo
