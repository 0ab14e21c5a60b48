/*
 * Chooses a save path either from a queue of scripted answers or from a non-blocking save dialog.
 * In both cases the result reaches the Answer callback only after choose has returned.
 */
#include "save_dialog.hpp"

#include <QFileDialog>
#include <QTimer>

namespace murvane {

SaveLocationChooser::SaveLocationChooser(QWidget* parent_window, QObject* parent)
    : QObject(parent), parent_window_(parent_window) {}

void SaveLocationChooser::answer_next_with(std::optional<QString> path) {
  scripted_answers_.push_back(std::move(path));
}

void SaveLocationChooser::choose(const QString& suggested_name, Answer answer) {
  if (!scripted_answers_.empty()) {
    auto scripted = std::move(scripted_answers_.front());
    scripted_answers_.pop_front();
    // Even a scripted answer waits for the event loop, so callers see the same order as with a
    // real dialog.
    QTimer::singleShot(0, this, [answer = std::move(answer), scripted] { answer(scripted); });
    return;
  }
  // No title, no filters, no starting folder: the platform's defaults.
  auto* dialog = new QFileDialog(parent_window_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->selectFile(suggested_name);
  // Accepting emits fileSelected and then finished; the shared flag makes the callback run once. A
  // cancel reaches only finished, which answers with nothing.
  auto settled = std::make_shared<bool>(false);
  connect(dialog, &QFileDialog::fileSelected, this, [answer, settled](const QString& path) {
    if (*settled) return;
    *settled = true;
    answer(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
  });
  connect(dialog, &QFileDialog::finished, this, [answer, settled](int) {
    if (*settled) return;
    *settled = true;
    answer(std::nullopt);
  });
  dialog->open();
}

}  // namespace murvane
