/*
 * Decides when a field's text is saved and when stored text may replace it. lastSaved_ is the
 * baseline for saving, lastOutside_ filters out repeated outside text, and pendingOutside_ holds
 * what arrived during focus or composition until focusLost() settles it. init() sets both
 * baselines, so it comes before the other calls.
 */
#include "core/widgets/section_text_state.h"

#include <algorithm>

namespace tarvo {

SectionTextState::SectionTextState(QObject* parent) : QObject(parent) {}

void SectionTextState::init(const QString& text) {
  lastSaved_ = text;
  lastOutside_ = text;
  dirty_ = false;
  pendingOutside_.reset();
  emit stateChanged();
}

void SectionTextState::edited() {
  dirty_ = true;
  emit stateChanged();
}

bool SectionTextState::trySave(const QString& trimmed) {
  if (trimmed == lastSaved_) return false;
  // The baseline moves before saveRequested goes out, so losing focus right after Enter finds no
  // difference and does not save twice.
  lastSaved_ = trimmed;
  dirty_ = false;
  emit stateChanged();
  emit saveRequested(trimmed);
  return true;
}

void SectionTextState::submitted(const QString& fieldText) { trySave(fieldText.trimmed()); }

void SectionTextState::focusLost(const QString& fieldText, int caret) {
  // The user's edit wins over text that arrived meanwhile: it is saved, the outside text dropped.
  const bool userEdited = dirty_;
  // A save clears dirty_, which is why the flag is read beforehand.
  trySave(fieldText.trimmed());
  if (!userEdited && pendingOutside_ && *pendingOutside_ != fieldText) apply(*pendingOutside_, fieldText, caret);
  pendingOutside_.reset();
  emit stateChanged();
}

void SectionTextState::outsideText(const QString& text, bool hasFocus, bool composing, const QString& fieldText,
                                   int caret) {
  if (text == lastOutside_) return;
  lastOutside_ = text;
  if (!hasFocus && !composing) {
    apply(text, fieldText, caret);
    return;
  }
  pendingOutside_ = text;
  emit stateChanged();
}

void SectionTextState::apply(const QString& text, const QString& fieldText, int caret) {
  if (fieldText != text) {
    // A caret of -1 goes to the end; others are kept within the new text, so caret 10 in a
    // three-character text becomes 3.
    const int place = caret < 0 ? int(text.size()) : std::clamp(caret, 0, int(text.size()));
    emit applyText(text, place);
  }
  lastSaved_ = text;
  dirty_ = false;
  emit stateChanged();
}

void SectionTextState::removed(const QString& fieldText) {
  const QString trimmed = fieldText.trimmed();
  if (dirty_ || trimmed != lastSaved_) trySave(trimmed);
}

}  // namespace tarvo
