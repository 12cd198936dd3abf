#pragma once

#include <QString>
#include <QVariantMap>

namespace tarvo {

// The account settings screen's fixed texts in Korean or English, by key (title, card titles, labels,
// hints, button labels and their busy forms).
QVariantMap accountSettingsTexts(bool isKorean);

// The message for a password change the service refused with `code`.
QString passwordChangeErrorMessage(const QString& code, bool isKorean);

// The message for a Google link the service refused with `code` (its own `message` for codes without a
// text here); empty for a cancelled choice, which shows nothing.
QString linkGoogleErrorMessage(const QString& code, const QString& message, bool isKorean);

// The account page's nickname limit, in grapheme clusters while typing and in UTF-16 units at saving.
inline constexpr int kNicknameMaxLength = 24;

// The number of grapheme clusters (characters as the person sees them) of `text`.
int graphemeCount(const QString& text);
// What the nickname field keeps of an edit from `previous` to `edited`: the edit when it holds at most
// `limit` grapheme clusters; otherwise the previous text when that already had `limit`, else the first
// `limit` clusters of the edit.
QString limitGraphemes(const QString& previous, const QString& edited, int limit = kNicknameMaxLength);

}  // namespace tarvo
