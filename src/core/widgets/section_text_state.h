#pragma once

// The rules of SectionTextItem, the inline text field of the planner pages' sections.
//
// SectionTextItem.qml feeds it (usage there): init() once, edited() on every user edit, submitted() on
// Enter of a one-line field, focusLost() one frame after the field lost focus, outsideText() whenever the
// stored text given to the item changes, removed() when the item goes away. It answers with two signals:
// saveRequested(trimmed text) for the page's save, and applyText(text, caret) to put outside text into
// the field. An input method's preedit (Korean syllables being composed) counts as the composing range.
//
// Rules: a save happens only when the trimmed text differs from the text last saved or taken from
// outside. Outside text is applied at once only while the field has no focus and nothing is being
// composed; otherwise it waits until the field loses focus and is dropped when the user has edited the
// text meanwhile (the user's text is saved instead).

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <optional>

namespace tarvo {

class SectionTextState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool dirty READ dirty NOTIFY stateChanged)
  Q_PROPERTY(QString lastSaved READ lastSaved NOTIFY stateChanged)
  Q_PROPERTY(bool hasPendingOutsideText READ hasPendingOutsideText NOTIFY stateChanged)

 public:
  explicit SectionTextState(QObject* parent = nullptr);

  bool dirty() const { return dirty_; }
  QString lastSaved() const { return lastSaved_; }
  bool hasPendingOutsideText() const { return pendingOutside_.has_value(); }
  std::optional<QString> pendingOutsideText() const { return pendingOutside_; }

  // The stored text the item starts with.
  Q_INVOKABLE void init(const QString& text);
  // The user changed the field's text.
  Q_INVOKABLE void edited();
  // Enter in a one-line field.
  Q_INVOKABLE void submitted(const QString& fieldText);
  // The field lost focus (called one frame later, while the item still exists). `caret` is the field's
  // cursor position, -1 when it has no valid selection.
  Q_INVOKABLE void focusLost(const QString& fieldText, int caret);
  // The stored text given to the item changed (also when it is the same as the field's).
  Q_INVOKABLE void outsideText(const QString& text, bool hasFocus, bool composing, const QString& fieldText, int caret);
  // The item is going away.
  Q_INVOKABLE void removed(const QString& fieldText);

 signals:
  void saveRequested(const QString& text);
  // Put `text` into the field with a collapsed caret at `caret` and no composition.
  void applyText(const QString& text, int caret);
  void stateChanged();

 private:
  bool trySave(const QString& trimmed);
  void apply(const QString& text, const QString& fieldText, int caret);

  QString lastSaved_;
  QString lastOutside_;
  bool dirty_ = false;
  std::optional<QString> pendingOutside_;
};

}  // namespace tarvo
