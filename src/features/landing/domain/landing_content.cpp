/*
 * Holds the landing page's wording and card tables in Korean and English, and turns picture and
 * page names into addresses. The card tables keep both languages side by side, so the reader picks
 * one through LandingText::get, while landingTexts() and landingSiteLink() take the language as an
 * argument and return finished strings. Pictures are referred to by short names such as "weekly":
 * the preview table and the persona cards share them, and landingPictureFileName() turns them into
 * file names for both picture functions.
 */
#include "features/landing/domain/landing_content.h"

#include <QFile>

namespace tarvo {
namespace {

// Reads the number as 0xAARRGGBB, so the leading FF in the tables means opaque. fromRgba keeps
// that alpha, whereas constructing a QColor directly from the number would ignore it.
QColor argb(quint32 value) { return QColor::fromRgba(value); }
// The literals contain Korean, so they must be decoded as UTF-8; a Latin-1 conversion would garble
// them.
QString s(const char* text) { return QString::fromUtf8(text); }
// Korean comes first, as in LandingText; swapped arguments would still compile and show the wrong
// language.
LandingText t(const char* ko, const char* en) { return {s(ko), s(en)}; }

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. landingStepChipColor() recognises these steps by their exact colour: a colour changed
// here needs a matching case there, or the dark theme shows it unaltered.
const QList<LandingStep>& landingSteps() {
  static const QList<LandingStep> steps = {
      {s("flag"), t("목표 설정", "Set Goals"), argb(0xFF818CF8)},
      {s("calendar_today"), t("사이클 실행", "Cycle Execution"), argb(0xFF00BFA5)},
      {s("refresh"), t("전략 주간", "Strategy Week"), argb(0xFFCF6679)},
      {s("trending_up"), t("다음 사이클", "Next Cycle"), argb(0xFF4F46E5)},
  };
  return steps;
}

// The entries are filled by position: icon, accent, title, text. The line breaks inside the texts
// are fixed and do not depend on the card's width.
const QList<LandingFeature>& landingFeatures() {
  static const QList<LandingFeature> features = {
      {s("loop"), argb(0xFF00BFA5), t("12주 사이클 설계", "12-Week Cycle Planning"),
       t("연간 목표를 이번 12주 안에\n실행 가능한 계획으로 줄입니다.",
         "Turn long-term goals into one focused\n12-week execution cycle.")},
      {s("view_week"), argb(0xFF4F46E5), t("주간 · 일간 실행", "Weekly & Daily Execution"),
       t("매주 방향을 잡고,\n매일 타임블록으로 실행합니다.",
         "Set your weekly direction and execute\neach day with time blocks.")},
      {s("refresh"), argb(0xFFCF6679), t("다음 도약을 위한 설계", "Strategy Week: Design the Next Leap"),
       t("지난 12주를 복기하고,\n다음 승리를 위한 최적의 전략을 수립합니다.",
         "Review the last 12 weeks and build\nthe best strategy for your next win.")},
  };
  return features;
}

// The first field is a picture name, not an icon. landingPicture() makes "plan_light.png" or
// "plan_dark.png" of "plan", so a new entry needs both files in the resources; without them its
// address is empty.
const QList<LandingPreview>& landingPreviews() {
  static const QList<LandingPreview> previews = {
      {s("plan"), t("12주 전체 계획", "Tarvo Plan"),
       t("12주의 큰 그림을 한눈에 조망하세요", "See the big picture of your 12 weeks"), argb(0xFF818CF8)},
      {s("weekly"), t("주간 플래너", "Weekly Planner"), t("이번 주의 몰입을 설계하세요", "Design this week's focus"),
       argb(0xFF4F46E5)},
      {s("stats"), t("성장의 기록", "Growth Chronicle"),
       t("시간 통계로 나의 성장을 확인하세요", "Track your growth through time stats"), argb(0xFF00ACC1)},
      {s("review"),
       t("전략 주간: 12주 완주를 축하하며, 다음 성장을 설계하는 시간",
         "Strategy Week: celebrate 12 weeks and design your next growth"),
       t("다음 승리를 위한 최적의 전략을 수립하세요", "Build the best strategy for your next win"), argb(0xFFCF6679)},
  };
  return previews;
}

// The fourth field names a preview picture, and several cards may share one, as developer and
// freelancer do with "weekly". landingPersonaCardWidth() divides a wide row by five, the number of
// cards here, so adding or removing a card calls for a change there too.
const QList<LandingPersonaCard>& landingPersonaCards() {
  static const QList<LandingPersonaCard> cards = {
      {s("developer"), s("code"), argb(0xFF0891B2), s("weekly"),
       t("출시 스프린트를 끝까지 밀어붙이세요", "Ship the launch sprint without losing the thread"),
       t("사이드 프로젝트 스프린트, 데스크톱 앱의 Firebase 동기화, 앱 출시 스프린트",
         "Side-project sprint, Firebase sync for a desktop app, app launch sprint")},
      {s("academic"), s("school"), argb(0xFF7C3AED), s("plan"),
       t("논문과 시험을 한 리듬 안에 정리하세요", "Balance thesis work, exams, and meetings in one cycle"),
       t("논문 개요, 문헌 리뷰, 어학 시험과 지도교수 미팅",
         "Thesis outline, literature review, exams, supervisor meetings")},
      {s("professional"), s("business_center"), argb(0xFF1D4ED8), s("stats"),
       t("분기 KPI를 주간 실행으로 바꾸세요", "Turn quarterly KPIs into weekly execution"),
       t("분기 KPI, 리더십 업데이트, 이해관계자 미팅", "Quarterly KPIs, leadership updates, stakeholder meetings")},
      {s("entrepreneur"), s("rocket_launch"), argb(0xFFBE185D), s("review"),
       t("매출 목표와 출시 퍼널을 동시에 굴리세요", "Run revenue goals and launch funnels together"),
       t("매출 목표, 제품 출시, 고객 인터뷰와 퍼널 최적화",
         "Revenue targets, product launch, interviews, funnel work")},
      {s("freelancer"), s("draw"), argb(0xFF0F766E), s("weekly"),
       t("납품과 영업 파이프라인을 같이 지키세요", "Protect delivery time while growing the pipeline"),
       t("클라이언트 납품, 제안 파이프라인, 포트폴리오 제작",
         "Client delivery, proposals, admin, portfolio production")},
  };
  return cards;
}

QString landingPictureFileName(const QString& name, bool dark) {
  return name + (dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png"));
}

QUrl landingPicture(const QString& name, bool dark) {
  const QString path = QString::fromLatin1(kLandingPictureFolder) + landingPictureFileName(name, dark);
  // QFile wants the ":/" form of a resource path and a QUrl the "qrc:/" form. The path is
  // therefore checked first and prefixed afterwards: ":/tarvo/previews/weekly_dark.png" becomes
  // "qrc:/tarvo/previews/weekly_dark.png".
  if (!QFile::exists(path)) return {};
  return QUrl(QStringLiteral("qrc") + path);
}

QUrl landingBlurredPicture(const QString& name) {
  // Only the light file is checked, since the blurred background uses it in both themes.
  if (landingPicture(name, false).isEmpty()) return {};
  // Qt takes "landingblur" as the image provider's name and passes the rest, for example
  // "plan_light.png", to it as the id.
  return QUrl(QStringLiteral("image://landingblur/") + landingPictureFileName(name, false));
}

// The file name is chosen by language and the theme is added as a query before websitePage() gets
// it: Terms in English and dark gives "terms_en.html?theme=dark".
LandingSiteLink landingSiteLink(const BackendConfig& config, LandingSitePage page, bool korean, bool dark) {
  struct Entry {
    LandingText label;
    LandingText title;
    LandingText file;
  };
  // The rows must stay in the order of LandingSitePage, because the enum value is the index: Terms
  // is 2 and takes the third row. A new page needs its row at the same position, as the lookup has
  // no range check.
  static const Entry entries[] = {
      {t("유저가이드", "UserGuide"), t("유저가이드", "UserGuide"), t("manual_ko.html", "manual_en.html")},
      {t("개발자", "Developer"), t("개발자", "Developer"), t("developer.html", "developer_en.html")},
      {t("이용약관", "Terms"), t("이용약관", "Terms of Service"), t("terms_ko.html", "terms_en.html")},
      {t("개인정보처리방침", "Privacy"), t("개인정보처리방침", "Privacy Policy"),
       t("privacy_ko.html", "privacy_en.html")},
  };
  const Entry& entry = entries[int(page)];
  return {entry.label.get(korean), entry.title.get(korean),
          config.websitePage(entry.file.get(korean) + QStringLiteral("?theme=") +
                             (dark ? QStringLiteral("dark") : QStringLiteral("light")))};
}

// `compact` affects only the features and previews headlines, which get a line break for narrow
// windows; every other text depends on the language alone. The keys are the names by which the
// page looks the texts up, so they are the same in both languages.
QVariantMap landingTexts(bool korean, bool compact) {
  auto pick = [korean](const char* ko, const char* en) { return korean ? s(ko) : s(en); };
  QVariantMap m;
  m[s("title")] = s("Tarvo Planner");
  // Shows the language in use, not the one a switch would lead to.
  m[s("localeFace")] = korean ? s("한") : s("EN");
  m[s("login")] = pick("로그인", "Login");
  m[s("getStarted")] = pick("시작하기", "Get Started");
  // The theme menu is English in both languages.
  m[s("theme")] = s("Theme");
  m[s("themeLight")] = s("Light");
  m[s("themeDark")] = s("Dark");
  m[s("themeAuto")] = s("Auto");

  m[s("heroBadge")] = pick("나의 첫 12주를 오늘 설계하세요", "Design your first cycle today");
  m[s("heroHeadline")] = pick("1년을 12주로 사는 법", "Live a year in just 12 weeks");
  m[s("heroBody")] = pick(
      "연간 계획의 막막함을 12주의 실행 리듬으로 바꾸세요. 목표 설정, 주간 실행, 회고, 다음 사이클까지 한 흐름으로 "
      "이어집니다.",
      "Replace vague annual goals with a focused 12-week rhythm: set the goal, execute each week, review what "
      "changed, and carry the signal into the next cycle.");
  m[s("heroCta")] = pick("나의 첫 12주 설계하기", "Design Your First Cycle");
  m[s("mockupCaption")] = pick("주간 실행 보드", "Weekly execution board");

  m[s("philosophyLabel")] = pick("12주의 철학", "The 12-Week Philosophy");
  m[s("philosophyHeadline")] = pick("왜 연간 계획은 항상 실패할까요?\n'1년'은 인간이 몰입하기엔 너무 긴 시간입니다.",
                                    "Why do annual plans always fail?\nA year is too long for humans to stay focused.");
  // The line breaks and bullets are part of one string, so the whole passage is a single text. The
  // 84 days in the Korean version are 12 weeks of 7 days.
  m[s("philosophyBody")] = pick(
      "남들이 1년을 보낼 때, 당신은 4번의 성공을 거둡니다.\n\n지루한 365일 대신, 가슴 뛰는 84일의 리듬.\n당신의 "
      "시간을 예술로 만드는 가장 정밀한 시스템.\n\n• 12주 몰입 + 1주 전략적 쉼표 = 1사이클\n• 연 4번의 확실한 성공 "
      "경험으로 도약\n• 계획 → 실행 → 회고의 완전한 루프",
      "While others spend a year, you achieve four successes.\n\nInstead of 365 tedious days, the rhythm of total "
      "immersion.\nThe most precise system to turn your time into art.\n\n• Tarvo Flow + 1w Strategic Break = 1 "
      "Cycle\n• Leap forward with 4 guaranteed successes per year\n• A complete loop of Plan → Execute → Review");
  // The sum behind the formula is 4 × (12 + 1) = 52 weeks.
  m[s("formula")] = pick("1년 = 4 × (12주 몰입 + 1주 전략)", "1 Year = 4 × (Tarvo Flow + 1w Strategy)");

  m[s("featuresLabel")] = pick("해결책", "The How");
  // Both variants carry the same words; only the break differs, so an edit to one belongs in the
  // other as well.
  m[s("featuresHeadline")] = compact ? pick("실행에만 몰입하는\n12주 루틴", "A 12-week routine\nbuilt for execution.")
                                     : pick("실행에만 몰입하는 12주 루틴", "A 12-week routine built for execution.");
  m[s("previewsLabel")] = pick("이렇게 달라집니다", "See the Difference");
  m[s("previewsHeadline")] = compact
                                 ? pick("12주의 여정,\n한눈에 설계하세요", "Design Your 12-Week\nJourney at a Glance")
                                 : pick("12주의 여정, 한눈에 설계하세요", "Design Your 12-Week Journey at a Glance");

  m[s("personasLabel")] = pick("증명", "The Proof");
  m[s("personasHeadline")] =
      pick("당신의 상황에 맞는 12주 루틴을 확인해보세요", "See the 12-week routine in your own context");
  m[s("personasBody")] =
      pick("읽기 전용 샘플로 실제 데이터 흐름을 먼저 확인하고, 내 플래너는 안전하게 따로 설계하세요.",
           "Preview real planning flows in read-only mode, then create your own planner safely.");
  return m;
}

}  // namespace tarvo
