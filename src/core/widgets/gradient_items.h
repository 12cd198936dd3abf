#pragma once

// Two painted items for the brand gradient, which runs diagonally from the top-left corner of what it
// fills to the bottom-right corner:
//   GradientText { text: "Tarvo Planner"; pixelSize: 19; weight: Font.Black; letterSpacing: -0.5 }
// (a GradientText narrower than its text ends the text in an ellipsis)
//   GradientPanel { radius: 20 }
// Both default to the brand colours (FF3949AB to FF1E88E5). The drawing is done by the free functions
// below, which the tests render into images.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QFont>
#include <QLineF>
#include <QQuickPaintedItem>

class QPainter;

namespace tarvo {

// The gradient line across a box: its top-left corner to its bottom-right corner.
QLineF diagonalGradientLine(const QRectF& box);

// Fills the text (its glyph shapes are the mask) with the diagonal gradient across `box`; the text's
// baseline sits at the font's ascent below the box's top.
void paintGradientText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                       const QColor& start, const QColor& end);
// The text as it fits `width`: whole when it fits, else cut with an ellipsis at the end.
QString gradientTextFitting(const QString& text, const QFont& font, qreal width);
// Fills a rounded rectangle with the diagonal gradient.
void paintGradientPanel(QPainter& painter, const QRectF& box, qreal radius, const QColor& start, const QColor& end);

class GradientText : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(qreal pixelSize READ pixelSize WRITE setPixelSize NOTIFY textChanged)
  Q_PROPERTY(int weight READ weight WRITE setWeight NOTIFY textChanged)
  Q_PROPERTY(qreal letterSpacing READ letterSpacing WRITE setLetterSpacing NOTIFY textChanged)
  Q_PROPERTY(QColor startColor READ startColor WRITE setStartColor NOTIFY colorsChanged)
  Q_PROPERTY(QColor endColor READ endColor WRITE setEndColor NOTIFY colorsChanged)

 public:
  explicit GradientText(QQuickItem* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  qreal pixelSize() const { return pixelSize_; }
  void setPixelSize(qreal size);
  int weight() const { return weight_; }
  void setWeight(int weight);
  qreal letterSpacing() const { return letterSpacing_; }
  void setLetterSpacing(qreal spacing);
  QColor startColor() const { return start_; }
  void setStartColor(const QColor& color);
  QColor endColor() const { return end_; }
  void setEndColor(const QColor& color);

  // The font the text is drawn in (the application's family at the item's size, weight and spacing).
  QFont font() const;
  void paint(QPainter* painter) override;

 signals:
  void textChanged();
  void colorsChanged();

 protected:
  // A new width may cut the text differently.
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void updateImplicitSize();

  QString text_;
  qreal pixelSize_ = 19;
  int weight_ = QFont::Black;
  qreal letterSpacing_ = 0;
  QColor start_;
  QColor end_;
};

class GradientPanel : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY appearanceChanged)
  Q_PROPERTY(QColor startColor READ startColor WRITE setStartColor NOTIFY appearanceChanged)
  Q_PROPERTY(QColor endColor READ endColor WRITE setEndColor NOTIFY appearanceChanged)

 public:
  explicit GradientPanel(QQuickItem* parent = nullptr);

  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  QColor startColor() const { return start_; }
  void setStartColor(const QColor& color);
  QColor endColor() const { return end_; }
  void setEndColor(const QColor& color);

  void paint(QPainter* painter) override;

 signals:
  void appearanceChanged();

 private:
  qreal radius_ = 0;
  QColor start_;
  QColor end_;
};

}  // namespace tarvo
