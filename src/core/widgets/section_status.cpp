/*
 * One fixed table, built on first use, holds the symbol, ring width and labels of each status.
 * Lookups scan it for an exact, case-sensitive match and return a copy, and the QML singleton
 * takes its answers from the same rows.
 */
#include "core/widgets/section_status.h"

namespace tarvo {

const QList<SectionStatusInfo>& sectionStatuses() {
  static const QList<SectionStatusInfo> statuses = {
      {QStringLiteral("none"), QString(), 1.0, QStringLiteral("기본"), QStringLiteral("Default")},
      {QStringLiteral("important"), QString(), 2.2, QStringLiteral("중요(두께)"), QStringLiteral("Important")},
      {QStringLiteral("important_done"), QStringLiteral("x"), 2.2, QStringLiteral("중요완료(두꺼운X)"),
       QStringLiteral("Done (Important)")},
      {QStringLiteral("done"), QStringLiteral("x"), 1.0, QStringLiteral("완료"), QStringLiteral("Done")},
      {QStringLiteral("in_progress"), QStringLiteral("/"), 1.0, QStringLiteral("진행중"),
       QStringLiteral("In Progress")},
      {QStringLiteral("canceled"), QStringLiteral("←"), 1.0, QStringLiteral("취소"), QStringLiteral("Cancelled")},
      {QStringLiteral("deferred"), QStringLiteral("→"), 1.0, QStringLiteral("미룸"), QStringLiteral("Deferred")},
  };
  return statuses;
}

SectionStatusInfo sectionStatusInfo(const QString& status) {
  for (const SectionStatusInfo& info : sectionStatuses()) {
    if (info.status == status) return info;
  }
  // The first row doubles as the fallback, so "none" has to stay first. An unknown "abc" gets its
  // empty symbol, 1.0 ring and default labels but keeps "abc" as its status.
  SectionStatusInfo fallback = sectionStatuses().first();
  fallback.status = status;
  return fallback;
}

QStringList SectionStatusCatalog::statuses() const {
  QStringList out;
  for (const SectionStatusInfo& info : sectionStatuses()) out << info.status;
  return out;
}

}  // namespace tarvo
