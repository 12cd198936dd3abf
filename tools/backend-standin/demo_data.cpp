/*
 * Builds the demo users and, for one user at a time, twelve weeks of planner documents, each
 * paired with the path it is stored under. The role tables feed demoPersonas, which joins them
 * with the configured account ids; demoDocuments takes one such persona and finds its role again
 * by slug. Variation between days comes from a hash of slug, date and purpose, so the same inputs
 * in the same time zone give the same documents. Days before today also get results such as habit
 * ticks, sleep and reflections, while today and later days hold plans only. No clock is read here:
 * the caller passes in today and the seeding time.
 */
#include "demo_data.h"

#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"

#include <QCryptographicHash>
#include <QTime>

#include <vector>

namespace tarvo::standin {

namespace {

// One recurring block of a role's day. Times are minutes, with the start counted from local
// midnight: 9 * 60 with a duration of 120 is a block from 09:00 to 11:00.
struct BlockTemplate {
  const char* title;
  // Written unchanged into the block document. The tables use six values: impact_direct,
  // impact_indirect, growth, life, relationship and dream.
  const char* category;
  int startMinutes;
  int durationMinutes;
  // Also copied as it is; the tables use 1 to 7.
  int priority;
};

// What a role's twelve weeks are made of. Texts are UTF-8.
struct RoleProfile {
  // Goes to the cycle that contains today; an earlier cycle gets previousGoal instead.
  const char* goal;
  const char* previousGoal;
  // Order matters: in the current cycle the first entry is shown as done and the rest as open.
  std::vector<const char*> goalTodos;
  // The position gives the id, so the first text becomes habit_1 in the cycles. The first habit is
  // ticked on every past day. Each habit reads its own bit of a 32-bit number, so a list must stay
  // at 32 entries or fewer.
  std::vector<const char*> habits;
  // The first two entries appear on every weekday and the others come and go, so put the role's
  // core work first. The list need not be in time order.
  std::vector<BlockTemplate> weekday;
  std::vector<BlockTemplate> weekend;
  // One text per week, oldest week first. Each role has twelve, which matches the twelve weeks; a
  // shorter list would start over, and an empty one would divide by zero.
  std::vector<const char*> oneThings;
  // Three neighbouring entries are shown per week, so fewer than three would repeat a text within
  // one week.
  std::vector<const char*> subgoals;
  std::vector<const char*> focuses;
  // Three neighbouring entries are shown per day, wrapping at the end of the list.
  std::vector<const char*> actions;
  // This list and the next two each supply one text for an evening reflection, and none of them
  // may be empty.
  std::vector<const char*> wins;
  std::vector<const char*> thanks;
  std::vector<const char*> affirmations;
  // Read by fixed index from 0 to 8 with no size check, so each role needs exactly this layout of
  // nine. The last entry holds several actions in one string, separated by line breaks.
  std::vector<const char*> reviewAnswers;  // six answers, then impressions, next goal, next actions
};

// ---- English roles ----------------------------------------------------------------------------------

const RoleProfile kDeveloper = {
    "Ship the offline-first sync engine to production",
    "Pay down the test debt of the billing service",
    {"Design the conflict rules", "Beta with 50 users", "Public launch"},
    {"Morning run", "Read 20 pages", "No screens after 23:00"},
    {{"Deep work: sync engine", "impact_direct", 9 * 60, 120, 1},
     {"Code review", "impact_indirect", 11 * 60 + 15, 45, 3},
     {"Team stand-up", "impact_indirect", 13 * 60, 30, 4},
     {"Pair programming", "impact_direct", 14 * 60, 90, 2},
     {"Write design notes", "growth", 16 * 60, 60, 3},
     {"Morning run", "life", 7 * 60, 45, 5},
     {"Dinner with family", "relationship", 19 * 60, 60, 4},
     {"Side project: home automation", "dream", 21 * 60, 60, 6}},
    {{"Long run by the river", "life", 8 * 60, 90, 4},
     {"Open-source contributions", "growth", 10 * 60 + 30, 120, 5},
     {"Board games with friends", "relationship", 18 * 60, 150, 5}},
    {"Finish the conflict-resolution spike", "Ship the local store migration", "Get the sync protocol reviewed",
     "Load test with 10k blocks", "Invite the first beta testers", "Fix the top five beta bugs",
     "Write the offline mode docs", "Cut the release candidate", "Monitor the rollout", "Run the retrospective",
     "Plan the next cycle", "Close the launch checklist"},
    {"Keep PRs under 300 lines", "Two deep-work blocks a day", "Answer beta feedback within a day",
     "Automate the release notes", "Pair once a week with a junior"},
    {"Sync engine: merge rules", "Review the schema change", "Profile the startup path", "Write the migration test",
     "Fix flaky CI job", "Beta feedback triage"},
    {"Reply to design review comments", "Update the roadmap board", "Book the load-test machine",
     "Prepare demo for Friday", "1:1 with the team lead", "Clean up feature flags"},
    {"Merged the conflict resolver without regressions", "Found the startup bottleneck in ten minutes",
     "Beta tester said the app finally feels instant", "Kept both deep-work blocks free of meetings"},
    {"A patient reviewer", "A quiet morning at the desk", "Dinner my partner cooked", "A helpful answer on the forum"},
    {"I ship small and often.", "I protect my deep work.", "I can learn anything this system needs."},
    {"Shipping the sync engine to the first beta users.", "Documentation fell behind; I wrote it last.",
     "Most weeks; meetings broke the streak twice.", "Too many reactive blocks in the afternoons.",
     "Stop checking chat during deep work.", "Small releases beat big plans.",
     "A good cycle: the hardest part is behind me.", "Scale the sync engine to teams",
     "Two deep-work blocks daily\nWeekly load test\nShip every Friday"}};

// Thesis writing (09:00 to 11:30) and the lecture (13:00 to 14:30) come first in the weekday list
// and so appear every weekday. The twelve weekly texts run from outline to submission, with the
// last one landing in the current week.
const RoleProfile kAcademic = {
    "Submit the thesis chapter on urban heat islands",
    "Pass the qualifying exam",
    {"Finish the literature review", "Run the field measurements", "Draft and submit"},
    {"Write 500 words", "Walk to campus", "Lights out by 24:00"},
    {{"Thesis writing", "impact_direct", 9 * 60, 150, 1},
     {"Lecture: spatial statistics", "growth", 13 * 60, 90, 3},
     {"Lab meeting", "impact_indirect", 15 * 60, 60, 4},
     {"Data analysis in R", "impact_direct", 16 * 60 + 15, 90, 2},
     {"Teaching assistant hours", "impact_indirect", 11 * 60 + 45, 60, 5},
     {"Gym", "life", 18 * 60, 60, 5},
     {"Call home", "relationship", 20 * 60, 30, 4},
     {"Reading for fun", "dream", 22 * 60, 45, 7}},
    {{"Field measurements downtown", "impact_direct", 10 * 60, 180, 2},
     {"Brunch with the cohort", "relationship", 12 * 60 + 30, 90, 5},
     {"Weekly review and planning", "growth", 17 * 60, 60, 3}},
    {"Outline the chapter", "Finish the reading list", "Clean the sensor data", "Write the methods section",
     "Run the regression models", "Draft the results", "Make the figures", "Get feedback from my advisor",
     "Revise the discussion", "Proofread everything", "Format for submission", "Submit the chapter"},
    {"Write before checking e-mail", "Two pages of notes per paper", "Back up data every Friday",
     "Ask one question in every seminar", "Sleep at least seven hours"},
    {"Methods section draft", "Regression diagnostics", "Advisor meeting prep", "Figure 3 redesign",
     "Reading: heat island review", "Clean sensor logs"},
    {"Email the lab manager", "Return library books", "Grade problem set 4", "Book the field van",
     "Renew the software license", "Update the reference manager"},
    {"Wrote 1,200 words before lunch", "The model finally converged", "My advisor liked the outline",
     "Students understood the confidence intervals"},
    {"My advisor's quick reply", "A sunny walk to campus", "Coffee from a labmate", "A quiet library corner"},
    {"I make progress every day, even when it is small.", "My questions are worth asking.", "I finish what I start."},
    {"The measurements are done and clean.", "The writing schedule slipped in week 7 because of exams.",
     "Eight of twelve weeks; conference travel broke the rhythm.", "Mornings for writing worked; evenings did not.",
     "Stop reading papers at midnight.", "Done is better than perfect for a draft.",
     "Tiring but the chapter exists now.", "Publish the chapter as a paper",
     "500 words a day\nAdvisor meeting every other week\nSubmit to the journal by week 10"}};

// The two blocks kept every weekday join without a gap: planning starts at 8 * 60 + 30 = 510 and
// lasts 30 minutes, and launch planning starts at 540.
const RoleProfile kProfessional = {
    "Lead the quarterly product launch without overtime",
    "Get promoted to senior manager",
    {"Align the launch plan", "Hire two engineers", "Launch on schedule"},
    {"Plan the day at 8:30", "Lunch away from the desk", "Stretch before bed"},
    {{"Plan the day", "impact_indirect", 8 * 60 + 30, 30, 2},
     {"Launch planning", "impact_direct", 9 * 60, 90, 1},
     {"Stakeholder meeting", "impact_indirect", 11 * 60, 60, 3},
     {"Lunch walk", "life", 12 * 60 + 15, 45, 6},
     {"Hiring interviews", "impact_direct", 14 * 60, 60, 2},
     {"Budget review", "impact_indirect", 15 * 60 + 30, 60, 4},
     {"Online course: leadership", "growth", 20 * 60, 60, 5},
     {"Evening with friends", "relationship", 19 * 60, 90, 5}},
    {{"Yoga class", "life", 9 * 60, 60, 4},
     {"Family lunch", "relationship", 12 * 60, 120, 3},
     {"Write the weekly memo", "impact_indirect", 17 * 60, 45, 4}},
    {"Agree on the launch scope", "Publish the hiring plan", "Close the budget", "Run the design review",
     "Fill the first open role", "Dry-run the launch", "Train the support team", "Finalise marketing assets",
     "Fill the second open role", "Launch week", "Collect launch metrics", "Hand over to operations"},
    {"No meetings before 10 on Tuesdays", "Decide within a day", "Leave by 18:30", "Weekly 1:1s on time",
     "One learning hour a week"},
    {"Launch checklist", "Interview candidates", "Budget sign-off", "Design review", "Support training",
     "Metrics dashboard"},
    {"Send the launch update", "Confirm the venue", "Review job descriptions", "Approve the expense report",
     "Prepare board slides", "Book the team dinner"},
    {"The launch plan was approved in one meeting", "Made an offer to a great candidate",
     "Left the office at 18:15 all week", "Resolved the budget conflict calmly"},
    {"A team that speaks up", "My partner's support", "An early train home", "A mentor's honest feedback"},
    {"I lead with clarity.", "My time is a choice.", "I can say no kindly."},
    {"Launched on the planned date.", "Hiring took two weeks longer than planned.",
     "Consistently, except during budget season.", "Too many status meetings; I cut half of them.",
     "Stop answering mail after dinner.", "Clear decisions save more time than long hours.",
     "Proud of the team and of going home on time.", "Scale the team to eight people",
     "Hiring pipeline every week\nDelegate two recurring meetings\nQuarterly offsite"}};

// Holds the earliest block of all roles, at 05:30. The user settings written in demoDocuments show
// the day from hour 5, so a block before 05:00 would lie outside that range.
const RoleProfile kEntrepreneur = {
    "Reach 100 paying customers for the bakery subscription",
    "Validate the subscription idea",
    {"Fix the delivery logistics", "Launch the referral offer", "Reach 100 subscribers"},
    {"Bake test batch", "Check the numbers", "Read before sleep"},
    {{"Early bake", "impact_direct", 5 * 60 + 30, 150, 2},
     {"Deliveries", "impact_direct", 8 * 60 + 15, 120, 1},
     {"Customer calls", "impact_direct", 10 * 60 + 30, 60, 2},
     {"Bookkeeping", "impact_indirect", 14 * 60, 60, 4},
     {"Marketing content", "impact_indirect", 15 * 60 + 15, 90, 3},
     {"Supplier meeting", "impact_indirect", 13 * 60, 45, 5},
     {"Nap", "life", 12 * 60, 45, 6},
     {"Founder meetup", "relationship", 19 * 60, 90, 5}},
    {{"Farmers' market stall", "impact_direct", 7 * 60, 300, 1},
     {"Recipe experiments", "dream", 14 * 60, 120, 4},
     {"Time with kids", "relationship", 17 * 60, 120, 2}},
    {"Map the delivery routes", "Sign the new flour supplier", "Launch the referral offer", "Redesign the box",
     "Reach 50 subscribers", "Hire a part-time baker", "Automate invoices", "Seasonal menu", "Reach 80 subscribers",
     "Local press feature", "Reach 100 subscribers", "Plan the second location"},
    {"Deliveries before 10:00", "Reply to every customer the same day", "Weekly cash check", "One new recipe a week",
     "Saturday off once a month"},
    {"Route optimisation", "Referral flyer", "Supplier contract", "Cash-flow sheet", "Customer survey", "Box redesign"},
    {"Order packaging", "Post on social media", "Call the accountant", "Fix the oven thermostat",
     "Update the website menu", "Thank-you notes to first customers"},
    {"Three new subscribers from referrals", "Deliveries done by 9:40", "Customers loved the rye loaf",
     "Cash flow positive this month"},
    {"Loyal early customers", "My spouse handling the kids' morning", "A fair supplier", "Warm bread at dawn"},
    {"I build something people love.", "Small steps compound.", "I can ask for help."},
    {"Passed 100 subscribers in week 11.", "Bookkeeping piled up in the busy weeks.",
     "Most weeks; the oven breakdown cost one.", "Too little sleep in delivery weeks.",
     "Batch the admin into one afternoon.", "Customers forgive delays if I tell them early.",
     "Exhausting and wonderful.", "Open a second pickup point",
     "Hire a driver\nWeekly admin afternoon\nTwo new products"}};

// Its last weekday block ends at 23:00, the latest end in any role and still within the visible
// end hour of 24.
const RoleProfile kFreelancer = {
    "Book three retainer clients for illustration work",
    "Build the portfolio site",
    {"Refresh the portfolio", "Pitch twenty studios", "Sign three retainers"},
    {"Sketch 30 minutes", "Stretch", "Invoice on Fridays"},
    {{"Client illustration", "impact_direct", 10 * 60, 180, 1},
     {"Pitch e-mails", "impact_direct", 14 * 60, 60, 2},
     {"Portfolio update", "impact_indirect", 15 * 60 + 15, 90, 3},
     {"Sketching practice", "growth", 8 * 60 + 30, 45, 4},
     {"Admin and invoices", "impact_indirect", 17 * 60, 45, 5},
     {"Climbing gym", "life", 19 * 60, 90, 5},
     {"Call with a friend", "relationship", 21 * 60, 45, 6},
     {"Personal comic", "dream", 22 * 60, 60, 6}},
    {{"Museum sketching", "growth", 11 * 60, 120, 4},
     {"Hike", "life", 9 * 60, 180, 3},
     {"Personal comic", "dream", 15 * 60, 120, 5}},
    {"New portfolio homepage", "Pitch five studios", "Finish the book cover", "Pitch five more studios", "Price sheet",
     "First retainer call", "Sign the first retainer", "Case study write-up", "Second retainer",
     "Portfolio print edition", "Third retainer", "Plan a workshop"},
    {"Send two pitches a day", "Invoice within 24 hours", "Post work-in-progress weekly",
     "Keep one day a week client-free", "Track hours honestly"},
    {"Book cover colouring", "Pitch to the game studio", "Character sheet", "Portfolio case study", "Storyboard frames",
     "Retainer proposal"},
    {"Send invoice #42", "Back up artwork", "Reply to the publisher", "Order new brushes", "Update rates page",
     "Schedule social posts"},
    {"The publisher approved the cover first try", "Signed my first retainer", "Sketched every morning this week",
     "A studio asked for my rate card"},
    {"Clients who pay on time", "My climbing partner", "Morning light in the studio", "A kind review"},
    {"My work has value.", "I show up for my craft.", "Rest is part of the work."},
    {"Three retainers signed.", "The personal comic stalled in busy weeks.",
     "Ten of twelve; client crunches broke two.", "Admin crept into prime drawing hours.",
     "Protect the morning sketching hour.", "Asking for the rate I want works.", "Stable income at last.",
     "Launch an online workshop", "Workshop outline by week 4\nTwo pitches a day\nOne client-free day weekly"}};

// ---- Korean roles -----------------------------------------------------------------------------------

const RoleProfile kKrDeveloper = {
    "오프라인 우선 동기화 엔진을 정식 출시하기",
    "결제 서비스 테스트 부채 줄이기",
    {"충돌 규칙 설계", "사용자 50명 베타", "정식 출시"},
    {"아침 달리기", "책 20쪽 읽기", "23시 이후 화면 끄기"},
    {{"딥워크: 동기화 엔진", "impact_direct", 9 * 60, 120, 1},
     {"코드 리뷰", "impact_indirect", 11 * 60 + 15, 45, 3},
     {"팀 스탠드업", "impact_indirect", 13 * 60, 30, 4},
     {"페어 프로그래밍", "impact_direct", 14 * 60, 90, 2},
     {"설계 문서 작성", "growth", 16 * 60, 60, 3},
     {"아침 달리기", "life", 7 * 60, 45, 5},
     {"가족과 저녁", "relationship", 19 * 60, 60, 4},
     {"사이드 프로젝트: 스마트홈", "dream", 21 * 60, 60, 6}},
    {{"한강 장거리 달리기", "life", 8 * 60, 90, 4},
     {"오픈소스 기여", "growth", 10 * 60 + 30, 120, 5},
     {"친구들과 보드게임", "relationship", 18 * 60, 150, 5}},
    {"충돌 해결 스파이크 마무리", "로컬 저장소 마이그레이션 배포", "동기화 프로토콜 리뷰 받기",
     "블록 1만 개 부하 테스트", "첫 베타 테스터 초대", "베타 버그 상위 5개 수정", "오프라인 모드 문서 작성",
     "릴리스 후보 만들기", "배포 모니터링", "회고 진행", "다음 사이클 계획", "출시 체크리스트 완료"},
    {"PR은 300줄 이하로", "하루 딥워크 두 번", "베타 피드백 하루 안에 답하기", "릴리스 노트 자동화",
     "주 1회 주니어와 페어"},
    {"동기화 엔진: 병합 규칙", "스키마 변경 리뷰", "시작 경로 프로파일링", "마이그레이션 테스트 작성",
     "불안정한 CI 잡 수정", "베타 피드백 분류"},
    {"설계 리뷰 코멘트 답장", "로드맵 보드 업데이트", "부하 테스트 장비 예약", "금요일 데모 준비", "팀장과 1:1",
     "기능 플래그 정리"},
    {"회귀 없이 충돌 해결기 병합", "시작 병목을 10분 만에 찾음", "베타 테스터가 앱이 즉각적이라고 함",
     "딥워크 두 번을 회의 없이 지킴"},
    {"꼼꼼한 리뷰어", "책상 앞의 조용한 아침", "배우자가 차려 준 저녁", "포럼의 친절한 답변"},
    {"나는 작게 자주 배포한다.", "나는 딥워크를 지킨다.", "나는 필요한 것은 무엇이든 배울 수 있다."},
    {"첫 베타 사용자에게 동기화 엔진을 배포했다.", "문서화가 밀려 마지막에 몰아서 썼다.",
     "대부분의 주에 지켰지만 회의 때문에 두 번 끊겼다.", "오후에 대응성 업무가 너무 많았다.",
     "딥워크 중 메신저 확인을 그만두고 싶다.", "작은 릴리스가 큰 계획보다 낫다.",
     "좋은 사이클이었다. 가장 어려운 부분은 지나갔다.", "팀 단위로 동기화 엔진 확장하기",
     "매일 딥워크 두 번\n매주 부하 테스트\n매주 금요일 배포"}};

// Start times, durations, categories, priorities and their order equal those of kAcademic; only
// the texts differ. The resulting weeks still differ, because the slug is part of the hash that
// selects the blocks.
const RoleProfile kKrAcademic = {
    "도시 열섬 연구 논문 한 장 제출하기",
    "자격시험 통과하기",
    {"선행 연구 정리", "현장 측정", "초고 작성 및 제출"},
    {"500자 쓰기", "걸어서 등교", "자정 전 소등"},
    {{"논문 집필", "impact_direct", 9 * 60, 150, 1},
     {"강의: 공간 통계", "growth", 13 * 60, 90, 3},
     {"연구실 미팅", "impact_indirect", 15 * 60, 60, 4},
     {"R로 데이터 분석", "impact_direct", 16 * 60 + 15, 90, 2},
     {"조교 업무", "impact_indirect", 11 * 60 + 45, 60, 5},
     {"헬스장", "life", 18 * 60, 60, 5},
     {"집에 전화", "relationship", 20 * 60, 30, 4},
     {"취미 독서", "dream", 22 * 60, 45, 7}},
    {{"도심 현장 측정", "impact_direct", 10 * 60, 180, 2},
     {"동기들과 브런치", "relationship", 12 * 60 + 30, 90, 5},
     {"주간 리뷰와 계획", "growth", 17 * 60, 60, 3}},
    {"장 개요 잡기", "읽기 목록 끝내기", "센서 데이터 정리", "연구 방법 절 쓰기", "회귀 모형 돌리기", "결과 초안",
     "그림 만들기", "지도교수 피드백 받기", "논의 절 수정", "전체 교정", "제출 양식 맞추기", "논문 장 제출"},
    {"이메일 전에 글쓰기", "논문마다 노트 두 쪽", "금요일마다 데이터 백업", "세미나마다 질문 하나", "7시간 이상 자기"},
    {"연구 방법 초안", "회귀 진단", "지도교수 미팅 준비", "그림 3 다시 그리기", "열섬 리뷰 논문 읽기",
     "센서 로그 정리"},
    {"연구실 매니저에게 메일", "도서관 책 반납", "과제 4 채점", "현장 차량 예약", "소프트웨어 라이선스 갱신",
     "참고문헌 관리 정리"},
    {"점심 전에 1,200자 씀", "모형이 드디어 수렴함", "지도교수가 개요를 좋아함", "학생들이 신뢰구간을 이해함"},
    {"지도교수의 빠른 답장", "햇살 좋은 등굣길", "연구실 동료가 준 커피", "조용한 도서관 자리"},
    {"작아도 매일 나아간다.", "내 질문은 물어볼 가치가 있다.", "시작한 일은 끝낸다."},
    {"측정을 마치고 데이터를 정리했다.", "7주차에 시험 때문에 글쓰기 일정이 밀렸다.",
     "12주 중 8주. 학회 출장으로 리듬이 깨졌다.", "오전 글쓰기는 효과가 있었고 저녁은 아니었다.",
     "자정에 논문 읽는 습관을 끊고 싶다.", "초고는 완벽보다 완성이 낫다.", "힘들었지만 이제 한 장이 존재한다.",
     "이 장을 학술지 논문으로 내기", "하루 500자\n격주 지도교수 미팅\n10주차까지 투고"}};

// Uses the same timetable as kProfessional. Some of these strings go to Json directly and others
// through u8(), so the literals must be UTF-8 in the compiled program for both routes to agree.
const RoleProfile kKrProfessional = {
    "야근 없이 분기 제품 출시 이끌기",
    "수석 매니저로 승진하기",
    {"출시 계획 합의", "엔지니어 두 명 채용", "일정대로 출시"},
    {"8시 반 하루 계획", "책상 밖에서 점심", "자기 전 스트레칭"},
    {{"하루 계획", "impact_indirect", 8 * 60 + 30, 30, 2},
     {"출시 기획", "impact_direct", 9 * 60, 90, 1},
     {"이해관계자 회의", "impact_indirect", 11 * 60, 60, 3},
     {"점심 산책", "life", 12 * 60 + 15, 45, 6},
     {"채용 면접", "impact_direct", 14 * 60, 60, 2},
     {"예산 검토", "impact_indirect", 15 * 60 + 30, 60, 4},
     {"온라인 강의: 리더십", "growth", 20 * 60, 60, 5},
     {"친구들과 저녁", "relationship", 19 * 60, 90, 5}},
    {{"요가 수업", "life", 9 * 60, 60, 4},
     {"가족 점심", "relationship", 12 * 60, 120, 3},
     {"주간 메모 작성", "impact_indirect", 17 * 60, 45, 4}},
    {"출시 범위 합의", "채용 계획 공유", "예산 확정", "디자인 리뷰", "첫 번째 채용 완료", "출시 리허설",
     "고객지원팀 교육", "마케팅 자료 확정", "두 번째 채용 완료", "출시 주간", "출시 지표 수집", "운영팀 인계"},
    {"화요일 10시 전 회의 없음", "하루 안에 결정", "18시 반 퇴근", "주간 1:1 제시간에", "주 1시간 학습"},
    {"출시 체크리스트", "후보자 면접", "예산 승인", "디자인 리뷰", "지원팀 교육", "지표 대시보드"},
    {"출시 업데이트 발송", "장소 확정", "채용 공고 검토", "경비 보고서 승인", "이사회 슬라이드 준비", "팀 회식 예약"},
    {"출시 계획이 회의 한 번에 승인됨", "좋은 후보에게 제안함", "일주일 내내 18시 15분 퇴근",
     "예산 갈등을 차분히 해결"},
    {"의견을 말하는 팀", "배우자의 응원", "이른 퇴근 열차", "멘토의 솔직한 피드백"},
    {"나는 명확하게 이끈다.", "내 시간은 내가 선택한다.", "나는 친절하게 거절할 수 있다."},
    {"계획한 날짜에 출시했다.", "채용이 계획보다 2주 늦었다.", "예산 시즌을 빼면 꾸준했다.",
     "현황 회의가 너무 많아 절반으로 줄였다.", "저녁 식사 후 메일 답장을 그만두고 싶다.",
     "명확한 결정이 긴 근무보다 시간을 아낀다.", "팀이 자랑스럽고 제시간에 퇴근해서 뿌듯하다.", "팀을 8명으로 키우기",
     "매주 채용 파이프라인\n반복 회의 두 개 위임\n분기 워크숍"}};

// Uses the timetable of kEntrepreneur, including the longest block in the tables: the weekend
// market stall of 300 minutes, from 07:00 to 12:00.
const RoleProfile kKrEntrepreneur = {
    "빵 구독 서비스 유료 고객 100명 달성하기",
    "구독 아이디어 검증하기",
    {"배송 동선 정리", "추천 혜택 출시", "구독자 100명"},
    {"테스트 반죽 굽기", "숫자 확인", "자기 전 독서"},
    {{"새벽 굽기", "impact_direct", 5 * 60 + 30, 150, 2},
     {"배송", "impact_direct", 8 * 60 + 15, 120, 1},
     {"고객 통화", "impact_direct", 10 * 60 + 30, 60, 2},
     {"장부 정리", "impact_indirect", 14 * 60, 60, 4},
     {"마케팅 콘텐츠", "impact_indirect", 15 * 60 + 15, 90, 3},
     {"거래처 미팅", "impact_indirect", 13 * 60, 45, 5},
     {"낮잠", "life", 12 * 60, 45, 6},
     {"창업자 모임", "relationship", 19 * 60, 90, 5}},
    {{"주말 장터 판매", "impact_direct", 7 * 60, 300, 1},
     {"레시피 실험", "dream", 14 * 60, 120, 4},
     {"아이들과 시간", "relationship", 17 * 60, 120, 2}},
    {"배송 경로 지도 만들기", "새 밀가루 거래처 계약", "추천 혜택 출시", "상자 디자인 변경", "구독자 50명",
     "파트타임 제빵사 채용", "청구서 자동화", "계절 메뉴", "구독자 80명", "지역 언론 소개", "구독자 100명",
     "2호점 계획"},
    {"10시 전 배송 완료", "고객 문의 당일 답변", "주간 현금 점검", "주 1회 새 레시피", "한 달에 한 번 토요일 휴무"},
    {"경로 최적화", "추천 전단지", "거래처 계약", "현금 흐름표", "고객 설문", "상자 디자인"},
    {"포장재 주문", "SNS 게시", "세무사 통화", "오븐 온도조절기 수리", "웹사이트 메뉴 업데이트", "첫 고객 감사 카드"},
    {"추천으로 신규 구독 3명", "9시 40분에 배송 완료", "고객들이 호밀빵을 좋아함", "이번 달 현금 흐름 흑자"},
    {"충성스러운 초기 고객", "아침에 아이들을 챙겨 준 배우자", "정직한 거래처", "새벽의 따뜻한 빵"},
    {"나는 사람들이 사랑하는 것을 만든다.", "작은 걸음이 쌓인다.", "나는 도움을 청할 수 있다."},
    {"11주차에 구독자 100명을 넘었다.", "바쁜 주에 장부 정리가 쌓였다.", "대부분 지켰고 오븐 고장으로 한 주를 놓쳤다.",
     "배송 주간에는 잠이 너무 부족했다.", "행정 업무를 오후 한 번에 몰아서 하고 싶다.",
     "미리 알리면 고객은 지연을 이해해 준다.", "지치지만 멋진 시간이었다.", "두 번째 픽업 장소 열기",
     "배송 기사 채용\n주간 행정 오후\n신제품 두 개"}};

// Uses the timetable of kFreelancer. The weekend list puts the 11:00 museum visit before the 09:00
// hike, so when both are kept the museum gets block number 1 and the hike number 2: numbers follow
// list order, not time.
const RoleProfile kKrFreelancer = {
    "일러스트 정기 계약 고객 세 곳 확보하기",
    "포트폴리오 사이트 만들기",
    {"포트폴리오 개편", "스튜디오 스무 곳 제안", "정기 계약 세 건"},
    {"30분 스케치", "스트레칭", "금요일 청구서"},
    {{"고객 일러스트 작업", "impact_direct", 10 * 60, 180, 1},
     {"제안 메일", "impact_direct", 14 * 60, 60, 2},
     {"포트폴리오 업데이트", "impact_indirect", 15 * 60 + 15, 90, 3},
     {"스케치 연습", "growth", 8 * 60 + 30, 45, 4},
     {"행정과 청구서", "impact_indirect", 17 * 60, 45, 5},
     {"클라이밍", "life", 19 * 60, 90, 5},
     {"친구와 통화", "relationship", 21 * 60, 45, 6},
     {"개인 만화", "dream", 22 * 60, 60, 6}},
    {{"미술관 스케치", "growth", 11 * 60, 120, 4},
     {"등산", "life", 9 * 60, 180, 3},
     {"개인 만화", "dream", 15 * 60, 120, 5}},
    {"포트폴리오 첫 화면 개편", "스튜디오 다섯 곳 제안", "책 표지 완성", "스튜디오 다섯 곳 추가 제안", "단가표 만들기",
     "첫 정기 계약 통화", "첫 정기 계약 체결", "사례 연구 정리", "두 번째 정기 계약", "포트폴리오 인쇄판",
     "세 번째 정기 계약", "워크숍 기획"},
    {"하루 제안 두 건", "24시간 안에 청구", "매주 작업 과정 공유", "주 1일 고객 작업 없음", "작업 시간 정직하게 기록"},
    {"책 표지 채색", "게임 스튜디오 제안", "캐릭터 시트", "포트폴리오 사례", "스토리보드 컷", "정기 계약 제안서"},
    {"청구서 42번 발송", "작품 백업", "출판사 답장", "새 붓 주문", "단가 페이지 업데이트", "SNS 예약 게시"},
    {"출판사가 표지를 한 번에 승인", "첫 정기 계약 체결", "이번 주 매일 아침 스케치", "스튜디오가 단가표를 요청"},
    {"제때 입금하는 고객", "클라이밍 파트너", "작업실의 아침 햇살", "따뜻한 후기"},
    {"내 작업은 가치가 있다.", "나는 내 일에 꾸준히 나타난다.", "쉼도 일의 일부다."},
    {"정기 계약 세 건을 맺었다.", "바쁜 주에는 개인 만화가 멈췄다.", "12주 중 10주. 마감 때문에 두 번 끊겼다.",
     "행정 업무가 그림 그리기 좋은 시간을 차지했다.", "아침 스케치 시간을 지키고 싶다.",
     "원하는 단가를 요청하면 통한다.", "드디어 수입이 안정됐다.", "온라인 워크숍 열기",
     "4주차까지 워크숍 개요\n하루 제안 두 건\n주 1일 고객 작업 없음"}};

// Ties a slug to its role texts. The profile pointer refers to one of the constants above and owns
// nothing. The language of the texts follows from that pointer; the korean flag is only passed on
// to the persona.
struct PersonaSeed {
  const char* slug;
  const char* displayName;
  const RoleProfile* profile;
  bool korean;
};

// The row order is the order in which demoPersonas returns the personas. A slug must equal the one
// in the account settings for a persona to receive its uid, and since it also enters the hash,
// renaming it changes that persona's generated choices.
const PersonaSeed kPersonaSeeds[] = {
    {"developer", "The Developer", &kDeveloper, false},
    {"kr-developer", "개발자", &kKrDeveloper, true},
    {"academic", "The Academic", &kAcademic, false},
    {"kr-academic", "대학생", &kKrAcademic, true},
    {"professional", "The Professional", &kProfessional, false},
    {"kr-professional", "직장인", &kKrProfessional, true},
    {"entrepreneur", "The Entrepreneur", &kEntrepreneur, false},
    {"kr-entrepreneur", "사업가", &kKrEntrepreneur, true},
    {"freelancer", "The Freelancer", &kFreelancer, false},
    {"kr-freelancer", "프리랜서", &kKrFreelancer, true},
};

// Looks up the role by a linear search. The reference points to a constant of this program and
// stays valid until exit.
const RoleProfile& profileOf(const QString& slug) {
  for (const auto& seed : kPersonaSeeds) {
    if (slug == QLatin1String(seed.slug)) return *seed.profile;
  }
  // An unknown slug gets the developer texts rather than an error.
  return kDeveloper;
}

// The tables hold Korean as UTF-8 bytes; a Latin-1 conversion would turn each byte into a separate
// character.
QString u8(const char* text) { return QString::fromUtf8(text); }

// A number that depends only on the persona, the day and what it is used for.
quint32 pick(const QString& slug, const QDate& day, const char* salt) {
  // MD5 serves only to spread the values here. Its result is the same in every run and on every
  // machine, unlike qHash with a per-process seed. The hashed text looks like
  // "academic|2025-03-10|sub"; the salt lets one day have unrelated numbers for sleep, blocks and
  // so on.
  const QByteArray digest = QCryptographicHash::hash(
      (slug + QLatin1Char('|') + day.toString(Qt::ISODate) + QLatin1Char('|') + QLatin1String(salt)).toUtf8(),
      QCryptographicHash::Md5);
  // Takes the first four bytes, highest first: 01 02 03 04 gives 0x01020304. The quint8 casts
  // matter because char can be signed, and a byte such as 0xFF would otherwise widen to 0xFFFFFFFF
  // and flood the other bits.
  return (quint32(quint8(digest[0])) << 24) | (quint32(quint8(digest[1])) << 16) | (quint32(quint8(digest[2])) << 8) |
         quint32(quint8(digest[3]));
}

// Maps a number from pick to an entry. The result is a reference into the list, so the list must
// outlive it.
template <typename T>
const T& choose(const std::vector<T>& list, quint32 n) {
  // Needs a non-empty list, since the remainder by zero is undefined. With six entries, n = 8
  // selects index 2.
  return list[n % list.size()];
}

// The row shape shared by the week's one thing, the subgoals, the day's focus and the actions.
// Callers that pass no status get an open row.
Json item(const QString& text, const char* status = "none") { return {{"text", toStd(text)}, {"status", status}}; }

QString hhmm(int minutes) {
  // The remainder of a negative number is negative in C++, so a day is added and the remainder
  // taken again. For -90, which means 90 minutes before midnight, this gives 1350, or 22:30.
  minutes = ((minutes % 1440) + 1440) % 1440;
  // Both parts are padded to two digits, so 75 minutes becomes "01:15".
  return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The start of the cycle of today by the planner's week count (it restarts every 1 January).
QDate cycleStartOfToday(const QDate& today) {
  const QDate monday = mondayOf(today);
  // Negative when the Monday still belongs to the old year: for 1 January 2025 the Monday is 30
  // December 2024 and the result is -2.
  const qint64 days = QDate(today.year(), 1, 1).daysTo(monday);
  const qint64 weeks = days / 7;  // truncated toward zero
  // Position of the week within its cycle of 13 weeks, from 0 to 12. The truncation above keeps
  // those early January days in week 0; rounding down would give -1, hence 12 here, and move the
  // start back by 84 days.
  const qint64 g = ((weeks % 13) + 13) % 13;
  // For 12 March 2025 the Monday is 10 March, 68 days after 1 January. That is 9 whole weeks, so
  // the cycle starts 63 days earlier, on 6 January.
  return monday.addDays(-7 * g);
}

// Cycle dates are written as local time, whereas block times and stamps use UTC. startOfDay
// returns the first moment that exists on the day, which matters in zones where a clock change
// skips midnight.
QString localMidnight(const QDate& day) { return toIsoLocal(day.startOfDay()); }

}  // namespace

// Returns a persona for every row of the seed table, even when the settings hold no account for
// it; such a persona keeps the default uid and email.
QList<DemoPersona> demoPersonas(const BackendConfig& config) {
  QList<DemoPersona> personas;
  for (const auto& seed : kPersonaSeeds) {
    DemoPersona p;
    p.slug = QLatin1String(seed.slug);
    p.displayName = u8(seed.displayName);
    p.korean = seed.korean;
    // The search does not stop at a match, so if two accounts share a slug, the later one wins.
    for (const DemoAccountSetting& account : config.demoAccounts) {
      if (account.slug == p.slug) {
        p.uid = account.uid;
        p.email = account.email;
      }
    }
    personas << p;
  }
  return personas;
}

// The pointer leads into the caller's list. It must not be used after that list is changed or
// destroyed, so do not pass a temporary list. An unknown slug gives nullptr, which the caller has
// to check.
const DemoPersona* findPersona(const QList<DemoPersona>& personas, const QString& slug) {
  for (const DemoPersona& p : personas) {
    if (p.slug == slug) return &p;
  }
  return nullptr;
}

// Returns the user document first, then the cycles with their reviews, then week by week the sleep
// and block documents followed by that week's template. The persona needs its uid, because every
// path begins with it. Nothing is stored here; the list is only returned.
QList<DemoDocument> demoDocuments(const DemoPersona& persona, const QDate& today, const QDateTime& seededAt) {
  const RoleProfile& role = profileOf(persona.slug);
  // One seeding time is shared by all documents, so their update stamps are equal. It does not
  // influence which texts or blocks are chosen.
  const QString stamp = toIsoUtc(seededAt);
  const QString root = QStringLiteral("users/") + persona.uid;
  const QDate thisMonday = mondayOf(today);
  // Eleven weeks back plus the current week makes twelve.
  const QDate firstMonday = thisMonday.addDays(-7 * 11);
  // The range runs to the end of the current week, so it normally includes days after today.
  const QDate lastDay = thisMonday.addDays(6);
  QList<DemoDocument> docs;

  // The account is dated three days before the first seeded week, at 09:00 local time, so that it
  // is older than the days it contains. The visible hours of 5 to 24 cover every block in the role
  // tables.
  docs << DemoDocument{root,
                       Json{{"uid", toStd(persona.uid)},
                            {"email", toStd(persona.email)},
                            {"createdAt", toStd(toIsoUtc(firstMonday.addDays(-3).startOfDay().addSecs(9 * 3600)))},
                            {"updatedAt", toStd(stamp)},
                            {"seedVersion", 1},
                            {"totalCyclesCreated", 0},
                            {"settings", {{"visibleStartHour", 5}, {"visibleEndHour", 24}}},
                            {"displayName", toStd(persona.displayName)}}};

  // Cycles: the cycle of today and the ones before it that the twelve weeks reach into.
  QList<QDate> cycleStarts;
  // A cycle has 91 days, so its last day is start + 90, and the loop goes on while that day
  // reaches the first week. In week 10 of the current cycle the previous one ended 71 days before
  // this Monday and is included, as the first week begins 77 days before. In week 11 it ended 78
  // days before and is left out. Today's own cycle always passes, so the list is never empty.
  // Prepending keeps the oldest first.
  for (QDate start = cycleStartOfToday(today); start.addDays(90) >= firstMonday; start = start.addDays(-91)) {
    cycleStarts.prepend(start);
  }
  QStringList habitIds;
  // Ids are built once from the position, so a habit has the same id in every cycle document.
  for (int i = 0; i < int(role.habits.size()); ++i) habitIds << QStringLiteral("habit_%1").arg(i + 1);
  for (const QDate& start : cycleStarts) {
    // The list is in ascending order, so the last start is that of today's cycle.
    const bool current = start == cycleStarts.last();
    const int index = PlannerDateUtils::cycleIndexForStart(start);
    Json todos = Json::array();
    for (int i = 0; i < int(role.goalTodos.size()); ++i) {
      todos.push_back({{"id", toStd(QStringLiteral("todo_%1").arg(i + 1))},
                       {"text", role.goalTodos[i]},
                       {"done", !current || i == 0}});
    }
    Json habits = Json::array();
    for (int i = 0; i < int(role.habits.size()); ++i)
      habits.push_back({{"id", toStd(habitIds[i])}, {"text", role.habits[i]}});
    const QString id = QStringLiteral("cycle_%1").arg(index);
    // The end date is the last day itself, start + 90, not the first day of the next cycle.
    docs << DemoDocument{root + QStringLiteral("/cycles/") + id,
                         Json{{"cycleId", toStd(id)},
                              {"title", toStd(QStringLiteral("Cycle %1").arg(index))},
                              {"cycleIndex", index},
                              {"startDate", toStd(localMidnight(start))},
                              {"endDate", toStd(localMidnight(start.addDays(90)))},
                              {"status", current ? "active" : "planned"},
                              {"goal", current ? role.goal : role.previousGoal},
                              {"goalTodos", todos},
                              {"habitItems", habits},
                              {"createdAt", toStd(stamp)},
                              {"updatedAt", toStd(stamp)}}};
    // The review of a cycle whose strategy week has begun.
    const QDate strategyWeek = start.addDays(84);
    // The last of the 13 weeks begins 84 days after the start. The current cycle is left out even
    // when it has reached that week.
    if (!current && strategyWeek <= today) {
      Json achievement = Json::array();
      // One percentage for each of the 13 weeks, hashed from that week's first day. The remainder
      // is taken before the multiplication, so the values are 40 to 100 in steps of ten: a
      // remainder of 3 gives 70.
      for (int w = 0; w < 13; ++w)
        achievement.push_back(int(40 + pick(persona.slug, start.addDays(7 * w), "achv") % 7 * 10));
      Json reflections = Json::array();
      // The first six answers form a list in fixed order; entries 6, 7 and 8 go into fields of
      // their own below.
      for (int i = 0; i < 6; ++i) reflections.push_back(role.reviewAnswers[i]);
      // The review is filed under the key of the cycle's first day, not under the cycle id.
      const QString key = weekKey(start);
      docs << DemoDocument{root + QStringLiteral("/reviews/") + key, Json{{"weeklyAchievement", achievement},
                                                                          {"reflections", reflections},
                                                                          {"overallAchievement", role.reviewAnswers[6]},
                                                                          {"nextCycleGoal", role.reviewAnswers[7]},
                                                                          {"nextCycleActions", role.reviewAnswers[8]},
                                                                          {"cycleKey", toStd(key)},
                                                                          {"updatedAt", toStd(stamp)}}};
    }
  }

  // Twelve weeks of templates, blocks and sleep.
  for (int week = 0; week < 12; ++week) {
    // Week 0 is the oldest and week 11 is the current one.
    const QDate monday = firstMonday.addDays(7 * week);
    const QString key = weekKey(monday);
    // This object collects the whole week: the day loop adds keys named after the day number, such
    // as day_3_todo, and the finished object is appended after that loop.
    Json tpl = {{"weekKey", toStd(key)}, {"createdAt", toStd(stamp)}, {"updatedAt", toStd(stamp)}};
    // Chosen by week number rather than by hash, so that the texts follow the role's story in
    // order. The value is a list even though it holds a single row.
    tpl["dontForget"] = Json::array({item(u8(role.oneThings[week % role.oneThings.size()]))});
    Json subgoals = Json::array();
    // Adding i to one hashed number gives neighbouring entries instead of three separate picks
    // that could coincide. With five subgoals and a number whose remainder is 4, the entries are
    // 4, 0 and 1.
    for (int i = 0; i < 3; ++i)
      subgoals.push_back(item(u8(choose(role.subgoals, pick(persona.slug, monday, "sub") + i))));
    tpl["plan_subgoals"] = subgoals;
    // One row per habit for the whole week. The day loop adds a key for each ticked day, so these
    // rows must exist before it starts.
    Json habitRows = Json::array();
    for (int h = 0; h < int(role.habits.size()); ++h)
      habitRows.push_back({{"text", role.habits[h]}, {"status", "none"}});

    for (int d = 1; d <= 7; ++d) {
      const QDate day = monday.addDays(d - 1);
      if (day > lastDay) break;
      // Today itself does not count as past, so it has a focus, actions and blocks but no results
      // yet.
      const bool past = day < today;
      const QString w = QString::number(d);
      tpl[toStd(QStringLiteral("day_") + w + QStringLiteral("_event"))] =
          Json::array({item(u8(choose(role.focuses, pick(persona.slug, day, "focus"))))});
      Json actions = Json::array();
      // This one number selects the texts and also decides which of them are done.
      const quint32 a = pick(persona.slug, day, "actions");
      // Each day has six rows: three with text and three left empty.
      for (int i = 0; i < 6; ++i) {
        if (i < 3) {
          // The first action is marked important and is always finished on a past day. The next
          // two are done unless the shifted number divides by three. For a = 6 on a past day, row
          // 1 tests 3 % 3 = 0 and stays open, while row 2 tests 1 % 3 = 1 and is done.
          const char* status =
              i == 0 ? (past ? "important_done" : "important") : (past && (a >> i) % 3 ? "done" : "none");
          actions.push_back(item(u8(choose(role.actions, a + i)), status));
        } else {
          actions.push_back(item(QString()));
        }
      }
      tpl[toStd(QStringLiteral("day_") + w + QStringLiteral("_todo"))] = actions;
      if (past) {
        for (int h = 0; h < int(role.habits.size()); ++h) {
          // The shift binds first, then the mask, then the or. Bit h of the day's number decides
          // habit h, and habit 0 is ticked regardless. With the low bits 010, the first two habits
          // are ticked and the third is not. A ticked day gets the key d1 to d7 with "x"; an
          // unticked day gets no key at all.
          if (pick(persona.slug, day, "habit") >> h & 1 || h == 0) habitRows[h][toStd(QStringLiteral("d") + w)] = "x";
        }
        // Evening reflections on most days.
        if (pick(persona.slug, day, "reflect") % 7 < 5) {
          // The three reflection fields are plain strings, not rows with a status. Five of seven
          // remainders lead here; on the other days the keys are absent.
          tpl[toStd(QStringLiteral("day_") + w + QStringLiteral("_reflection_wins"))] =
              choose(role.wins, pick(persona.slug, day, "wins"));
          tpl[toStd(QStringLiteral("day_") + w + QStringLiteral("_reflection_thanks"))] =
              choose(role.thanks, pick(persona.slug, day, "thx"));
          tpl[toStd(QStringLiteral("day_") + w + QStringLiteral("_reflection_affirmation"))] =
              choose(role.affirmations, pick(persona.slug, day, "aff"));
        }
        // Sleep: 6 to 8 hours in quarter hours, waking around seven.
        const double hours = 6.0 + 0.25 * (pick(persona.slug, day, "sleep") % 9);
        // One of 06:30, 06:45, 07:00 and 07:15.
        const int wake = 6 * 60 + 30 + 15 * int(pick(persona.slug, day, "wake") % 4);
        tpl[toStd(QStringLiteral("day_") + w + QStringLiteral("_waketime"))] = toStd(hhmm(wake));
        // Usually lies on the evening before, although it is stored under the day of waking.
        // Waking at 07:00 after 7.5 hours gives 420 - 450 = -30, which hhmm turns into 23:30. The
        // possible range is 22:30 to 01:15.
        tpl[toStd(QStringLiteral("day_") + w + QStringLiteral("_bedtime"))] = toStd(hhmm(wake - int(hours * 60)));
        // The same hours as in the template's two times, so both must be derived from one pick.
        // Here weekKey receives the day itself rather than its Monday, giving one sleep document
        // per past day.
        docs << DemoDocument{root + QStringLiteral("/sleep/") + weekKey(day),
                             Json{{"date", toStd(weekKey(day))}, {"hours", hours}, {"updatedAt", toStd(stamp)}}};
      }

      // Time blocks: a share of the role's usual blocks, fewer at weekends.
      const bool weekend = d >= 6;
      // Days 6 and 7 are Saturday and Sunday, since the week starts on Monday.
      const auto& pool = weekend ? role.weekend : role.weekday;
      // One number decides the whole day, with different bits for different blocks. Past and
      // future days are treated alike, so moving today forward does not change a day's blocks.
      const quint32 mask = pick(persona.slug, day, "blocks");
      int n = 0;
      for (int i = 0; i < int(pool.size()); ++i) {
        // Weekdays keep their first two blocks and most others; weekends one chosen block and maybe more.
        const bool keep =
            weekend ? i == int(mask % pool.size()) || (mask >> (4 + i)) % 2 == 0 : i < 2 || (mask >> i) % 4 != 0;
        // On a weekday a block after the first two drops out when bits i and i + 1 are both zero,
        // so a mask of 0 leaves just the first two. At weekends a zero in bit 4 + i keeps the
        // block: 112 has bits 4 to 6 set and 112 % 3 = 1, so only the middle of three blocks
        // remains. The shift must stay below 32, which limits how long the lists can be.
        if (!keep) continue;
        const BlockTemplate& t = pool[i];
        // The offset is widened to 64 bits because addSecs takes a qint64.
        const QDateTime start = localDateTime(day, QTime(0, 0)).addSecs(qint64(t.startMinutes) * 60);
        const QDateTime end = start.addSecs(qint64(t.durationMinutes) * 60);
        // Only kept blocks are counted, so the numbers of a day run from 1 without gaps. The id
        // depends on the day and not on the persona; the user's path in front of it keeps the
        // blocks of two users apart.
        const QString id = QStringLiteral("demo_%1_%2").arg(weekKey(day)).arg(++n);
        // The start and end are written both as UTC text and as milliseconds since the epoch,
        // taken from the same values, so a change to one form must be made to the other. The
        // status stays planned even for past days.
        docs << DemoDocument{root + QStringLiteral("/timeBlocks/") + id, Json{{"blockId", toStd(id)},
                                                                              {"title", t.title},
                                                                              {"category", t.category},
                                                                              {"priority", t.priority},
                                                                              {"startAt", toStd(toIsoUtc(start))},
                                                                              {"endAt", toStd(toIsoUtc(end))},
                                                                              {"startAtMs", start.toMSecsSinceEpoch()},
                                                                              {"endAtMs", end.toMSecsSinceEpoch()},
                                                                              {"status", "planned"},
                                                                              {"createdAt", toStd(stamp)},
                                                                              {"updatedAt", toStd(stamp)}}};
      }
    }
    // Has to follow the day loop: the assignment copies the rows, and ticks added later would not
    // reach the template.
    tpl["checkHabit"] = habitRows;
    // Appended last, once all seven days have added their keys, since the list takes the template
    // as it is at this moment.
    docs << DemoDocument{root + QStringLiteral("/weeklyTemplates/") + key, tpl};
  }
  return docs;
}

}  // namespace tarvo::standin
