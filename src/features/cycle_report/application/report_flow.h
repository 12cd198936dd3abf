#pragma once

#include "features/cycle_report/application/report_display_list.h"
#include "features/cycle_report/application/report_text.h"

#include <QMarginsF>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tarvo {

class FlowBlock;
using FlowBlockPtr = std::shared_ptr<const FlowBlock>;

// A piece of a page laid out for a known width: it has a height, draws itself at a place, and may split
// into a first part that fits a given height and the rest.
class FlowBlock {
 public:
  virtual ~FlowBlock() = default;
  virtual double height() const = 0;
  virtual void draw(std::vector<DisplayItem>& out, QPointF at) const = 0;
  // A first part no taller than `available` and the rest, or nothing when the block cannot break there.
  virtual std::optional<std::pair<FlowBlockPtr, FlowBlockPtr>> split(double available) const { return std::nullopt; }
  // Space is dropped at the top of a page.
  virtual bool isSpace() const { return false; }
};

// Empty vertical space.
FlowBlockPtr space(double height);
// A block of a fixed height drawn by a function (charts, rows, clouds): never broken.
FlowBlockPtr fixedBlock(double height, std::function<void(std::vector<DisplayItem>&, QPointF)> draw);
// Laid-out text lines, broken between lines.
FlowBlockPtr textBlock(std::vector<TextLine> lines, double lineSpacing, QString role = {});
// Blocks one below the other, broken between them (and inside the one that straddles the break).
FlowBlockPtr column(std::vector<FlowBlockPtr> children);

// The look of a card around content: background, border, corner radius, padding and an optional rule
// along the left edge.
struct CardStyle {
  QColor fill;  // invalid = none
  QColor border;
  double borderWidth = 0;
  double radius = 0;
  QMarginsF padding;
  QColor leftRule;  // invalid = none
  double leftRuleWidth = 0;
  double minHeight = 0;  // a card of a row is as tall as the row's tallest
  QString role;
};
// A card around content of the card's inner width; a card broken across pages continues as a second card.
FlowBlockPtr card(const CardStyle& style, double width, FlowBlockPtr content);
// Blocks side by side, each `width` wide, `gap` apart; broken when every column can break at that height.
FlowBlockPtr row(std::vector<FlowBlockPtr> columns, double width, double gap);

// Places blocks on pages of one format, starting a new page when the next block does not fit: blocks that
// can break are broken between lines, rows and cards; a heading stays with what follows it.
class PageFlow {
 public:
  PageFlow(DisplayList& document, QSizeF pageSize, QMarginsF margins);

  double contentWidth() const { return pageSize_.width() - margins_.left() - margins_.right(); }
  double contentHeight() const { return pageSize_.height() - margins_.top() - margins_.bottom(); }

  // Adds a block; with `keepWithNext` it goes onto the page of the block after it.
  void add(FlowBlockPtr block, bool keepWithNext = false);
  // Starts the section on a new page (the first add opens one in any case).
  void newPage();
  // Places what is held and ends the flow.
  void finish();

  // Where the next block would go on the current page (for a block that needs the rest of the page).
  double remainingHeight() const;

 private:
  void place(FlowBlockPtr block);
  bool atTop() const;
  void ensurePage();

  DisplayList& document_;
  QSizeF pageSize_;
  QMarginsF margins_;
  int page_ = -1;      // index of the current page in the document
  double cursor_ = 0;  // from the top of the content area
  std::vector<FlowBlockPtr> held_;
};

}  // namespace tarvo
