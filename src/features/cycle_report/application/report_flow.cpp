/*
 * Flows a tree of blocks down the pages of a display list. A block tells its height, draws itself
 * at a point and may split at a given height; containers answer all three by asking their
 * children. PageFlow keeps the current page and a cursor below the last block, and breaks or moves
 * a block that does not fit. Blocks added with keepWithNext wait until one without it arrives, so
 * finish() has to follow the last add() or those still waiting are not drawn.
 */
#include "features/cycle_report/application/report_flow.h"

#include <algorithm>

namespace tarvo {

namespace {

// Heights are compared with a little slack so that rounding never pushes a fitting block to the next page.
constexpr double kSlack = 0.01;

// Draws nothing and only moves what follows. isSpace() lets columns and the page flow drop it
// where a page breaks.
class SpaceBlock final : public FlowBlock {
 public:
  explicit SpaceBlock(double h) : h_(h) {}
  double height() const override { return h_; }
  void draw(std::vector<DisplayItem>&, QPointF) const override {}
  bool isSpace() const override { return true; }
  std::optional<std::pair<FlowBlockPtr, FlowBlockPtr>> split(double) const override {
    // Space at a break is dropped.
    return std::make_pair(FlowBlockPtr(), FlowBlockPtr());
  }

 private:
  double h_;
};

// The height is the caller's word: nothing measures what the callback draws, so anything beyond it
// overlaps the next block.
class FixedBlock final : public FlowBlock {
 public:
  FixedBlock(double h, std::function<void(std::vector<DisplayItem>&, QPointF)> draw) : h_(h), draw_(std::move(draw)) {}
  double height() const override { return h_; }
  void draw(std::vector<DisplayItem>& out, QPointF at) const override { draw_(out, at); }

 private:
  double h_;
  std::function<void(std::vector<DisplayItem>&, QPointF)> draw_;
};

// Breaks only between lines, and both parts keep the spacing and the role.
class TextLinesBlock final : public FlowBlock {
 public:
  TextLinesBlock(std::vector<TextLine> lines, double spacing, QString role)
      : lines_(std::move(lines)), spacing_(spacing), role_(std::move(role)) {}
  double height() const override { return TextSetter::blockHeight(lines_, spacing_); }
  void draw(std::vector<DisplayItem>& out, QPointF at) const override {
    double y = at.y();
    for (size_t i = 0; i < lines_.size(); ++i) {
      // Spacing goes between lines, not before the first, the same count that split() uses.
      if (i > 0) y += spacing_;
      TextSetter::place(lines_[i], QPointF(at.x(), y), out, role_);
      y += lines_[i].height;
    }
  }
  std::optional<std::pair<FlowBlockPtr, FlowBlockPtr>> split(double available) const override {
    // Counts the lines that fit. With lines of 10, spacing 2 and 33 available, the running heights
    // are 10, 22 and 34, so two lines stay and the others move on.
    double h = 0;
    size_t fit = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
      const double next = h + (i > 0 ? spacing_ : 0) + lines_[i].height;
      if (next > available + kSlack) break;
      h = next;
      fit = i + 1;
    }
    // No line fits, or all of them do: either way one part would be empty, so there is no break.
    if (fit == 0 || fit == lines_.size()) return std::nullopt;
    std::vector<TextLine> first(lines_.begin(), lines_.begin() + qsizetype(fit));
    std::vector<TextLine> rest(lines_.begin() + qsizetype(fit), lines_.end());
    return std::make_pair(std::make_shared<TextLinesBlock>(std::move(first), spacing_, role_),
                          std::make_shared<TextLinesBlock>(std::move(rest), spacing_, role_));
  }

