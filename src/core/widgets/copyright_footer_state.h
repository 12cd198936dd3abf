#pragma once

#include "platform/backend_config.h"
#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlParserStatus>
#include <QUrl>

#include <memory>

namespace tarvo {

class UrlOpener;

// What the footer shows in one language: the two legal links of the website and the notice line.
struct CopyrightFooterContent {
  QString termsLabel;
  QUrl termsUrl;
  QString privacyLabel;
  QUrl privacyUrl;
  QString notice;

  bool operator==(const CopyrightFooterContent&) const = default;
};

CopyrightFooterContent copyrightFooterContent(const BackendConfig& config, bool isKorean);

// The state behind CopyrightFooter.qml: its texts follow the language setting, and its links open in the
// system's browser (not in the page viewer). A link the system cannot open does nothing; an error of the
// opener goes to the uncaught-error hook.
class CopyrightFooterState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QString termsLabel READ termsLabel NOTIFY contentChanged)
  Q_PROPERTY(QString privacyLabel READ privacyLabel NOTIFY contentChanged)
  Q_PROPERTY(QString separator READ separator CONSTANT)
  Q_PROPERTY(QString notice READ notice NOTIFY contentChanged)
  Q_PROPERTY(QUrl termsUrl READ termsUrl NOTIFY contentChanged)
  Q_PROPERTY(QUrl privacyUrl READ privacyUrl NOTIFY contentChanged)

 public:
  explicit CopyrightFooterState(QObject* parent = nullptr);
  ~CopyrightFooterState() override;

  void classBegin() override {}
  void componentComplete() override;
  // Follows the container's language and settings (called by componentComplete with the engine's one).
  void attach(ProviderContainer& container);

  QString termsLabel() const { return content_.termsLabel; }
  QString privacyLabel() const { return content_.privacyLabel; }
  QString separator() const { return QStringLiteral("  |  "); }
  QString notice() const { return content_.notice; }
  QUrl termsUrl() const { return content_.termsUrl; }
  QUrl privacyUrl() const { return content_.privacyUrl; }

  Q_INVOKABLE void openTerms();
  Q_INVOKABLE void openPrivacy();

  // Asks the opener whether it can open the address and, when it can, opens it.
  static QCoro::Task<> launchUrl(std::shared_ptr<UrlOpener> opener, QUrl url);

 signals:
  void contentChanged();

 private:
  void refresh();
  void open(const QUrl& url);

  ProviderContainer* container_ = nullptr;
  ProviderSubscription localeSubscription_;
  CopyrightFooterContent content_;
};

}  // namespace tarvo
