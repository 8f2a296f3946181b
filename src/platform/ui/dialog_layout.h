// Where the controls of a dialog go: texts widened to show themselves
// whole, and the controls of a sizable dialog placed again as it grows.
#pragma once

#include <QRect>
#include <QSize>
#include <memory>
#include <vector>

class Control;

// Widens single-line texts, check boxes and radio buttons whose caption
// does not fit their box, up to the next control on their row. Returns the
// dialog size that holds every control with the template's margin.
QSize FitCaptions(const std::vector<std::unique_ptr<Control>> &controls, QSize dialog);

// The places of a dialog's controls at its smallest size, and where they
// go at a larger one: the lists take the growth (shared between lists side
// by side), a control beyond a list's right or bottom edge moves with it,
// and one that spans a list (a heading, a line, a frame, a field as wide)
// grows with it.
class DialogLayout {
public:
  void Plan(const std::vector<std::unique_ptr<Control>> &controls, QSize base);
  void Apply(const std::vector<std::unique_ptr<Control>> &controls, QSize now) const;
  QSize Base() const { return base_; }

  struct Span {
    int start, end;
  };

private:
  QSize base_;
  std::vector<QRect> places_;
  std::vector<Span> columns_, rows_;
};