 private:
  std::vector<TextLine> lines_;
  double spacing_;
  QString role_;
};

class ColumnBlock final : public FlowBlock {
 public:
  explicit ColumnBlock(std::vector<FlowBlockPtr> children) : children_(std::move(children)) {
    // Null children are removed once here, because the other methods call each child without a
    // check.
    children_.erase(std::remove(children_.begin(), children_.end(), nullptr), children_.end());
  }
  double height() const override {
    double h = 0;
    for (const auto& c : children_) h += c->height();
    return h;
  }
  void draw(std::vector<DisplayItem>& out, QPointF at) const override {
    for (const auto& c : children_) {
      c->draw(out, at);
      // The point was passed by value, so moving it down does not affect the caller.
      at.ry() += c->height();
    }
  }
  // Finds the first child that does not fit and breaks there. With children of 30, 10 and 40 and
  // 50 available, the first two stay and the third is asked to split at the remaining 10.
  std::optional<std::pair<FlowBlockPtr, FlowBlockPtr>> split(double available) const override {
    double used = 0;
    for (size_t i = 0; i < children_.size(); ++i) {
      const double h = children_[i]->height();
      if (used + h <= available + kSlack) {
        used += h;
        continue;
      }
      std::vector<FlowBlockPtr> first(children_.begin(), children_.begin() + qsizetype(i));
      std::vector<FlowBlockPtr> rest;
      // A space answers with two nulls and so vanishes from both parts. A child that cannot split
      // goes whole to the second part.
      if (auto parts = children_[i]->split(available - used)) {
        if (parts->first) first.push_back(parts->first);
        if (parts->second) rest.push_back(parts->second);
      } else {
        rest.push_back(children_[i]);
      }
      rest.insert(rest.end(), children_.begin() + qsizetype(i) + 1, children_.end());
      // Nothing of substance on the first part, or space only: no useful break.
      const bool firstHasContent =
          std::any_of(first.begin(), first.end(), [](const FlowBlockPtr& b) { return !b->isSpace(); });
      if (!firstHasContent) return std::nullopt;
      // Space at the top of the continuation is dropped.
      while (!rest.empty() && rest.front()->isSpace()) rest.erase(rest.begin());
      if (rest.empty()) return std::nullopt;
      return std::make_pair(std::make_shared<ColumnBlock>(std::move(first)),
                            std::make_shared<ColumnBlock>(std::move(rest)));
    }
    // Every child fitted, so there is nothing to break.
    return std::nullopt;
  }

 private:
  std::vector<FlowBlockPtr> children_;
};

class CardBlock final : public FlowBlock {
 public:
  CardBlock(CardStyle style, double width, FlowBlockPtr content)
      : style_(std::move(style)), width_(width), content_(std::move(content)) {}
  double height() const override {
    // The minimum covers the padding too: with minHeight 80, padding 12 above and below and
    // content of 40, the sum is 64 and the card is 80 high.
    return std::max(style_.minHeight,
                    style_.padding.top() + (content_ ? content_->height() : 0) + style_.padding.bottom());
  }
  void draw(std::vector<DisplayItem>& out, QPointF at) const override {
    const QRectF box(at, QSizeF(width_, height()));
    DisplayShape shape;
    // The border is drawn inside the box.
    const double inset = style_.border.isValid() ? style_.borderWidth / 2 : 0;
    // A stroke is centred on its path, so moving the path in by half the width keeps the outer
    // edge on the box: a border of 2 insets by 1.
    const QRectF shapeRect = box.adjusted(inset, inset, -inset, -inset);
    if (style_.radius > 0) {
      shape.path.addRoundedRect(shapeRect, style_.radius, style_.radius);
    } else {
      shape.path.addRect(shapeRect);
    }
    shape.fill = style_.fill;
    shape.stroke = style_.border;
    shape.strokeWidth = style_.borderWidth;
    shape.role = style_.role;
    if (shape.fill.isValid() || shape.stroke.isValid()) out.emplace_back(shape);
    if (style_.leftRule.isValid() && style_.leftRuleWidth > 0) {
      QPainterPath rounded;
      rounded.addRoundedRect(box, style_.radius, style_.radius);
      QPainterPath strip;
      strip.addRect(QRectF(box.left(), box.top(), style_.leftRuleWidth, box.height()));
      DisplayShape rule;
      // Cutting the strip with the rounded box makes the rule follow the card's left corners
      // instead of sticking out of them.
      rule.path = rounded.intersected(strip);
      rule.fill = style_.leftRule;
      rule.role = style_.role + QStringLiteral(".rule");
      out.emplace_back(std::move(rule));
    }
    // Drawn last, so that the content lies over the fill and the rule.
    if (content_) content_->draw(out, at + QPointF(style_.padding.left(), style_.padding.top()));
  }
  std::optional<std::pair<FlowBlockPtr, FlowBlockPtr>> split(double available) const override {
    if (!content_) return std::nullopt;
    // Each piece is a full card with its own padding, so with 100 available and padding 12 above
    // and below the content may use 76.
    const double inner = available - style_.padding.top() - style_.padding.bottom();
    if (inner <= 0) return std::nullopt;
    auto parts = content_->split(inner);
    // Both parts are required, otherwise one piece would be a card without content.
    if (!parts || !parts->first || !parts->second) return std::nullopt;
    CardStyle pieces = style_;
    // The minimum belongs to the whole card. Kept on the pieces, it could make the first one
    // taller than the space it was split for.
    pieces.minHeight = 0;
    return std::make_pair(std::make_shared<CardBlock>(pieces, width_, parts->first),
                          std::make_shared<CardBlock>(pieces, width_, parts->second));
  }

