// Placing controls: captions that fit, and sizable dialogs whose lists take
// the room a user gives them.
#include "platform/ui/dialog_layout.h"

#include "platform/ui/control.h"

#include <QAbstractButton>
#include <QLabel>
#include <algorithm>
#include <climits>

namespace {

using Span = DialogLayout::Span;

// Names the kinds FitCaptions may widen. Push buttons are left out on purpose of this list,
// although CaptionWidth could measure them too.
bool IsCaption(const Control &control) {
  switch (control.Kind()) {
  case ControlKind::LeftText:
  case ControlKind::CentreText:
  case ControlKind::RightText:
  case ControlKind::CheckBox:
  case ControlKind::Radio:
    return true;
  default:
    return false;
  }
}

// The width the caption needs on one line; 0 for texts of several lines,
// which wrap inside their box.
int CaptionWidth(const Control &control) {
  QWidget *widget = control.Widget();
  if (auto *label = qobject_cast<QLabel *>(widget)) {
    QString text = label->text();
    // A box at least two text lines high counts as wrapping: with a font height of 13, a label 26
    // high gives 0 while one 25 high is measured.
    if (text.contains('\n') || widget->height() >= 2 * widget->fontMetrics().height())
      return 0;
    // Works on a copy, so the label keeps its & characters, which normally mark a shortcut letter.
    // The 2 pixels are slack.
    return widget->fontMetrics().horizontalAdvance(text.remove('&')) + 2;
  }
  if (qobject_cast<QAbstractButton *>(widget) != nullptr)
    return widget->sizeHint().width();
  return 0;
}

// QRect::bottom is the last row inside, hence the inclusive tests: boxes 10 high at y 0 and y 10
// end at 9 and start at 10, so they do not share a row.
bool SharesRow(const QRect &a, const QRect &b) {
  return a.top() <= b.bottom() && b.top() <= a.bottom();
}

// The left edge of the nearest visible control to the right on the same row.
int RoomToTheRight(const std::vector<std::unique_ptr<Control>> &controls,
                   const Control &of) {
  QRect place = of.Widget()->geometry();
  // INT_MAX stands for no neighbour. Frames and group boxes do not count as neighbours, as they
  // usually surround controls instead of standing next to them.
  int limit = INT_MAX;
  for (const auto &other : controls) {
    QRect there = other->Widget()->geometry();
    if (other.get() != &of && SharesRow(place, there) && there.left() > place.left() &&
        there.left() < limit && other->Kind() != ControlKind::Frame &&
        other->Kind() != ControlKind::GroupBox)
      limit = there.left();
  }
  return limit == INT_MAX ? INT_MAX : limit - 2;
}

// Spans covered by lists along one axis, overlapping ones joined.
std::vector<Span> Joined(std::vector<Span> spans) {
  // Once sorted by start, a span can only overlap the last joined one. {0,50}, {40,90}, {90,120}
  // become {0,90} and {90,120}: spans that merely touch stay apart.
  std::sort(spans.begin(), spans.end(),
            [](const Span &a, const Span &b) { return a.start < b.start; });
  std::vector<Span> joined;
  for (const Span &span : spans) {
    if (!joined.empty() && span.start < joined.back().end)
      joined.back().end = std::max(joined.back().end, span.end);
    else
      joined.push_back(span);
  }
  return joined;
}

// The growth one span takes: an equal share, the last span the rest.
int ShareOf(size_t i, size_t count, int growth) {
  // The last span absorbs the rounding: a growth of 10 over 3 spans gives 3, 3 and 4. count must
  // not be 0, which holds because PlaceOnAxis calls this only from its loop over the spans.
  int share = growth / static_cast<int>(count);
  return i + 1 == count ? growth - share * static_cast<int>(count - 1) : share;
}

void PlaceOnAxis(const std::vector<Span> &spans, int growth, bool stretches,
                 int *start, int *length) {
  // Collected apart and added after the loop, so each test sees the planned edges. With spans
  // {10,110} and {120,220} and a growth of 20, a list at 120 of length 100 passes the first span
  // and covers the second: it ends at 130 with length 110.
  int shift = 0, grow = 0;
  for (size_t i = 0; i < spans.size(); ++i) {
    int share = ShareOf(i, spans.size(), growth);
    // A control that starts inside a span without covering it gets neither share and stays put.
    if (*start >= spans[i].end)
      shift += share;
    else if (stretches && *start <= spans[i].start && *start + *length >= spans[i].end)
      grow += share;
  }
  *start += shift;
  *length += grow;
}

bool StretchesAcross(ControlKind kind) {
  switch (kind) {
  case ControlKind::Button:
  case ControlKind::CheckBox:
  case ControlKind::Radio:
  case ControlKind::Icon:
    return false;
  default:
    return true;
  }
}

// Edits, combo boxes and texts keep their height, even where they lie across a list's rows.
bool StretchesDown(ControlKind kind) {
  return kind == ControlKind::ListBox || kind == ControlKind::Frame ||
         kind == ControlKind::GroupBox;
}

} // namespace

