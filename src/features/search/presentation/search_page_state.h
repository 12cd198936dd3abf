#pragma once

#include "core/pages/page_state.h"
#include "core/services/category_names_service.h"
#include "features/search/application/search_notifier.h"
#include "features/search/presentation/search_result_model.h"

#include <QtQml/qqmlregistration.h>

namespace tarvo {

// The search screen over the application's search state (searchProvider): the field's text goes to the
// state as shown, composition included; the body, the count line and the rows follow the state. The state
// outlives the screen, so a screen opened again shows the last outcome under an empty field.
class SearchPageState : public PageState {
  Q_OBJECT
  QML_ELEMENT
  // The route's "q", set by the page before it completes.
  Q_PROPERTY(QString initialQuery READ initialQuery WRITE setInitialQuery NOTIFY initialQueryChanged)
  // Whether the field takes the keyboard on opening (no searchable "q"); else the result list does.
  Q_PROPERTY(bool fieldFocusedOnOpen READ fieldFocusedOnOpen NOTIFY initialQueryChanged)
  Q_PROPERTY(int body READ body NOTIFY stateChanged)
  Q_PROPERTY(QString hintText READ hintText NOTIFY textsChanged)
  Q_PROPERTY(QString guideText READ guideText NOTIFY textsChanged)
  Q_PROPERTY(QString failedText READ failedText NOTIFY textsChanged)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY stateChanged)
  Q_PROPERTY(QString countText READ countText NOTIFY stateChanged)
  Q_PROPERTY(tarvo::SearchResultModel* results READ results CONSTANT)
  Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)

 public:
  // First that applies: the guide (query too short), the spinner (due and nothing held), the failure, the
  // results, the no-results text.
  enum Body { Guide, Loading, Failed, Results, Empty };
  Q_ENUM(Body)

  explicit SearchPageState(QObject* parent = nullptr);

  QString initialQuery() const { return initialQuery_; }
  void setInitialQuery(const QString& q);
  bool fieldFocusedOnOpen() const;
  int body() const { return int(body_); }
  QString hintText() const;
  QString guideText() const;
  QString failedText() const;
  QString emptyText() const;
  QString countText() const;
  SearchResultModel* results() { return &results_; }
  int currentIndex() const { return currentIndex_; }
  void setCurrentIndex(int row);

  // Every change of the field's shown text (composition included). The route's query shown in the field
  // at opening is not a change.
  Q_INVOKABLE void setQuery(const QString& text);
  // Enter in the field: the text is searched again after the usual wait.
  Q_INVOKABLE void submit(const QString& text) { setQuery(text); }
  // Up and Down: the current result moves (from none, Down takes the first).
  Q_INVOKABLE void moveCurrent(int delta);
  // Enter: opens the current result; with none current, submits `fieldText`.
  Q_INVOKABLE void activate(const QString& fieldText);
  // Opens a result on top of the search screen, so that going back returns to the results.
  Q_INVOKABLE void openResult(int row);
  // The back arrow and Escape.
  Q_INVOKABLE void back();

 signals:
  void initialQueryChanged();
  // The page is open with its route's query: focus the field (fieldFocusedOnOpen) or the result list.
  void opened();
  void stateChanged();
  void textsChanged();
  void currentIndexChanged();

 protected:
  void onReady() override;

 private:
  void open();
  std::shared_ptr<SearchNotifier> notifier() const;
  bool korean() const;
  void refresh();

  QString initialQuery_;
  bool opened_ = false;
  bool typed_ = false;
  SearchState state_;
  CategoryNames names_;
  SearchResultModel results_;
  QString currentKey_;
  int currentIndex_ = -1;
  Body body_ = Guide;
};

}  // namespace tarvo
