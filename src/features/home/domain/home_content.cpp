/*
 * Supplies the home screen's fixed content as constant tables and small functions that choose by
 * language and theme. The tables carry both languages and are built once, so a caller picks the
 * language when reading an entry. homeTexts() instead builds a new map in a single language at
 * each call. It takes the two page titles from the same functions that name the viewer, so card
 * and viewer agree, and both page addresses go through one helper that adds the theme. Nothing
 * here changes after it is built.
 */
#include "features/home/domain/home_content.h"

namespace tarvo {
namespace {

// Reads the value as 0xAARRGGBB and keeps its alpha: 0xFF4338CA becomes alpha 255, red 67, green
// 56, blue 202. The leading FF is therefore required; with 00 in its place the colour would be
// fully transparent.
QColor argb(quint32 value) { return QColor::fromRgba(value); }

// The query is joined to the file name before the website base is applied, so websitePage()
// receives "manual_en.html?theme=dark" as one string. Light is passed explicitly too, rather than
// left to a default of the page.
QUrl sitePage(const BackendConfig& config, const QString& file, bool dark) {
  return config.websitePage(file + QStringLiteral("?theme=") +
                            (dark ? QStringLiteral("dark") : QStringLiteral("light")));
}

}  // namespace

// Entries are filled by position: icon, label, description, route, accent, with Korean before
// English inside each text. Label and description have the same type, as do icon and route, so
// swapping them still compiles. The list order is the tile order.
const QList<HomeNavItem>& homeNavItems() {
  // A function-local static is built on the first call, safely even with several threads, and
  // needs no particular order among global initialisers. Callers get a reference to this one list,
  // so they can keep it without copying.
  static const QList<HomeNavItem> items = {
      {QStringLiteral("grid_view"),
       {QStringLiteral("12주 전체 계획"), QStringLiteral("Tarvo Plan")},
       {QStringLiteral("나의 12주 로드맵"), QStringLiteral("My Tarvo Roadmap")},
       QStringLiteral("/twelve-plan"),
       argb(0xFF4338CA)},
      {QStringLiteral("loop"),
       {QStringLiteral("사이클 설정"), QStringLiteral("Cycle Setup")},
       {QStringLiteral("12+1주 사이클 생성 및 관리"), QStringLiteral("Create & manage 12+1 week cycles")},
       QStringLiteral("/cycle"),
       argb(0xFF0891B2)},
      {QStringLiteral("view_week"),
       {QStringLiteral("오늘의 플래너"), QStringLiteral("The Planner")},
       {QStringLiteral("주간의 로드맵부터 오늘의 행동까지 하나로"),
        QStringLiteral("From weekly roadmap to daily action, all in one")},
       QStringLiteral("/daily"),
       argb(0xFF7C3AED)},
      // The English label and description of this tile are meant this way round.
      {QStringLiteral("bar_chart"),
       {QStringLiteral("성장의 기록"), QStringLiteral("Time Record")},
       {QStringLiteral("시간 통계"), QStringLiteral("Growth Chronicle")},
       QStringLiteral("/stats"),
       argb(0xFF1D4ED8)},
      {QStringLiteral("refresh"),
       {QStringLiteral("전략 주간"), QStringLiteral("Strategy Week")},
       {QStringLiteral("12주 완주를 축하합니다. 이제 다음 성장을 설계할 시간입니다."),
        QStringLiteral("Congrats on finishing 12 weeks. Now, let's design your next growth.")},
       QStringLiteral("/review-week"),
       argb(0xFFBE185D)},
  };
  return items;
}

// The number is stored text and is not derived from the position, so inserting or moving a step
// means renumbering the others by hand. The last step repeats the title and description of the
// strategy week tile above; a change of wording has to be made in both tables.
const QList<HomeStep>& homeSteps() {
  static const QList<HomeStep> steps = {
      {QStringLiteral("1"),
       QStringLiteral("loop"),
       {QStringLiteral("사이클 만들기"), QStringLiteral("Create a Cycle")},
       {QStringLiteral("시작일을 정하고 12+1주 리듬을 엽니다."),
        QStringLiteral("Pick a start date and open a 12+1 week rhythm.")}},
      {QStringLiteral("2"),
       QStringLiteral("grid_view"),
       {QStringLiteral("12주 계획 — 큰 그림 그리기"), QStringLiteral("Tarvo Plan — The Big Picture")},
       {QStringLiteral("목표, 주간 ONE THING, 매일 Focus를 한 장에 배치합니다."),
        QStringLiteral("Map goals, weekly ONE THINGs, and daily focus in one view.")}},
      {QStringLiteral("3"),
       QStringLiteral("view_week"),
       {QStringLiteral("플래너 — 주간 로드맵 & 일간 실행"), QStringLiteral("Planner — Weekly Roadmap & Daily Action")},
       {QStringLiteral("주간 방향을 정하고 하루 타임블록으로 실행합니다."),
        QStringLiteral("Set weekly direction, then execute through daily time blocks.")}},
      {QStringLiteral("4"),
       QStringLiteral("bedtime"),
       {QStringLiteral("수면 기록"), QStringLiteral("Sleep Tracking")},
       {QStringLiteral("휴식 리듬을 기록해 실행 컨디션을 함께 봅니다."),
        QStringLiteral("Track rest so execution has real context.")}},
      {QStringLiteral("5"),
       QStringLiteral("bar_chart"),
       {QStringLiteral("Time Record 확인"), QStringLiteral("Check Time Records")},
       {QStringLiteral("시간 배분을 보고 다음 주의 선택을 조정합니다."),
        QStringLiteral("Review time allocation and adjust next week's choices.")}},
      {QStringLiteral("6"),
       QStringLiteral("refresh"),
       {QStringLiteral("전략 주간"), QStringLiteral("Strategy Week")},
       {QStringLiteral("12주 완주를 축하합니다. 이제 다음 성장을 설계할 시간입니다."),
        QStringLiteral("Congrats on finishing 12 weeks. Now, let's design your next growth.")}},
  };
  return steps;
}

// The English slug comes before the Korean one. Both are plain strings, so exchanging them
// compiles and opens the sample in the other language. Each slug must also exist in the demo
// persona table, since the demo page answers an unknown one with a notice and returns to "/".
const QList<InspirationSample>& inspirationSamples() {
  static const QList<InspirationSample> samples = {
      {QStringLiteral("developer"),
       QStringLiteral("kr-developer"),
       QStringLiteral("code"),
       argb(0xFF0891B2),
       {QStringLiteral("개발자 루틴"), QStringLiteral("Developer Routine")},
       {QStringLiteral("출시 스프린트와 기술 부채를 한 사이클에 정리"),
        QStringLiteral("Launch sprint, refactors, and release work in one cycle")}},
      {QStringLiteral("academic"),
       QStringLiteral("kr-academic"),
       QStringLiteral("school"),
       argb(0xFF7C3AED),
       {QStringLiteral("학업 루틴"), QStringLiteral("Academic Routine")},
       {QStringLiteral("논문, 시험, 미팅을 주간 몰입으로 분해"),
        QStringLiteral("Thesis, exams, and meetings broken into weekly focus")}},
      {QStringLiteral("professional"),
       QStringLiteral("kr-professional"),
       QStringLiteral("work"),
       argb(0xFF1D4ED8),
       {QStringLiteral("직장인 루틴"), QStringLiteral("Professional Routine")},
       {QStringLiteral("분기 KPI를 이번 주 실행 단위로 전환"),
        QStringLiteral("Quarterly KPIs translated into this week's actions")}},
      {QStringLiteral("entrepreneur"),
       QStringLiteral("kr-entrepreneur"),
       QStringLiteral("rocket_launch"),
       argb(0xFFBE185D),
       {QStringLiteral("사업가 루틴"), QStringLiteral("Entrepreneur Routine")},
       {QStringLiteral("매출 목표, 출시, 고객 인터뷰를 동시에 운영"),
        QStringLiteral("Revenue, launch, and customer interviews moving together")}},
      {QStringLiteral("freelancer"),
       QStringLiteral("kr-freelancer"),
       QStringLiteral("draw"),
       argb(0xFF0F766E),
       {QStringLiteral("프리랜서 루틴"), QStringLiteral("Freelancer Routine")},
       {QStringLiteral("납품 일정과 제안 파이프라인을 함께 보호"),
        QStringLiteral("Delivery deadlines and pipeline work protected together")}},
  };
  return samples;
}

// For the developer sample this gives "/demo?persona=kr-developer" in Korean and
// "/demo?persona=developer" in English. The slug is inserted without percent-encoding, which suits
// the letters and hyphens used above; a slug with a space or "&" would have to be encoded first.
QString sampleLocation(const InspirationSample& sample, bool isKorean) {
  return QStringLiteral("/demo?persona=") + (isKorean ? sample.slugKo : sample.slugEn);
}

QUrl manualAddress(const BackendConfig& config, bool isKorean, bool dark) {
  return sitePage(config, isKorean ? QStringLiteral("manual_ko.html") : QStringLiteral("manual_en.html"), dark);
}

// The Korean page has no language suffix here, unlike the manual, so the two file names are
// written out instead of being built from a shared pattern.
QUrl developerAddress(const BackendConfig& config, bool isKorean, bool dark) {
  return sitePage(config, isKorean ? QStringLiteral("developer.html") : QStringLiteral("developer_en.html"), dark);
}

QString manualTitle(bool isKorean) { return isKorean ? QStringLiteral("유저가이드") : QStringLiteral("UserGuide"); }

QString developerTitle(bool isKorean) {
  return isKorean ? QStringLiteral("개발자 페이지") : QStringLiteral("About Developer");
}

// The Korean branch returns before errorMessage is looked at, so a message from the state never
// appears in the Korean interface.
QString syncErrorBannerText(bool isKorean, const std::optional<QString>& errorMessage) {
  if (isKorean)
    return QStringLiteral("클라우드 데이터를 이 기기에 내려받지 못했습니다. 빈 플래너를 열기 전에 다시 동기화하세요.");
  // The fallback replaces only an absent message; one that is present but empty is returned
  // unchanged.
  return errorMessage.value_or(QStringLiteral("Cloud sync needs repair before planner data is safe."));
}

// The map holds one language and the subtitle of the given configuration, so the caller has to
// build it again when either changes. The keys are plain strings that the view looks up at run
// time, so the compiler does not notice a key renamed on one side only.
QVariantMap homeTexts(bool isKorean, const BackendConfig& config) {
  // Takes char pointers because the choice happens at run time, while QStringLiteral accepts only
  // a literal. fromUtf8() relies on the compiler storing these literals as UTF-8; in another
  // encoding the Korean texts would be garbled.
  auto t = [isKorean](const char* ko, const char* en) { return QString::fromUtf8(isKorean ? ko : en); };
  // The map sorts by key, so the order of the entries below has no effect on the screen; only the
  // list under "wayChips" keeps its order. The locale button shows the current language while its
  // tooltip names the other one: in Korean the face is "한" and the tooltip "English".
  return {
      {QStringLiteral("title"), QStringLiteral("Tarvo Planner")},
      {QStringLiteral("searchTooltip"), t("검색", "Search")},
      {QStringLiteral("localeFace"), t("한", "EN")},
      {QStringLiteral("localeTooltip"), t("English", "한국어")},
      {QStringLiteral("heroSubtitle"),
       t("목표를 줄이고, 이번 주의 실행을 선명하게 만드세요.", "Shrink the goal, sharpen the week, and keep moving.")},
      {QStringLiteral("heroChipMethod"), t("12주 몰입 + 1주 전략적 쉼표", "Tarvo Flow + 1w Strategic Break")},
      {QStringLiteral("heroChipSuccesses"), t("연 4번의 성공 경험", "4 Successes per Year")},
      {QStringLiteral("getStarted"), t("시작하기", "Get Started")},
      {QStringLiteral("howItWorks"), t("사용 방법", "How It Works")},
      {QStringLiteral("philosophy"), t("철학 기반", "Philosophy")},
      {QStringLiteral("manualTitle"), manualTitle(isKorean)},
      {QStringLiteral("manualSubtitle"), t("앱 사용 방법 전체 가이드", "Full guide for using the app")},
      {QStringLiteral("developerTitle"), developerTitle(isKorean)},
      {QStringLiteral("developerSubtitle"), config.developerSubtitle.forLanguage(isKorean)},
      {QStringLiteral("inspirationTitle"), t("영감 얻기", "Get Inspired")},
      {QStringLiteral("inspirationLead"), t("막막할 때는 실제 샘플 루틴을 읽기 전용으로 먼저 둘러보세요.",
                                            "When the blank page feels heavy, preview a read-only routine first.")},
      {QStringLiteral("wayTitle"), QStringLiteral("The Tarvo Way")},
      {QStringLiteral("waySubtitle"), t("계획을 짧게, 실행을 선명하게.", "Shorter plans. Clearer execution.")},
      {QStringLiteral("wayText"),
       t("1년을 기다리지 말고, 12주마다 계획하고 실행하고 회고하세요. 네 번의 작은 완주가 한 해의 성장을 만듭니다.",
         "Do not wait a year to learn. Plan, execute, and review every 12 weeks. Four focused "
         "finishes create the year.")},
      {QStringLiteral("wayChips"), QStringList{t("목표 설정", "Set Goals"), t("사이클 실행", "Execute"),
                                               t("회고", "Review"), t("다음 사이클", "Next Cycle")}},
      {QStringLiteral("retry"), t("재시도", "Retry")},
      {QStringLiteral("sampleDialogTitle"), t("샘플 루틴을 열까요?", "Open This Sample Routine?")},
      {QStringLiteral("sampleDialogText"),
       t("현재 계정을 안전하게 로그아웃한 뒤 읽기 전용 샘플로 이동합니다. 기존 서버 데이터는 변경되지 않습니다.",
         "We will safely sign out of the current account, then open a read-only sample. Existing server data will "
         "not be changed.")},
      {QStringLiteral("cancel"), t("취소", "Cancel")},
      {QStringLiteral("signOutAndView"), t("로그아웃 후 보기", "Sign Out & View")},
      {QStringLiteral("accountSettings"), t("계정 설정", "Account Settings")},
      {QStringLiteral("signOut"), t("로그아웃", "Sign out")},
      // The theme menu is English in both languages.
      {QStringLiteral("themeLight"), QStringLiteral("Light")},
      {QStringLiteral("themeDark"), QStringLiteral("Dark")},
      {QStringLiteral("themeAuto"), QStringLiteral("Auto")},
  };
}

}  // namespace tarvo
