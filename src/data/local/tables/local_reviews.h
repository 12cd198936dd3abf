#pragma once

#include "data/local/tables/table_records.h"

namespace tarvo {

// Table "local_reviews": one cycle review as JSON text; the row "__settings__" holds the user settings.
struct LocalReviews {
  static constexpr TableId table = TableId::LocalReviews;
  static const TableInfo& info() { return tableInfo(table); }
};

// One row of local_reviews, as read.
struct LocalReview {
  static constexpr TableId table = TableId::LocalReviews;
  static constexpr const char* kName = "LocalReview";

  QString id;
  QString cycleKey;
  QString data;
  QString updatedAt;

  template <typename Self, typename F>
  static void visit(Self& s, F&& f) {
    f(s.id);
    f(s.cycleKey);
    f(s.data);
    f(s.updatedAt);
  }
  friend bool operator==(const LocalReview&, const LocalReview&) = default;
  QString toString() const { return recordText(*this); }
  Json toJson() const { return recordJson(*this); }
};

// The columns that one write to local_reviews sets; absent fields are left out of the statement.
struct LocalReviewsCompanion {
  static constexpr TableId table = TableId::LocalReviews;
  static constexpr const char* kName = "LocalReviewsCompanion";

  Value<QString> id;
  Value<QString> cycleKey;
  Value<QString> data;
  Value<QString> updatedAt;

  // A new row: every required column given, the optional ones absent until set.
  static LocalReviewsCompanion insert(QString id, QString cycleKey, QString updatedAt) {
    LocalReviewsCompanion c;
    c.id = std::move(id);
    c.cycleKey = std::move(cycleKey);
    c.updatedAt = std::move(updatedAt);
    return c;
  }

  template <typename Self, typename F>
  static void visit(Self& s, F&& f) {
    f(s.id);
    f(s.cycleKey);
    f(s.data);
    f(s.updatedAt);
  }
  friend bool operator==(const LocalReviewsCompanion&, const LocalReviewsCompanion&) = default;
  QString toString() const { return changeSetText(*this); }
};

}  // namespace tarvo
