// One control of an open dialog: its template data, its Qt widget, and for
// lists the model that holds entries and selection. Both the widgets' event
// handlers and the test driver act through the User* operations, so a
// driven test takes the same path as a person at the screen.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/list_model.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class Control;

// A list box drawn from a ListModel.
class ListBoxWidget : public QAbstractScrollArea {
public:
  ListBoxWidget(Control &control, QWidget *parent);
  void ModelChanged();
  void EnsureVisible(int index);
  // Pixel positions of the tab stops, for entries that contain tabs.
  void SetTabStops(std::vector<int> pixels, int defaultInterval);
  int RowHeight() const;
  // Where a tab met at pixel x moves the text to.
  int NextTabStop(int x) const;
  const ListModel *Model() const;
  // Entries wider than the list scroll across instead of being cut.
  void ScrollAcross();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;

private:
  int IndexAt(int y) const;
  int DrawEntry(QPainter &painter, const QRect &row, const std::string &text);
  void SetAcrossRange();

  Control &control_;
  std::vector<int> tabStops_;
  int defaultTabInterval_ = 0;
  bool scrollsAcross_ = false;
  int rowsSeen_ = 0;
  int widest_ = 0;
};

// A button whose mnemonic clicks it at once. The stock buttons animate a
// mnemonic press and click later; the program expects the command at once,
// as from a click.
template <class Button> class ClickOnMnemonic : public Button {
public:
  using Button::Button;

protected:
  bool event(QEvent *event) override {
    if (event->type() != QEvent::Shortcut)
      return Button::event(event);
    if (this->isEnabled()) {
      this->setFocus(Qt::ShortcutFocusReason);
      this->click();
    }
    return true;
  }
};

// Push button with an icon beside its caption.
class IconButton : public ClickOnMnemonic<QPushButton> {
public:
  explicit IconButton(QWidget *parent);

protected:
  void resizeEvent(QResizeEvent *event) override;
};

class Control {
public:
  Control(UiWindow &window, const ControlTemplate &tmpl,
          const DialogUnits &units, QWidget *parent);
  Control(const Control &) = delete;
  Control &operator=(const Control &) = delete;

  int Id() const { return tmpl_.id; }
  ControlKind Kind() const { return tmpl_.kind; }
  bool Has(ControlStyle style) const { return (tmpl_.styles & style) != 0; }
  QWidget *Widget() const { return widget_; }
  bool TakesFocus() const;

  // Makes this control the label of field: the field takes its text as its
  // accessible name, and for a static text Alt with its letter moves to the
  // field.
  void LabelField(const Control &field);

  void SetText(const std::string &text);
  std::string Text() const;
  void SetLimit(int maxChars);
  void SetChecked(bool checked);
  bool Checked() const;
  bool SetIcon(const std::string &name);
  const std::string &IconName() const { return iconName_; }
  void SetDefault(bool isDefault);
  bool IsDefault() const { return isDefault_; }
  void SetProgress(int percent);
  int Progress() const { return progress_; }

  // Lists and combo boxes; nullptr for other kinds.
  ListModel *List() const { return list_.get(); }
  // Shows the model after the program changed it, scrolling to reveal one
  // entry when given.
  void ListChanged(int reveal = -1);
  void SetTabStops(const std::vector<int> &units);

  // What a user does, and what the dialog is told of it.
  void UserClickEntry(int index, bool shift, bool control);
  void UserDoubleClickEntry(int index);
  void UserToggleCaret();
  void UserChooseEntry(int index);

private:
  QWidget *Create(QWidget *parent);
  QWidget *CreateTextArea(QWidget *parent);
  void Notify(::Notify notify);
  void SyncCombo();

  UiWindow &window_;
  ControlTemplate tmpl_;
  DialogUnits units_;
  std::unique_ptr<ListModel> list_;
  QWidget *widget_ = nullptr; // owned by the dialog widget
  std::string iconName_;
  bool isDefault_ = false;
  int progress_ = 0;
};

// Links every label of the dialog's template to the field it names.
void LinkLabelsToFields(const DialogTemplate &tmpl,
                        const std::vector<std::unique_ptr<Control>> &controls);
