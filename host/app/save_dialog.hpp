#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

class QWidget;

namespace murvane {

// Asks the user where to save a file, with the platform's save dialog.
// The dialog is window-modal but does not block: the answer arrives later.
class SaveLocationChooser : public QObject {
  Q_OBJECT

 public:
  // The chosen path, or nothing when the user cancelled.
  using Answer = std::function<void(std::optional<QString> path)>;

  SaveLocationChooser(QWidget* parent_window, QObject* parent);

  void choose(const QString& suggested_name, Answer answer);

  // For the test control only: the next dialog is not shown and answers with
  // `path` (nothing: cancelled).
  void answer_next_with(std::optional<QString> path);

 private:
  QWidget* parent_window_;
  std::deque<std::optional<QString>> scripted_answers_;
};

}  // namespace murvane