 private:
  CardStyle style_;
  double width_;
  FlowBlockPtr content_;
};

// Columns of equal width side by side. A null entry draws nothing but keeps its place, since a
// column's position comes from its index.
class RowBlock final : public FlowBlock {
 public:
  RowBlock(std::vector<FlowBlockPtr> columns, double width, double gap)
      : columns_(std::move(columns)), width_(width), gap_(gap) {}
  double height() const override {
    double h = 0;
    for (const auto& c : columns_) {
      if (c) h = std::max(h, c->height());
    }
    return h;
  }
  void draw(std::vector<DisplayItem>& out, QPointF at) const override {
    for (size_t i = 0; i < columns_.size(); ++i) {
      // With width 200 and gap 16, the third column starts at 2 * 216 = 432.
      if (columns_[i]) columns_[i]->draw(out, at + QPointF(double(i) * (width_ + gap_), 0));
    }
  }
  // Breaks each column on its own at the same height. The parts keep their index, so a continued
  // column stays under its beginning, and a column that ended leaves a null in the second row.
  std::optional<std::pair<FlowBlockPtr, FlowBlockPtr>> split(double available) const override {
    std::vector<FlowBlockPtr> first(columns_.size());
    std::vector<FlowBlockPtr> rest(columns_.size());
    bool anyRest = false;
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (!columns_[i]) continue;
      if (columns_[i]->height() <= available + kSlack) {
        first[i] = columns_[i];
        continue;
      }
      auto parts = columns_[i]->split(available);
      // One column that is too tall and cannot break keeps the whole row together.
      if (!parts || !parts->first) return std::nullopt;
      first[i] = parts->first;
      rest[i] = parts->second;
      anyRest = anyRest || parts->second != nullptr;
    }
    if (!anyRest) return std::nullopt;
    return std::make_pair(std::make_shared<RowBlock>(std::move(first), width_, gap_),
                          std::make_shared<RowBlock>(std::move(rest), width_, gap_));
  }

 private:
  std::vector<FlowBlockPtr> columns_;
  double width_;
  double gap_;
};

}  // namespace

FlowBlockPtr space(double height) { return std::make_shared<SpaceBlock>(height); }

FlowBlockPtr fixedBlock(double height, std::function<void(std::vector<DisplayItem>&, QPointF)> draw) {
  return std::make_shared<FixedBlock>(height, std::move(draw));
}

FlowBlockPtr textBlock(std::vector<TextLine> lines, double lineSpacing, QString role) {
  return std::make_shared<TextLinesBlock>(std::move(lines), lineSpacing, std::move(role));
}

FlowBlockPtr column(std::vector<FlowBlockPtr> children) { return std::make_shared<ColumnBlock>(std::move(children)); }

FlowBlockPtr card(const CardStyle& style, double width, FlowBlockPtr content) {
  return std::make_shared<CardBlock>(style, width, std::move(content));
}

