#pragma once

// A URL router for the screens: a table of paths with names, a redirect function that runs on every
// navigation, a stack of pages (go replaces it, push adds on top, pop removes the top) and pages pushed
// directly by component name. Pages are described by the QML component that shows them, its parameters
// and a key: a page whose key stays the same keeps its screen state and only receives new parameters.

#include <qcoro/qcorotask.h>

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvo {

// A location being routed: its text, its path and its query parameters (first value of each key,
// "+" read as a space, percent-escapes decoded).
struct RouteMatch {
  QString location;
  QString path;
  QString routeName;  // empty when no route has this path
  QHash<QString, QString> query;

  std::optional<QString> queryParameter(const QString& key) const;
  static RouteMatch parse(const QString& location);
};

// What a route shows for one match.
struct PageSpec {
  QString component;  // QML component name; empty = an empty page of zero size
  QVariantMap params;
  QString key;  // empty = the location
};

struct RouteDefinition {
  QString path;
  QString name;
  std::function<PageSpec(const RouteMatch&)> build;
};

// Given the requested location, nothing (stay) or the location to go to instead.
using RedirectFunction = std::function<std::optional<QString>(const RouteMatch& requested)>;

// One page of the stack.
struct RouterPage {
  quint64 serial = 0;
  QString key;
  QString component;
  QVariantMap params;
  QString location;  // empty for pages pushed directly
  QString routeName;
  bool notFound = false;
  std::shared_ptr<class PageCompletion> completion;
};

// Told once when its page leaves the stack, with the result it was popped with.
class PageCompletion final : public QObject {
  Q_OBJECT
 public:
  bool isDone() const { return done_; }
  QVariant result() const { return result_; }
  void complete(const QVariant& result);
 signals:
  void completed(const QVariant& result);

 private:
  bool done_ = false;
  QVariant result_;
};

// The stack as a list model for the view (bottom first). In the "params" role a date parameter is the
// start of that local day (a plain date would reach QML as midnight UTC).
class RouterPageModel : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
 public:
  enum Roles { KeyRole = Qt::UserRole + 1, ComponentRole, ParamsRole, LocationRole, RouteNameRole, NotFoundRole };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const std::vector<RouterPage>& pages() const { return pages_; }
  // Takes the new stack: pages at the bottom whose keys match keep their rows (and screens) and get the
  // new parameters; the rest is removed and inserted. Returns the pages that left the stack.
  std::vector<RouterPage> replace(std::vector<RouterPage> next);

 signals:
  void countChanged();

 private:
  std::vector<RouterPage> pages_;
};

class AppRouter : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(QString location READ location NOTIFY locationChanged)
  Q_PROPERTY(RouterPageModel* pages READ pages CONSTANT)
  Q_PROPERTY(bool canPop READ canPop NOTIFY locationChanged)
 public:
  // How often the redirect function may send a navigation elsewhere before it counts as a loop.
  static constexpr int kRedirectLimit = 5;
  // The component of the page shown when the redirect limit is exceeded.
  static inline const QString kErrorComponent = QStringLiteral("RouterErrorPage");

  AppRouter(std::vector<RouteDefinition> routes, RedirectFunction redirect, QObject* parent = nullptr);
  ~AppRouter() override;

  RouterPageModel* pages() { return &model_; }
  const std::vector<RouterPage>& stack() const { return model_.pages(); }
  const RouterPage* top() const;
  // The location of the topmost page that has one.
  QString location() const;
  bool canPop() const { return model_.rowCount() > 1; }

  // Replaces the stack with the page of the location (after redirects).
  Q_INVOKABLE void go(const QString& location);
  Q_INVOKABLE void goNamed(const QString& name, const QVariantMap& query = {});
  // Adds the page of the location on top.
  Q_INVOKABLE void push(const QString& location);
  Q_INVOKABLE void pushNamed(const QString& name, const QVariantMap& query = {});
  // Removes the top page (never the last one), completing its waiters with the result.
  Q_INVOKABLE void pop(const QVariant& result = {});
  // Pushes a page by component without a route (for screens opened with arguments of their own).
  Q_INVOKABLE void openPage(const QString& component, const QVariantMap& params = {});

  // As push / openPage, completing with the pop result when the page leaves the stack (an empty result
  // when it is removed by a go).
  QCoro::Task<QVariant> pushAndWait(const QString& location);
  QCoro::Task<QVariant> pushPage(const QString& component, const QVariantMap& params = {});

  // The location of a named route with query parameters; throws std::invalid_argument for an unknown name.
  QString locationForName(const QString& name, const QVariantMap& query = {}) const;

 signals:
  void locationChanged();

 private:
  RouterPage resolve(const QString& location);
  RouterPage makePage(const RouteMatch& match);
  void apply(std::vector<RouterPage> next);
  void scheduleNotFoundExit(quint64 serial);
  static QCoro::Task<QVariant> waitFor(std::shared_ptr<PageCompletion> completion);

  std::vector<RouteDefinition> routes_;
  RedirectFunction redirect_;
  RouterPageModel model_;
  quint64 nextSerial_ = 1;
};

}  // namespace tarvo