QSize FitCaptions(const std::vector<std::unique_ptr<Control>> &controls, QSize dialog) {
  int right = 0, bottom = 0;
  for (const auto &control : controls) {
    QRect place = control->Widget()->geometry();
    right = std::max(right, place.right() + 1);
    bottom = std::max(bottom, place.bottom() + 1);
  }
  // Taken before any caption is widened, so it is the template's own margin: a dialog 300 wide
  // whose controls end at 290 gives 10. It is 0 when a control already reaches the edge.
  int margin = right < dialog.width() ? dialog.width() - right : 0;
  int widest = 0;
  for (const auto &control : controls) {
    if (!IsCaption(*control))
      continue;
    QRect place = control->Widget()->geometry();
    // Captions are handled in order and placed at once, so a later one sees the room left by
    // earlier ones. A result no larger than the present width leaves the box alone; nothing
    // shrinks.
    int needed = std::min(CaptionWidth(*control),
                          RoomToTheRight(controls, *control) - place.left());
    if (needed <= place.width())
      continue;
    // Growth keeps the alignment. With 5 extra pixels a centred text moves its left edge by 2 and
    // its right edge by 3, a right-aligned one moves only its left edge, the others only their
    // right.
    int extra = needed - place.width();
    if (control->Kind() == ControlKind::CentreText)
      place.adjust(-extra / 2, 0, extra - extra / 2, 0);
    else if (control->Kind() == ControlKind::RightText)
      place.adjust(-extra, 0, 0, 0);
    else
      place.adjust(0, 0, extra, 0);
    // moveLeft keeps the width, so what would stick out on the left is pushed to the right and
    // counted in widest.
    if (place.left() < 0)
      place.moveLeft(0);
    control->Widget()->setGeometry(place);
    widest = std::max(widest, place.right() + 1 + margin);
  }
  return QSize(std::max(dialog.width(), widest), std::max(dialog.height(), bottom));
}

// Takes the places as they are now, so captions must be fitted before: Apply puts these places
// back. Only list boxes make spans; without any, nothing moves or grows later.
void DialogLayout::Plan(const std::vector<std::unique_ptr<Control>> &controls, QSize base) {
  base_ = base;
  places_.clear();
  std::vector<Span> columns, rows;
  for (const auto &control : controls) {
    QRect place = control->Widget()->geometry();
    places_.push_back(place);
    if (control->Kind() == ControlKind::ListBox) {
      columns.push_back({place.left(), place.right() + 1});
      rows.push_back({place.top(), place.bottom() + 1});
    }
  }
  columns_ = Joined(columns);
  rows_ = Joined(rows);
}

// Starts from the planned places, not the current ones, so repeated resizing piles up no rounding.
// controls must be in the order given to Plan, since places are matched by index.
void DialogLayout::Apply(const std::vector<std::unique_ptr<Control>> &controls,
                         QSize now) const {
  // A window smaller than the base counts as no growth, so controls keep their planned places
  // instead of shrinking.
  int wider = std::max(0, now.width() - base_.width());
  int taller = std::max(0, now.height() - base_.height());
  for (size_t i = 0; i < places_.size() && i < controls.size(); ++i) {
    ControlKind kind = controls[i]->Kind();
    int x = places_[i].x(), width = places_[i].width();
    int y = places_[i].y(), height = places_[i].height();
    PlaceOnAxis(columns_, wider, StretchesAcross(kind), &x, &width);
    PlaceOnAxis(rows_, taller, StretchesDown(kind), &y, &height);
    controls[i]->Widget()->setGeometry(x, y, width, height);
  }
}
