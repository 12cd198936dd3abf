#pragma once

#include "core/pages/app_bar_page_state.h"
#include "features/landing/presentation/landing_page_models.h"

#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

namespace tarvo {

// The state of the landing page (LandingPage.qml and its sections): the texts and tables in the language
// of the moment, the theme, every width the sections use (from the window's width, which the view hands
// over), and the page's ways on: sign-in, the demo personas and the website pages.
//
// Layout: `layout` holds, by name, what the sections place: the top bar's padding and title size and
// whether its wide actions show; the hero's padding, sizes and arrangement; whether the philosophy is one
// row; the feature, preview and persona cards' widths, columns and gaps. Each section's W is the window's
// width minus the section's own padding.
class LandingPageState : public AppBarPageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isKorean READ isKorean NOTIFY languageChanged)
  Q_PROPERTY(QVariantMap texts READ texts NOTIFY languageChanged)
  Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY layoutChanged)
  Q_PROPERTY(bool compact READ compact NOTIFY layoutChanged)
  Q_PROPERTY(QVariantMap layout READ layout NOTIFY layoutChanged)
  Q_PROPERTY(tarvo::LandingStepModel* steps READ steps CONSTANT)
  Q_PROPERTY(tarvo::LandingFeatureModel* features READ features CONSTANT)
  Q_PROPERTY(tarvo::LandingPreviewModel* previews READ previews CONSTANT)
  Q_PROPERTY(tarvo::LandingPersonaModel* personas READ personas CONSTANT)
  Q_PROPERTY(tarvo::LandingLinkModel* topLinks READ topLinks CONSTANT)
  Q_PROPERTY(tarvo::LandingLinkModel* footerLinks READ footerLinks CONSTANT)
  // The hero mock-up's pictures for the theme ("weekly", "plan"): empty addresses when there are none.
  Q_PROPERTY(QVariantMap mockupPictures READ mockupPictures NOTIFY darkChanged)

 public:
  explicit LandingPageState(QObject* parent = nullptr);

  bool isKorean() const { return isKorean_; }
  QVariantMap texts() const { return texts_; }
  qreal windowWidth() const { return windowWidth_; }
  void setWindowWidth(qreal width);
  bool compact() const;
  QVariantMap layout() const { return layout_; }

  LandingStepModel* steps() { return &steps_; }
  LandingFeatureModel* features() { return &features_; }
  LandingPreviewModel* previews() { return &previews_; }
  LandingPersonaModel* personas() { return &personas_; }
  LandingLinkModel* topLinks() { return &topLinks_; }
  LandingLinkModel* footerLinks() { return &footerLinks_; }
  QVariantMap mockupPictures() const;

  // A persona card's look: {scale, borderAlpha, borderWidth, shadowOffsetY, shadowBlur} while hovered or
  // not, and its button's glow {opacity, blur, offsetY} at the pulse value t.
  Q_INVOKABLE QVariantMap cardFrame(bool hovered) const;
  Q_INVOKABLE QVariantMap glow(bool hovered, qreal t) const;

  // Login, Get Started and the hero's button.
  Q_INVOKABLE void goToLogin();
  // A persona card's button.
  Q_INVOKABLE void openPersona(int row);
  // A website page by its link key ("guide", "developer", "terms", "privacy"), in the page viewer.
  Q_INVOKABLE void openLink(const QString& key);

 signals:
  void languageChanged();
  void layoutChanged();

 protected:
  void onReady() override;
  void pageDarkChanged() override;

 private:
  void refreshLanguage();
  void refreshLayout();
  void refreshRows();

  bool isKorean_ = true;
  QVariantMap texts_;
  qreal windowWidth_ = 0;
  QVariantMap layout_;

  LandingStepModel steps_;
  LandingFeatureModel features_;
  LandingPreviewModel previews_;
  LandingPersonaModel personas_;
  LandingLinkModel topLinks_;
  LandingLinkModel footerLinks_;
};

}  // namespace tarvo
