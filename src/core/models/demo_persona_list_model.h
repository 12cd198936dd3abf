#pragma once

#include "core/models/value_list_model.h"
#include "core/session/demo_personas.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace tarvo {

// One demo role as the persona lists show it (the landing page's cards, the home screen's samples):
// the role's English persona and its Korean variant ("kr-" + slug), named and opened in the page's
// language.
struct DemoPersonaRow {
  Q_GADGET
  Q_PROPERTY(QString slug MEMBER slug)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString buttonName MEMBER buttonName)
  Q_PROPERTY(QString openSlug MEMBER openSlug)
  Q_PROPERTY(QString location MEMBER location)

 public:
  QString slug;        // the English persona's slug, "developer"
  QString name;        // Korean: the Korean persona's name; English: the English persona's name
  QString buttonName;  // Korean: the Korean name; English: the last word of the English name ("Developer")
  QString openSlug;    // the persona opened: "kr-developer" in Korean, "developer" in English
  QString location;    // "/demo?persona=" + openSlug

  bool operator==(const DemoPersonaRow&) const = default;

  // The rows of the table's roles (its personas without "kr-"), in table order.
  static QList<DemoPersonaRow> rowsFor(const DemoPersonaTable& table, bool korean);
};

// The demo roles as a list model; the page's language comes from QML:
//   DemoPersonaListModel { korean: Shell.isKorean }
// A change of language updates every row in place (no reset): keys are the English slugs.
class DemoPersonaListModel : public ValueListModel<DemoPersonaRow> {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool korean READ korean WRITE setKorean NOTIFY koreanChanged)

 public:
  explicit DemoPersonaListModel(QObject* parent = nullptr);
  // The rows of another table (tests, other deployments).
  DemoPersonaListModel(const DemoPersonaTable& table, QObject* parent = nullptr);

  bool korean() const { return korean_; }
  void setKorean(bool korean);

 signals:
  void koreanChanged();

 private:
  DemoPersonaTable table_;
  bool korean_ = false;
};

}  // namespace tarvo