FlowBlockPtr row(std::vector<FlowBlockPtr> columns, double width, double gap) {
  return std::make_shared<RowBlock>(std::move(columns), width, gap);
}

PageFlow::PageFlow(DisplayList& document, QSizeF pageSize, QMarginsF margins)
    : document_(document), pageSize_(pageSize), margins_(margins) {}

void PageFlow::newPage() {
  document_.pages.push_back(DisplayPage{pageSize_, {}});
  // The page is kept as an index, because adding a page may move the others in memory.
  page_ = int(document_.pages.size()) - 1;
  cursor_ = 0;
}

void PageFlow::ensurePage() {
  if (page_ < 0) newPage();
}

bool PageFlow::atTop() const { return cursor_ <= kSlack; }

// Before the first page exists, a whole empty page counts as remaining.
double PageFlow::remainingHeight() const { return page_ < 0 ? contentHeight() : contentHeight() - cursor_; }

// Collects blocks until one comes without keepWithNext, then places them as a group. A null block
// is ignored and does not release the held ones.
void PageFlow::add(FlowBlockPtr block, bool keepWithNext) {
  if (!block) return;
  held_.push_back(std::move(block));
  if (keepWithNext) return;
  std::vector<FlowBlockPtr> group;
  group.swap(held_);
  ensurePage();
  if (group.size() > 1) {
    // The held blocks go where at least the first part of the last one fits with them.
    double needed = 0;
    // Say a heading of 20 and a gap of 8 are held, and a text of 300 follows with 60 left. The
    // text is tried at 32; if its first part is 24 high, 52 fits and the group starts here. If it
    // cannot split, 328 does not fit and the group starts on a new page.
    for (size_t i = 0; i + 1 < group.size(); ++i) needed += group[i]->height();
    const FlowBlockPtr& last = group.back();
    double firstPart = last->height();
    if (last->height() > remainingHeight() - needed + kSlack) {
      // Only a trial to learn the height; place() splits the block again when it draws it.
      if (auto parts = last->split(remainingHeight() - needed); parts && parts->first) {
        firstPart = parts->first->height();
      }
    }
    // At the top of a page a new one would offer no more room and leave this one blank.
    if (needed + firstPart > remainingHeight() + kSlack && !atTop()) newPage();
  }
  for (auto& b : group) place(b);
}

// Each turn draws the block whole, draws its first part and carries on with the rest, or moves to
// a new page and tries again.
void PageFlow::place(FlowBlockPtr block) {
  while (block) {
    ensurePage();
    if (block->isSpace() && atTop()) return;
    const double available = remainingHeight();
    if (block->height() <= available + kSlack) {
      block->draw(document_.pages[size_t(page_)].items, QPointF(margins_.left(), margins_.top() + cursor_));
      cursor_ += block->height();
      return;
    }
    // The page break takes the place of a space that does not fit, so none of it is carried over.
    if (block->isSpace()) {
      newPage();
      return;
    }
    auto parts = block->split(available);
    // The first part is measured again, so a split that returns too tall a part is not drawn over
    // the bottom margin.
    if (parts && parts->first && parts->first->height() <= available + kSlack) {
      parts->first->draw(document_.pages[size_t(page_)].items, QPointF(margins_.left(), margins_.top() + cursor_));
      newPage();
      // A null second part ends the loop.
      block = parts->second;
      continue;
    }
    if (atTop()) {
      // Taller than a page and unbreakable: it goes on a page of its own.
      block->draw(document_.pages[size_t(page_)].items, QPointF(margins_.left(), margins_.top() + cursor_));
      cursor_ += block->height();
      return;
    }
    // The same block is tried again at the top, where it fits, splits or is drawn oversized, so
    // the loop cannot keep adding pages for it.
    newPage();
  }
}

// Places blocks that were held for a successor that never came. The held list is emptied first, so
// a second call draws nothing.
void PageFlow::finish() {
  std::vector<FlowBlockPtr> group;
  group.swap(held_);
  for (auto& b : group) place(b);
}

}  // namespace tarvo
