#pragma once
// The received-file card: the record's identifier, the review's counts, the written file's name,
// pages and shortened digest, and when the report was made.
#include <QFrame>

#include "Review/Model/Workbench/FileTabText.h"

namespace calverin::app {

class Receipt : public QFrame {
  Q_OBJECT
public:
  explicit Receipt(const FileTabText::ReceiptData& data, QWidget* parent = nullptr);
  // The card's facts, as shown.
  static QString fileLine(const FileTabText::ReceiptData& data);
  static QString digestLine(const FileTabText::ReceiptData& data);
  static QString timeLine(const FileTabText::ReceiptData& data);

protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace calverin::app
