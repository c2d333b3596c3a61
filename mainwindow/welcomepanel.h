#pragma once

#include <QFrame>

// What the window shows while no notes file is in use: the product's name
// and how to reach its author, on a rounded panel.
class WelcomePanel : public QFrame {
  Q_OBJECT

 public:
  explicit WelcomePanel(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
