/*
 * Pins how the persona table finds an account: by slug, or by uid and e-mail together. One table
 * is built from an empty configuration, and the rules are mostly rows in lists of cases, where
 * nullptr means that nothing may be found. Slugs and e-mails match in another letter case, uids do
 * not, and a matching uid outranks the e-mail.
 */
#include "core/session/demo_personas.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

std::optional<QString> text(const char* s) { return QString::fromUtf8(s); }

TEST(DemoPersonasTest, LookupsBySlugUidAndEmail) {
  const DemoPersonaTable table = DemoPersonaTable::fromConfig(BackendConfig::fromJson(Json(), QProcessEnvironment()));
  ASSERT_EQ(table.personas().size(), 10);
  EXPECT_EQ(table.personas()[1].slug, "kr-developer");
  EXPECT_EQ(table.personas()[1].displayName, "개발자");
  EXPECT_EQ(table.personas()[1].email, "kr-developer@demo.tarvoplanner.app");

  struct SlugCase {
    std::optional<QString> slug;
    const char* expected;  // nullptr: none
  };
  // Outer spaces and letter case are forgiven, the separator is not: "  KR-Developer  " finds
  // kr-developer, "kr_developer" finds nothing.
  for (const SlugCase& c : std::vector<SlugCase>{{text("  KR-Developer  "), "kr-developer"},
                                                 {text("kr_developer"), nullptr},
                                                 {text(""), nullptr},
                                                 {std::nullopt, nullptr}}) {
    const auto found = table.forSlug(c.slug);
    EXPECT_EQ(found ? found->slug : QString(), c.expected ? QString(c.expected) : QString())
        << c.slug.value_or("(none)").toStdString();
  }

  // The uid must hold at least one upper-case letter, or its lower-case form below would be the
  // same uid and find academic.
  const QString academicUid = table.personas()[2].uid;
  struct AccountCase {
    const char* what;
    std::optional<QString> email;
    std::optional<QString> uid;
    const char* expected;
  };
  const std::vector<AccountCase> accounts = {
      {"e-mail in another letter case", text("ACADEMIC@Demo.TarvoPlanner.app"), std::nullopt, "academic"},
      {"uid in another letter case", std::nullopt, academicUid.toLower(), nullptr},
      {"uid of row 3, e-mail of row 5", text("professional@demo.tarvoplanner.app"), academicUid, "academic"},
      {"nothing given", std::nullopt, std::nullopt, nullptr},
      {"unknown account", text("someone@example.org"), text("u1"), nullptr},
  };
  for (const AccountCase& c : accounts) {
    const auto found = table.forUidOrEmail(c.email, c.uid);
    EXPECT_EQ(found ? found->slug : QString(), c.expected ? QString(c.expected) : QString()) << c.what;
  }
  EXPECT_FALSE(table.isDemoAccount(std::nullopt, std::nullopt));
  // A uid without an e-mail is enough to count as a demo account.
  EXPECT_TRUE(table.isDemoAccount(std::nullopt, table.personas()[9].uid));
}

}  // namespace
}  // namespace tarvo
