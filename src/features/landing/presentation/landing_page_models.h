#pragma once

// The landing page's tables as list models, in the language and theme of the moment: the cycle steps,
// the feature cards, the preview cards, the demo persona cards and the website links. A change of
// language or theme updates the rows in place.

#include "core/models/value_list_model.h"
#include "platform/backend_config.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QUrl>

namespace tarvo {

class DemoPersonaTable;

struct LandingStepRow {
  Q_GADGET
  Q_PROPERTY(QString icon MEMBER icon)
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(QColor color MEMBER color)
  Q_PROPERTY(QColor fill MEMBER fill)
  Q_PROPERTY(QColor border MEMBER border)
  Q_PROPERTY(bool last MEMBER last)

 public:
  QString icon, label;
  QColor color, fill, border;  // the chip's colour (dark variant in the dark theme), its fill and border
  bool last = false;           // no arrow after it
  bool operator==(const LandingStepRow&) const = default;

  static QList<LandingStepRow> rows(bool korean, bool dark);
};

struct LandingFeatureRow {
  Q_GADGET
  Q_PROPERTY(QString icon MEMBER icon)
  Q_PROPERTY(QColor accent MEMBER accent)
  Q_PROPERTY(QColor tile MEMBER tile)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString text MEMBER text)

 public:
  QString icon;
  QColor accent, tile;
  QString title, text;
  bool operator==(const LandingFeatureRow&) const = default;

  static QList<LandingFeatureRow> rows(bool korean);
};

struct LandingPreviewRow {
  Q_GADGET
  Q_PROPERTY(QString key MEMBER key)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString caption MEMBER caption)
  Q_PROPERTY(QColor accent MEMBER accent)
  Q_PROPERTY(QUrl picture MEMBER picture)

 public:
  QString key, title, caption;
  QColor accent;
  QUrl picture;  // for the theme; empty when the application has no such picture
  bool operator==(const LandingPreviewRow&) const = default;

  static QList<LandingPreviewRow> rows(bool korean, bool dark);
};

struct LandingPersonaRow {
  Q_GADGET
  Q_PROPERTY(QString slug MEMBER slug)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString icon MEMBER icon)
  Q_PROPERTY(QColor accent MEMBER accent)
  Q_PROPERTY(QColor tile MEMBER tile)
  Q_PROPERTY(QString headline MEMBER headline)
  Q_PROPERTY(QString focusLine MEMBER focus)
  Q_PROPERTY(QString buttonLabel MEMBER buttonLabel)
  Q_PROPERTY(QString location MEMBER location)
  Q_PROPERTY(QUrl picture MEMBER picture)

 public:
  QString slug;  // the English persona (the row's key)
  QString name, icon;
  QColor accent, tile;
  QString headline, focus, buttonLabel;
  QString location;  // "/demo?persona=" + the persona opened in the language
  QUrl picture;      // the light picture, blurred, in both themes; empty when there is none
  bool operator==(const LandingPersonaRow&) const = default;

  static QList<LandingPersonaRow> rows(const DemoPersonaTable& table, bool korean);
};

struct LandingLinkRow {
  Q_GADGET
  Q_PROPERTY(QString key MEMBER key)
  Q_PROPERTY(QString label MEMBER label)

 public:
  QString key;  // "guide", "developer", "terms", "privacy"
  QString label;
  bool operator==(const LandingLinkRow&) const = default;
};

class LandingStepModel : public ValueListModel<LandingStepRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  LandingStepModel() : ValueListModel([](const LandingStepRow& r) { return r.icon; }) {}
};

class LandingFeatureModel : public ValueListModel<LandingFeatureRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  LandingFeatureModel() : ValueListModel([](const LandingFeatureRow& r) { return r.icon; }) {}
};

class LandingPreviewModel : public ValueListModel<LandingPreviewRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  LandingPreviewModel() : ValueListModel([](const LandingPreviewRow& r) { return r.key; }) {}
};

class LandingPersonaModel : public ValueListModel<LandingPersonaRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  LandingPersonaModel() : ValueListModel([](const LandingPersonaRow& r) { return r.slug; }) {}
};

class LandingLinkModel : public ValueListModel<LandingLinkRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  LandingLinkModel() : ValueListModel([](const LandingLinkRow& r) { return r.key; }) {}
};

}  // namespace tarvo
