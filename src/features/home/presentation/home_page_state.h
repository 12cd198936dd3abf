#pragma once

#include "core/pages/dialog_question.h"
#include "core/pages/app_bar_page_state.h"
#include "core/widgets/overlay_menu_state.h"
#include "features/account/domain/account_display_identity.h"
#include "features/home/domain/home_layout.h"
#include "features/home/presentation/home_page_models.h"

#include <qcoro/qcorotask.h>

#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

namespace tarvo {

// The state of the home screen (HomePage.qml): everything it shows, in the language of the moment, and
// everything it does. It follows the language, the theme mode, the signed-in user and their profile, the
// demo state, the sync state and the calendar reconnect flag.
//
// Layout: the view hands over the list's width (contentWidth); the navigation grid and the guide cards
// take their sizes from it (navGridLayout, guideCardWidths).
class HomePageState : public AppBarPageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isKorean READ isKorean NOTIFY languageChanged)
  Q_PROPERTY(QVariantMap texts READ texts NOTIFY languageChanged)
  Q_PROPERTY(QString greeting READ greeting NOTIFY identityChanged)
  Q_PROPERTY(QString accountLabel READ accountLabel NOTIFY identityChanged)
  Q_PROPERTY(bool demoReadOnly READ demoReadOnly NOTIFY bannersChanged)
  Q_PROPERTY(bool showReconnectBanner READ showReconnectBanner NOTIFY bannersChanged)
  Q_PROPERTY(bool showSyncErrorBanner READ showSyncErrorBanner NOTIFY bannersChanged)
  Q_PROPERTY(QString syncErrorText READ syncErrorText NOTIFY bannersChanged)
  Q_PROPERTY(qreal contentWidth READ contentWidth WRITE setContentWidth NOTIFY layoutChanged)
  Q_PROPERTY(qreal appBarWidth READ appBarWidth WRITE setAppBarWidth NOTIFY appBarChanged)
  Q_PROPERTY(qreal leadingWidth READ leadingWidth NOTIFY appBarChanged)
  Q_PROPERTY(bool compactExit READ compactExit NOTIFY appBarChanged)
  Q_PROPERTY(int navColumns READ navColumns NOTIFY layoutChanged)
  Q_PROPERTY(qreal navTileWidth READ navTileWidth NOTIFY layoutChanged)
  Q_PROPERTY(qreal navTileHeight READ navTileHeight NOTIFY layoutChanged)
  Q_PROPERTY(qreal navGap READ navGap CONSTANT)
  Q_PROPERTY(qreal stepTileWidth READ stepTileWidth NOTIFY layoutChanged)
  Q_PROPERTY(qreal sampleCardWidth READ sampleCardWidth NOTIFY layoutChanged)
  Q_PROPERTY(qreal linkTileWidth READ linkTileWidth NOTIFY layoutChanged)
  Q_PROPERTY(qreal inspirationPadding READ inspirationPadding CONSTANT)
  Q_PROPERTY(qreal guideGap READ guideGap CONSTANT)
  Q_PROPERTY(qreal stepTileMinHeight READ stepTileMinHeight CONSTANT)
  Q_PROPERTY(tarvo::HomeNavTileModel* navTiles READ navTiles CONSTANT)
  Q_PROPERTY(tarvo::HomeStepModel* steps READ steps CONSTANT)
  Q_PROPERTY(tarvo::HomeSampleModel* samples READ samples CONSTANT)
  Q_PROPERTY(tarvo::OverlayMenuState* accountMenu READ accountMenu CONSTANT)
  Q_PROPERTY(bool sampleConfirmOpen READ sampleConfirmOpen NOTIFY sampleConfirmChanged)

 public:
  explicit HomePageState(QObject* parent = nullptr);
  ~HomePageState() override;

  bool isKorean() const { return isKorean_; }
  QVariantMap texts() const { return texts_; }
  QString greeting() const { return identity_.heroGreeting(isKorean_); }
  QString accountLabel() const { return identity_.menuLabel(isKorean_); }
  const AccountDisplayIdentity& identity() const { return identity_; }
  bool demoReadOnly() const { return demoReadOnly_; }
  bool showReconnectBanner() const { return reconnectNeeded_; }
  bool showSyncErrorBanner() const { return syncError_; }
  QString syncErrorText() const { return syncErrorText_; }

  qreal contentWidth() const { return contentWidth_; }
  void setContentWidth(qreal width);
  // The app bar's leading slot (homeAppBarLeading) from the bar's width and the demo state.
  qreal appBarWidth() const { return appBarWidth_; }
  void setAppBarWidth(qreal width);
  qreal leadingWidth() const { return homeAppBarLeading(appBarWidth_, demoReadOnly_).width; }
  bool compactExit() const { return homeAppBarLeading(appBarWidth_, demoReadOnly_).compactExit; }
  int navColumns() const;
  qreal navTileWidth() const;
  qreal navTileHeight() const;
  qreal navGap() const;
  qreal stepTileWidth() const;
  // The sample cards sit inside the inspiration panel: their width rule takes the panel's inner width.
  qreal sampleCardWidth() const;
  // The two link tiles share one row, 10 apart.
  qreal linkTileWidth() const;
  qreal inspirationPadding() const { return kInspirationPadding; }
  static constexpr qreal kInspirationPadding = 16;
  qreal guideGap() const;
  qreal stepTileMinHeight() const;

  HomeNavTileModel* navTiles() { return &navTiles_; }
  HomeStepModel* steps() { return &steps_; }
  HomeSampleModel* samples() { return &samples_; }
  OverlayMenuState* accountMenu() { return &accountMenu_; }
  bool sampleConfirmOpen() const { return sampleQuestion_.isOpen(); }

  // After the screen's first frame: the search's text index is built in the background, so that the first
  // search is as quick as the next.
  Q_INVOKABLE void prepareSearch();

  // App bar.
  Q_INVOKABLE void openSearch();
  // A row of the theme menu: closes the menu, then sets "light", "dark" or "system" (stored).
  // Rows of the account menu: each closes the menu first.
  Q_INVOKABLE void openAccountSettings();
  Q_INVOKABLE void signOut();

  // Body.
  Q_INVOKABLE void openNavTile(int row);
  // The sync error banner's button: a fresh download from the cloud, not awaited (while it runs the status
  // is "downloading" and the banner leaves; a failure brings it back with the new text).
  Q_INVOKABLE void retrySync();
  Q_INVOKABLE void openManual();
  Q_INVOKABLE void openDeveloper();
  Q_INVOKABLE void openSample(int row);
  // The answer of the dialog that asks before a sample signs an ordinary user out.
  Q_INVOKABLE void answerSampleConfirmation(bool confirmed);

 signals:
  void languageChanged();
  void identityChanged();
  void bannersChanged();
  void layoutChanged();
  void appBarChanged();
  void sampleConfirmChanged();

 protected:
  void onReady() override;

 private:
  void refreshLanguage();
  // Takes the texts of the current language and settings; true when they changed.
  bool applyLanguage();
  void refreshIdentity();
  void refreshBanners();
  void openWebsitePage(const QUrl& address, const QString& title);
  QCoro::Task<> openSampleFlow(QString location);
  QCoro::Task<> signOutFlow();

  bool isKorean_ = true;
  QVariantMap texts_;
  AccountDisplayIdentity identity_;
  bool demoReadOnly_ = false;
  bool reconnectNeeded_ = false;
  bool syncError_ = false;
  QString syncErrorText_;
  qreal contentWidth_ = 0;
  qreal appBarWidth_ = 0;
  DialogQuestion sampleQuestion_{[this] { emit sampleConfirmChanged(); }};
  bool sampleInProgress_ = false;

  HomeNavTileModel navTiles_;
  HomeStepModel steps_;
  HomeSampleModel samples_;
  OverlayMenuState accountMenu_;
};

}  // namespace tarvo
