/*
 * Turns the persona table into one row per role, for a list that can switch between English and
 * Korean. Rows are built from the personas without the "kr-" prefix, each looking up its Korean
 * counterpart by slug; the model keeps its own table and rebuilds the rows from it on a language
 * change.
 */
#include "core/models/demo_persona_list_model.h"

#include <QProcessEnvironment>

namespace tarvo {
namespace {

const QString kKoreanPrefix = QStringLiteral("kr-");

}  // namespace

QList<DemoPersonaRow> DemoPersonaRow::rowsFor(const DemoPersonaTable& table, bool korean) {
  QList<DemoPersonaRow> rows;
  for (const DemoPersonaInfo& english : table.personas()) {
    if (english.slug.startsWith(kKoreanPrefix)) continue;
    const std::optional<DemoPersonaInfo> koreanPersona = table.forSlug(kKoreanPrefix + english.slug);
    DemoPersonaRow row;
    row.slug = english.slug;
    // A role without a Korean persona falls back to its English name and slug, even on a Korean
    // page.
    if (korean && koreanPersona) {
      row.name = koreanPersona->displayName;
      row.buttonName = koreanPersona->displayName;
      row.openSlug = koreanPersona->slug;
    } else {
      row.name = english.displayName;
      // Section -1 is the text after the last space; a name without a space is used whole.
      row.buttonName = english.displayName.section(QLatin1Char(' '), -1);
      row.openSlug = english.slug;
    }
    row.location = QStringLiteral("/demo?persona=") + row.openSlug;
    rows << row;
  }
  return rows;
}

DemoPersonaListModel::DemoPersonaListModel(QObject* parent)
    // The list shows slugs and names only, which every deployment shares (its accounts do not matter).
    : DemoPersonaListModel(DemoPersonaTable::fromConfig(BackendConfig::fromJson(Json(), QProcessEnvironment())),
                           parent) {}

DemoPersonaListModel::DemoPersonaListModel(const DemoPersonaTable& table, QObject* parent)
    : ValueListModel<DemoPersonaRow>([](const DemoPersonaRow& row) { return row.slug; }, parent), table_(table) {
  setItems(DemoPersonaRow::rowsFor(table_, korean_));
}

void DemoPersonaListModel::setKorean(bool korean) {
  if (korean == korean_) return;
  korean_ = korean;
  setItems(DemoPersonaRow::rowsFor(table_, korean_));
  emit koreanChanged();
}

}  // namespace tarvo
