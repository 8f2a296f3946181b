// Dialog units to pixels, from the dialog font's metrics: a horizontal unit
// is a quarter of the average character width, a vertical one an eighth of
// the character height.
#pragma once

class QFont;

struct DialogUnits {
  int charWidth = 4;
  int charHeight = 8;

  static DialogUnits ForFont(const QFont &font);
  int X(int units) const { return Scale(units, charWidth, 4); }
  int Y(int units) const { return Scale(units, charHeight, 8); }

private:
  // Rounds half away from zero, so that a layout in dialog units lands on
  // the same pixels at every font size.
  static int Scale(int value, int numerator, int denominator) {
    long product = static_cast<long>(value) * numerator;
    long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : -((-product + half) / denominator));
  }
};
